// The same long name through Pango's layout over pangoft2, for weighing it
// against the program's own engine: the first layout, the relayout after
// each key typed at the end (Pango lays out the whole paragraph again), and
// resident memory.

#include <pango/pangoft2.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "figures.h"

namespace {

// What a frame asks of the layout: its extents and where the caret stands.
void use(PangoLayout* layout, int caret) {
    PangoRectangle ink, logical, strong;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    pango_layout_get_cursor_pos(layout, caret, &strong, nullptr);
}

}  // namespace

int main() {
    std::string name;
    while (name.size() < 60000) name += "kitchen ";
    name.resize(60000);

    const double start = bench::residentMiB();
    auto t0 = std::chrono::steady_clock::now();
    PangoFontMap* fonts = pango_ft2_font_map_new();
    PangoContext* context = pango_font_map_create_context(fonts);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 12px");
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, name.c_str(), static_cast<int>(name.size()));
    use(layout, static_cast<int>(name.size()));
    const double first = bench::msSince(t0);
    const double before = bench::residentMiB();

    double keysMs = 0;
    for (int key = 1; key <= 100; ++key) {
        name += 'a';
        t0 = std::chrono::steady_clock::now();
        pango_layout_set_text(layout, name.c_str(), static_cast<int>(name.size()));
        use(layout, static_cast<int>(name.size()));
        keysMs += bench::msSince(t0);
    }
    std::printf("| Pango: first layout, 60,000 characters (ms) | %.1f |\n", first);
    std::printf("| Pango: relayout after a key at the end (ms, mean of 100) | %.2f |\n",
                keysMs / 100);
    std::printf("| Pango: resident for fonts and the layout (MiB) | %.1f |\n", before - start);
    std::printf("| Pango: resident after 100 keys (MiB) | %.1f |\n", bench::residentMiB());
    g_object_unref(layout);
    pango_font_description_free(font);
    g_object_unref(context);
    g_object_unref(fonts);
    return 0;
}

#include "window/access/text_utf8.h"

#include <glib.h>

#include <utility>

namespace vantomel::ui {

std::string validUtf8(std::string_view text) {
    if (g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::string(text);
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

AccessSnapshot withValidText(AccessSnapshot snapshot) {
    snapshot.title = validUtf8(snapshot.title);
    for (WidgetRecord& item : snapshot.items) item.caption = validUtf8(item.caption);
    return snapshot;
}

}  // namespace vantomel::ui

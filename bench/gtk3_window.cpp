// The same four-row window in GTK 3 (Cairo, no GL): a name, the server's
// address, the latency and the player, then the status with Stop and Start.
// Start runs `snapclient` from PATH, as the real window does, so that the
// benchmark's stand-in stamps the exec. Rows are laid out at fixed places
// so that the benchmark finds the slider without asking.

#include <gtk/gtk.h>

#include <initializer_list>

#include "gtk_window_parts.h"

namespace {

using bench::labelWidth, bench::margin, bench::rowHeight, bench::sliderWidth;

// Adds a row to the column and returns its box, so that the caller packs its widgets after the
// caption. A null caption leaves the label out, and the widgets then begin at the left margin.
GtkWidget* row(GtkWidget* column, const char* caption) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    // Sets a least height only: a taller child would stretch the row and push those below it down.
    // bench/measure.cpp aims at fixed points, such as y 115 for the slider: margin 10, two rows of
    // 42, and half a row.
    gtk_widget_set_size_request(box, -1, rowHeight);
    if (caption) {
        GtkWidget* label = gtk_label_new(caption);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        // Equal caption widths line the fields up: 10 of margin, 100 of label and 6 of spacing
        // start them at x 116.
        gtk_widget_set_size_request(label, labelWidth, -1);
        gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(column), box, FALSE, FALSE, 0);
    return box;
}

GtkWidget* choice(std::initializer_list<const char*> items) {
    GtkWidget* combo = gtk_combo_box_text_new();
    for (const char* item : items) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), item);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    // Centred, the widget keeps its natural height instead of filling the row's.
    gtk_widget_set_valign(combo, GTK_ALIGN_CENTER);
    return combo;
}

GtkWidget* entry(const char* text, int chars) {
    GtkWidget* field = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(field), text);
    gtk_entry_set_width_chars(GTK_ENTRY(field), chars);
    gtk_widget_set_valign(field, GTK_ALIGN_CENTER);
    return field;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "gtk3 window");
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(column), margin);
    gtk_container_add(GTK_CONTAINER(window), column);

    // The name field alone expands, taking the width its caption leaves.
    gtk_box_pack_start(GTK_BOX(row(column, "My name")), entry("vm", 40), TRUE, TRUE, 0);
    GtkWidget* server = row(column, "Server URI");
    gtk_box_pack_start(GTK_BOX(server), choice({"tcp", "ws", "wss"}), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(server), gtk_label_new("://"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(server), entry("localhost", 14), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(server), gtk_label_new(":"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(server), entry("1704", 5), FALSE, FALSE, 0);
    GtkWidget* latency = row(column, "Latency");
    GtkWidget* slider = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 2000, 1);
    // The scale would otherwise draw its number beside the trough and shift it within the row.
    gtk_scale_set_draw_value(GTK_SCALE(slider), FALSE);
    gtk_widget_set_size_request(slider, sliderWidth, -1);
    // Without expansion the slider stays 300 wide, from x 116 to 416, when the window is widened.
    gtk_box_pack_start(GTK_BOX(latency), slider, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(latency), gtk_label_new("0 ms"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row(column, "Player")), choice({"pipewire", "pulse", "alsa"}), FALSE,
                       FALSE, 0);

    GtkWidget* status = row(column, nullptr);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), "<b><span foreground='#890000'>Stopped</span></b>");
    gtk_box_pack_start(GTK_BOX(status), label, FALSE, FALSE, 0);
    GtkWidget* startButton = gtk_button_new_with_label("Start");
    g_signal_connect(startButton, "clicked", G_CALLBACK(bench::startClient), nullptr);
    // pack_end fills from the right edge, so Start, packed first, ends up outermost with Stop to
    // its left.
    gtk_box_pack_end(GTK_BOX(status), startButton, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(status), gtk_button_new_with_label("Stop"), FALSE, FALSE, 0);

    // GTK 3 widgets start hidden, so the whole tree has to be shown.
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

// The same four-row window in GTK 4 (Debian's 4.8, its GL renderer where GL
// is there): a name, the server's address, the latency and the player, then
// the status with Stop and Start. Measured for its start-up, memory and
// idle only: its widgets sit where GTK 4's Adwaita puts them.

#include <gtk/gtk.h>

#include "gtk_window_parts.h"

namespace {

using bench::labelWidth, bench::margin, bench::rowHeight, bench::sliderWidth;

// Works as its GTK 3 counterpart does, but gtk_box_append takes no expand or fill arguments: a
// child that should stretch has to ask for it with hexpand.
GtkWidget* row(GtkWidget* column, const char* caption) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_size_request(box, -1, rowHeight);
    if (caption) {
        GtkWidget* label = gtk_label_new(caption);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_widget_set_size_request(label, labelWidth, -1);
        gtk_box_append(GTK_BOX(box), label);
    }
    gtk_box_append(GTK_BOX(column), box);
    return box;
}

// The list must end with a null pointer, since no length is passed and GTK reads up to it.
GtkWidget* choice(const char* const* items) {
    GtkWidget* menu = gtk_drop_down_new_from_strings(items);
    gtk_widget_set_valign(menu, GTK_ALIGN_CENTER);
    return menu;
}

GtkWidget* entry(const char* text, int chars) {
    GtkWidget* field = gtk_entry_new();
    // In GTK 4 the text and width of an entry are set through the GtkEditable interface.
    gtk_editable_set_text(GTK_EDITABLE(field), text);
    gtk_editable_set_width_chars(GTK_EDITABLE(field), chars);
    gtk_widget_set_valign(field, GTK_ALIGN_CENTER);
    return field;
}

}  // namespace

int main() {
    gtk_init();
    // GTK 4 has no gtk_main, so the program runs a GLib loop of its own.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "gtk4 window");
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 800);
    // Swapped, so that the handler gets the loop as its first argument; g_main_loop_quit would
    // otherwise be handed the window.
    g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // GTK 4 dropped the container border width; four equal margins on the column leave the same
    // space around the rows.
    gtk_widget_set_margin_start(column, margin);
    gtk_widget_set_margin_end(column, margin);
    gtk_widget_set_margin_top(column, margin);
    gtk_widget_set_margin_bottom(column, margin);
    gtk_window_set_child(GTK_WINDOW(window), column);

    GtkWidget* name = entry("vm", 40);
    // Stands in for the expand argument of GTK 3's packing: the field takes the width its caption
    // leaves.
    gtk_widget_set_hexpand(name, TRUE);
    gtk_box_append(GTK_BOX(row(column, "My name")), name);
    GtkWidget* server = row(column, "Server URI");
    const char* const schemes[] = {"tcp", "ws", "wss", nullptr};
    gtk_box_append(GTK_BOX(server), choice(schemes));
    gtk_box_append(GTK_BOX(server), gtk_label_new("://"));
    gtk_box_append(GTK_BOX(server), entry("localhost", 14));
    gtk_box_append(GTK_BOX(server), gtk_label_new(":"));
    gtk_box_append(GTK_BOX(server), entry("1704", 5));
    GtkWidget* latency = row(column, "Latency");
    GtkWidget* slider = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 2000, 1);
    gtk_scale_set_draw_value(GTK_SCALE(slider), FALSE);
    gtk_widget_set_size_request(slider, sliderWidth, -1);
    gtk_box_append(GTK_BOX(latency), slider);
    gtk_box_append(GTK_BOX(latency), gtk_label_new("0 ms"));
    const char* const players[] = {"pipewire", "pulse", "alsa", nullptr};
    gtk_box_append(GTK_BOX(row(column, "Player")), choice(players));

    GtkWidget* status = row(column, nullptr);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), "<b><span foreground='#890000'>Stopped</span></b>");
    // The label takes the spare width and so pushes both buttons to the right edge; the alignment
    // below keeps its text at the left of that wider space.
    gtk_widget_set_hexpand(label, TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_append(GTK_BOX(status), label);
    // Children are appended from left to right, so Stop goes in before Start to give the order the
    // GTK 3 window has.
    gtk_box_append(GTK_BOX(status), gtk_button_new_with_label("Stop"));
    GtkWidget* startButton = gtk_button_new_with_label("Start");
    g_signal_connect(startButton, "clicked", G_CALLBACK(bench::startClient), nullptr);
    gtk_box_append(GTK_BOX(status), startButton);

    // Child widgets are visible by default in GTK 4, so presenting the window is enough to show
    // them all.
    gtk_window_present(GTK_WINDOW(window));
    g_main_loop_run(loop);
    return 0;
}

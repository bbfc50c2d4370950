#pragma once
// What the GTK 3 and GTK 4 windows share: their rows' sizes, and a Start
// that runs `snapclient` from PATH as the real window does, so that the
// benchmark's stand-in stamps the exec. (Include after <gtk/gtk.h>.)

namespace bench {

constexpr int margin = 10, rowHeight = 42, labelWidth = 100, sliderWidth = 300;

inline void startClient(GtkButton*, gpointer) {
    const char* argv[] = {"snapclient", "--hostID", "bench", "tcp://localhost:1704", nullptr};
    g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                  nullptr, nullptr);
}

}  // namespace bench

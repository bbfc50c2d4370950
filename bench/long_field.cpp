// The text engine under a long field, headless: the first frame with a host
// field of 60,000 characters, the cost of each key typed at its end, and the
// resident memory after 36 and after 100 keys. The field is entered with a
// click, which selects nothing.

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "figures.h"
#include "support/headless_window.h"

int main() {
    using namespace vantomel;
    std::string text;
    while (text.size() < 60000) text += "kitchen ";
    text.resize(60000);

    testing::HeadlessWindow window;
    window.state.hostText = text;
    auto t0 = std::chrono::steady_clock::now();
    window.settle();
    const double firstFrame = bench::msSince(t0);
    window.click(window.get(ui::WidgetKind::textInput, "", 1));
    window.press(ui::Key::end);
    const double before = bench::residentMiB();
    const double allocatedBefore = static_cast<double>(mallinfo2().uordblks) / (1 << 20);

    double keysMs = 0, after36 = 0;
    for (int key = 1; key <= 100; ++key) {
        window.typeText("a");
        t0 = std::chrono::steady_clock::now();
        window.settle();
        keysMs += bench::msSince(t0);
        if (key == 36) after36 = bench::residentMiB();
    }
    std::printf("| first frame, 60,000 characters in a field (ms) | %.1f |\n", firstFrame);
    std::printf("| a key typed at its end (ms, mean of 100) | %.2f |\n", keysMs / 100);
    std::printf("| resident before typing (MiB) | %.1f |\n", before);
    std::printf("| allocated before typing, of that (MiB) | %.1f |\n", allocatedBefore);
    std::printf("| resident after 36 keys (MiB) | %.1f |\n", after36);
    std::printf("| resident after 100 keys (MiB) | %.1f |\n", bench::residentMiB());
    std::printf("| allocated after 100 keys, of that (MiB) | %.1f |\n",
                static_cast<double>(mallinfo2().uordblks) / (1 << 20));
    return 0;
}

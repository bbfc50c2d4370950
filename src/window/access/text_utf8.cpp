#include "window/access/text_utf8.h"

#include <utility>

#include "window/text/utf8.h"

namespace vantomel::ui {

std::string validUtf8(std::string_view text) {
    // The fields' own cleaning, so that both count the same characters. A
    // NUL is valid UTF-8, but D-Bus refuses it too.
    std::string out = text::replaceInvalidUtf8(text);
    for (std::size_t at = 0; (at = out.find('\0', at)) != std::string::npos;) {
        out.replace(at, 1, "\xEF\xBF\xBD");
    }
    return out;
}

AccessSnapshot withValidText(AccessSnapshot snapshot) {
    snapshot.title = validUtf8(snapshot.title);
    for (WidgetRecord& item : snapshot.items) item.caption = validUtf8(item.caption);
    return snapshot;
}

}  // namespace vantomel::ui

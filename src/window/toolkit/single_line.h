#pragma once
// Text bound for a single-line field: its line breaks and tabs become
// spaces, a CR LF pair one space.

#include <string>

namespace vantomel::ui {

std::string flattenLineBreaks(const std::string& text);

}  // namespace vantomel::ui

#pragma once
// A name in each of the scripts the text tests cover, and one that mixes them.

#include <string>
#include <vector>

namespace vantomel::testing {

struct Script {
    const char* name;
    std::string text;
};

inline const std::vector<Script>& scriptSamples() {
    static const std::vector<Script> samples = {
        {"Latin Extended", "Łódź Kuchyň"},
        {"Cyrillic", "Кухня"},
        {"Greek", "Κουζίνα"},
        {"CJK", "客厅"},
        {"kana", "キッチン"},
        {"Hangul", "주방"},
        {"Hebrew", "עברית"},
        {"Arabic", "مطبخ"},
        {"Devanagari", "हिन्दी"},
        {"emoji", "🎵"},
        {"mixed", "Küche مطبخ 1704"},
    };
    return samples;
}

}  // namespace vantomel::testing

#include "window/platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "window/toolkit/frame.h"

namespace vantomel::ui {
namespace {

constexpr float fontSize = 12;
// Drawn for a character that no installed font has: a box, as GTK draws.
constexpr ImWchar whiteSquare = 0x25A1;

struct FontFile {
    std::string path;
    int index = 0;  // the face in a collection (.ttc)
    bool operator<(const FontFile& o) const { return std::tie(path, index) < std::tie(o.path, o.index); }
};

FontFile fileOf(FcPattern* font) {
    FontFile file;
    FcChar8* path = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) == FcResultMatch) {
        file.path = reinterpret_cast<const char*>(path);
    }
    FcPatternGetInteger(font, FC_INDEX, 0, &file.index);
    return file;
}

FcPattern* sansPattern(int weight) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

// The file of the best sans face of that weight, or empty.
std::string findSansFile(int weight) {
    std::string path;
    if (!FcInit()) return path;
    FcPattern* pattern = sansPattern(weight);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        path = fileOf(match).path;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

// The fonts a character is looked for in, in fontconfig's order for sans
// text, as GTK's fallback goes: the first one that has it draws it.
class Fallbacks {
  public:
    ~Fallbacks() {
        if (fonts_) FcFontSetDestroy(fonts_);
    }
    // The font for `c`, or none.
    std::optional<FontFile> fontFor(char32_t c) {
        if (!fonts_ && FcInit()) {
            FcPattern* pattern = sansPattern(FC_WEIGHT_REGULAR);
            FcResult result;
            fonts_ = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
            FcPatternDestroy(pattern);
        }
        for (int i = 0; fonts_ && i < fonts_->nfont; ++i) {
            FcPattern* font = fonts_->fonts[i];
            FcCharSet* chars = nullptr;
            FcBool scalable = FcTrue, color = FcFalse;
            FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
            FcPatternGetBool(font, FC_COLOR, 0, &color);
            // ImGui's FreeType builder renders outlines at any size only.
            if (!scalable || color) continue;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) == FcResultMatch &&
                FcCharSetHasChar(chars, c)) {
                return fileOf(font);
            }
        }
        return std::nullopt;
    }

  private:
    FcFontSet* fonts_ = nullptr;
};

Fallbacks& fallbacks() {
    static Fallbacks f;
    return f;
}

// What each fallback font was asked to draw, as ImGui glyph ranges (pairs,
// ending in 0). The atlas reads them when it is built, so they stay put.
std::map<FontFile, std::vector<ImWchar>>& fallbackRanges() {
    static std::map<FontFile, std::vector<ImWchar>> ranges;
    return ranges;
}

void addCharacter(std::vector<ImWchar>& ranges, ImWchar c) {
    if (!ranges.empty()) ranges.pop_back();  // the terminating 0
    ranges.push_back(c);
    ranges.push_back(c);
    ranges.push_back(0);
}

// What the sans faces load themselves: ImGui's Latin-1 and the box.
const ImWchar* baseRanges() {
    static const ImWchar ranges[] = {0x0020, 0x00FF, whiteSquare, whiteSquare, 0};
    return ranges;
}

ImFont* addFace(const std::string& file, float scale) {
    ImGuiIO& io = ImGui::GetIO();
    ImFont* font = nullptr;
    if (file.empty() || ::access(file.c_str(), R_OK) != 0) {
        ImFontConfig config;
        config.SizePixels = fontSize * scale;
        font = io.Fonts->AddFontDefault(&config);
    } else {
        font = io.Fonts->AddFontFromFileTTF(file.c_str(), fontSize * scale, nullptr, baseRanges());
    }
    font->FallbackChar = whiteSquare;
    for (const auto& [fallback, ranges] : fallbackRanges()) {
        ImFontConfig config;
        config.MergeMode = true;
        config.FontNo = fallback.index;
        io.Fonts->AddFontFromFileTTF(fallback.path.c_str(), fontSize * scale, &config,
                                     ranges.data());
    }
    return font;
}

struct FontFiles {
    std::string regular, bold;
};

std::shared_future<FontFiles>& fontFiles() {
    static std::shared_future<FontFiles> files;
    return files;
}

FontFiles findFontFiles() {
    return {findSansFile(FC_WEIGHT_REGULAR), findSansFile(FC_WEIGHT_BOLD)};
}

}  // namespace

void findFontsInBackground() {
    if (!fontFiles().valid()) fontFiles() = std::async(std::launch::async, findFontFiles).share();
}

void loadFonts(float scale) {
    if (!fontFiles().valid())
        fontFiles() = std::async(std::launch::deferred, findFontFiles).share();
    const FontFiles& files = fontFiles().get();
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    ImFont* regular = addFace(files.regular, scale);
    ImFont* bold = addFace(files.bold, scale);
    io.FontDefault = regular;
    useFaces(regular, bold);
    // Layout stays in logical units; only the glyphs are rasterised larger.
    io.FontGlobalScale = 1.0f / scale;
    io.Fonts->Build();
}

bool coverCharacters(const std::vector<char32_t>& characters) {
    bool added = false;
    for (char32_t c : characters) {
        if (c > 0xFFFF) continue;
        if (std::optional<FontFile> font = fallbacks().fontFor(c)) {
            addCharacter(fallbackRanges()[*font], static_cast<ImWchar>(c));
            added = true;
        }
    }
    return added;
}

}  // namespace vantomel::ui

#include "window/platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <unistd.h>

#include <future>
#include <string>

#include "window/toolkit/frame.h"

namespace vantomel::ui {
namespace {

constexpr float fontSize = 12;

// The file of the best sans face of that weight, or empty.
std::string findSansFile(int weight) {
    std::string path;
    if (!FcInit()) return path;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            path = reinterpret_cast<const char*>(file);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

ImFont* addFace(const std::string& file, float scale) {
    ImGuiIO& io = ImGui::GetIO();
    if (file.empty() || ::access(file.c_str(), R_OK) != 0) {
        ImFontConfig config;
        config.SizePixels = fontSize * scale;
        return io.Fonts->AddFontDefault(&config);
    }
    return io.Fonts->AddFontFromFileTTF(file.c_str(), fontSize * scale);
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
    const std::string& regularFile = files.regular;
    const std::string& boldFile = files.bold;
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    ImFont* regular = addFace(regularFile, scale);
    ImFont* bold = addFace(boldFile, scale);
    io.FontDefault = regular;
    useFaces(regular, bold);
    // Layout stays in logical units; only the glyphs are rasterised larger.
    io.FontGlobalScale = 1.0f / scale;
    io.Fonts->Build();
}

}  // namespace vantomel::ui

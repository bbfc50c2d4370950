#pragma once
// The faces text is drawn in: the sans faces fontconfig picks, then, for a
// character they lack, the first font in fontconfig's fallback order for
// sans text that has it, as GTK finds them. Opened with FreeType when first
// needed, each with its HarfBuzz font for shaping.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;
struct hb_font_t;
// fontconfig's own name for FcFontSet, so that this header needs not include it.
struct _FcFontSet;  // NOLINT(bugprone-reserved-identifier)

namespace vantomel::text {

// Starts fontconfig in the background, so that reading its caches overlaps
// with opening the window. Optional: the first FontSet waits for it.
void findFontsInBackground();

struct Face {
    FT_FaceRec_* ft = nullptr;
    hb_font_t* hb = nullptr;
    bool bitmap = false;  // fixed sizes only (colour emoji): drawn scaled
    float toPixels = 1;   // pixels of the requested size per pixel of the face's size
    float ascent = 0;     // in pixels of the requested size
};

class FontSet {
  public:
    FontSet();
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // All faces render at this size from now on.
    void setPixelSize(float pixels);
    float pixelSize() const { return pixelSize_; }

    // The face for `c` in text of that weight: the sans face when it has
    // the character, else the first fallback that has it, else the sans
    // face (which draws a box for it).
    int faceFor(char32_t c, bool bold);
    int sans(bool bold) const { return bold ? 1 : 0; }
    bool has(int face, char32_t c);
    Face& face(int index);
    // Whether text of weight 700 in this face is drawn emboldened: an
    // outline face with no bold style of its own (a CJK fallback, say), as
    // GTK emboldens it.
    bool needsSyntheticBold(int face);

  private:
    struct Entry {
        std::string path;
        int index = 0;
        std::unique_ptr<Face> face;  // opened on first use
        bool failed = false;
    };
    Face* open(Entry& entry);
    void sizeFace(Face& face);
    int fallbackFor(char32_t c);

    FT_LibraryRec_* library_ = nullptr;
    float pixelSize_ = 12;
    std::vector<Entry> entries_;  // regular, bold, then the fallbacks
    _FcFontSet* fallbacks_ = nullptr;
    bool fallbacksListed_ = false;
    std::unordered_map<char32_t, int> fallbackOf_;
};

}  // namespace vantomel::text

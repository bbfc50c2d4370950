/*
 * Turns a character and a weight into an index in entries_, and an index into an opened, sized
 * face. Entries 0 and 1 are regular and bold even when no file was found, and fallbacks are only
 * appended, so an index once handed out keeps its meaning. Faces sit behind unique_ptr, so
 * references to them survive the vector's growth. Both the font search and the opening of files
 * wait until something asks for them, and their failures are remembered.
 */
#include "window/text/font_set.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <future>
#include <tuple>

namespace vantomel::text {
namespace {

struct FontFile {
    std::string path;
    int index = 0;
};

FontFile fileOf(FcPattern* font) {
    FontFile file;
    FcChar8* path = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) == FcResultMatch) {
        // The string belongs to the pattern, which findSans destroys right after this, so it is
        // copied.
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
    // Both substitutions must come before matching: the first applies the configuration's rules,
    // the second fills in what is still unset. The caller destroys the pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

// The best sans face of that weight, or none.
FontFile findSans(int weight) {
    FontFile file;
    FcPattern* pattern = sansPattern(weight);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        file = fileOf(match);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

struct SansFiles {
    FontFile regular, bold;
};

// Fontconfig's start-up (reading its caches) overlaps with opening the window.
std::shared_future<SansFiles>& sansFiles() {
    // Deferred work runs once, in the thread that first waits for it: the background one if
    // findFontsInBackground got there first, else the one constructing a FontSet.
    static std::shared_future<SansFiles> files =
        std::async(std::launch::deferred, [] {
            if (!FcInit()) return SansFiles{};
            return SansFiles{findSans(FC_WEIGHT_REGULAR), findSans(FC_WEIGHT_BOLD)};
        }).share();
    return files;
}

}  // namespace

void findFontsInBackground() {
    // The future is static because the destructor of one from std::async blocks until its task
    // ends; a temporary would make this call wait for the whole search.
    static std::future<void> started = std::async(std::launch::async, [] { sansFiles().wait(); });
}

FontSet::FontSet() {
    FT_Init_FreeType(&library_);
    const SansFiles& files = sansFiles().get();
    entries_.push_back({files.regular.path, files.regular.index, nullptr, false});
    entries_.push_back({files.bold.path, files.bold.index, nullptr, false});
}

FontSet::~FontSet() {
    // HarfBuzz's font holds its own reference to the FreeType face, so both are released before
    // the library that owns the face goes.
    for (Entry& e : entries_) {
        if (!e.face) continue;
        if (e.face->hb) hb_font_destroy(e.face->hb);
        if (e.face->ft) FT_Done_Face(e.face->ft);
    }
    if (fallbacks_) FcFontSetDestroy(fallbacks_);
    if (library_) FT_Done_FreeType(library_);
}

void FontSet::sizeFace(Face& face) {
    FT_Face ft = face.ft;
    if (FT_IS_SCALABLE(ft)) {
        FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(std::lround(pixelSize_)));
        face.bitmap = false;
        face.toPixels = 1;
    } else if (ft->num_fixed_sizes > 0) {
        // A colour emoji font has strikes of one size: the nearest larger
        // one is drawn, scaled down to the text.
        int best = 0;
        for (int i = 1; i < ft->num_fixed_sizes; ++i) {
            const int h = ft->available_sizes[i].height, bestH = ft->available_sizes[best].height;
            // While the best is too small, a larger strike wins; once it is large enough, only a
            // smaller one that still suffices does. For 80 pixels and strikes of 64, 109 and 136,
            // best moves from 64 to 109 and stays. If all are too small, the largest is kept.
            if ((bestH < pixelSize_ && h > bestH) || (h >= pixelSize_ && h < bestH)) best = i;
        }
        FT_Select_Size(ft, best);
        face.bitmap = true;
        face.toPixels = pixelSize_ / static_cast<float>(ft->available_sizes[best].height);
    }
    // FreeType's metrics are in 64ths of a pixel, so an ascender of 832 is 13 pixels before
    // scaling. They are those of the size just selected.
    face.ascent = std::floor(static_cast<float>(ft->size->metrics.ascender) / 64 * face.toPixels);
    // HarfBuzz keeps the scale it read from the face and must be told of the new one. On first
    // opening hb is still null, and open creates it after sizing.
    if (face.hb) hb_ft_font_changed(face.hb);
}

Face* FontSet::open(Entry& entry) {
    if (entry.face) return entry.face.get();
    // A file that failed once is not tried again, and an empty path means the search found none.
    if (entry.failed || entry.path.empty()) return nullptr;
    FT_Face ft = nullptr;
    if (!library_ || FT_New_Face(library_, entry.path.c_str(), entry.index, &ft) != 0) {
        entry.failed = true;
        return nullptr;
    }
    entry.face = std::make_unique<Face>();
    entry.face->ft = ft;
    sizeFace(*entry.face);
    entry.face->hb = hb_ft_font_create_referenced(ft);
    return entry.face.get();
}

void FontSet::setPixelSize(float pixels) {
    if (pixels == pixelSize_) return;
    pixelSize_ = pixels;
    for (Entry& e : entries_) {
        if (e.face) sizeFace(*e.face);
    }
}

Face& FontSet::face(int index) {
    static Face none;
    Face* f =
        index >= 0 && index < static_cast<int>(entries_.size()) ? open(entries_[index]) : nullptr;
    // Any face that cannot be opened is replaced by the regular one; excluding index 0 ends the
    // recursion. If that fails too, callers get the shared empty face, so they test ft before
    // using it.
    if (!f && index != 0) return face(0);
    return f ? *f : none;
}

bool FontSet::needsSyntheticBold(int index) {
    Face& f = face(index);
    // This judges the face really used: if the bold file is missing, index 1 yields the regular
    // face, which is then emboldened.
    return f.ft && !f.bitmap && (f.ft->style_flags & FT_STYLE_FLAG_BOLD) == 0;
}

bool FontSet::has(int index, char32_t c) {
    Face& f = face(index);
    return f.ft && FT_Get_Char_Index(f.ft, c) != 0;
}

int FontSet::fallbackFor(char32_t c) {
    if (auto it = fallbackOf_.find(c); it != fallbackOf_.end()) return it->second;
    if (!fallbacksListed_) {
        fallbacksListed_ = true;
        FcPattern* pattern = sansPattern(FC_WEIGHT_REGULAR);
        FcResult result;
        // FcTrue drops fonts that add no characters to those before them, which shortens the walk
        // below.
        fallbacks_ = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
        FcPatternDestroy(pattern);
    }
    int found = -1;
    for (int i = 0; fallbacks_ && i < fallbacks_->nfont && found < 0; ++i) {
        FcCharSet* chars = nullptr;
        if (FcPatternGetCharSet(fallbacks_->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch ||
            !FcCharSetHasChar(chars, c)) {
            continue;
        }
        const FontFile file = fileOf(fallbacks_->fonts[i]);
        int entry = -1;
        for (std::size_t e = 0; e < entries_.size(); ++e) {
            // The index counts as well as the path, since one collection file can hold several
            // faces.
            if (entries_[e].path == file.path && entries_[e].index == file.index)
                entry = static_cast<int>(e);
        }
        if (entry < 0) {
            entries_.push_back({file.path, file.index, nullptr, false});
            entry = static_cast<int>(entries_.size()) - 1;
        }
        // A listed font may still fail to open. Then has() asks the regular face instead, which
        // faceFor already found lacking, so the search moves on.
        if (has(entry, c)) found = entry;
    }
    // A miss is stored as -1 too, so an unsupported character costs one search only.
    fallbackOf_[c] = found;
    return found;
}

int FontSet::faceFor(char32_t c, bool bold) {
    const int own = sans(bold);
    if (has(own, c)) return own;
    // The regular face comes before the fallbacks, so bold text stays in the same family where it
    // can.
    if (bold && has(sans(false), c)) return sans(false);
    const int fallback = fallbackFor(c);
    return fallback >= 0 ? fallback : own;
}

}  // namespace vantomel::text

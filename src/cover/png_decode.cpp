// libpng, through its error callback's longjmp. Each function that calls
// setjmp keeps nothing with a destructor of its own, and nothing with one
// lies between it and libpng's longjmp: the objects that own memory live in
// decodePng, the frame outside.

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cover/cover_builder.h"
#include "cover/cover_decoders.h"
#include "cover/cover_fit.h"

namespace vantomel {

namespace {

// No chunk libpng keeps (a palette, tRNS) needs more; a compressed one
// could otherwise inflate to any size. The others are skipped unread.
constexpr png_alloc_size_t maxChunkBytes = 1u << 20;

// What the callbacks share with the code that called libpng: plain data.
struct PngInput {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    bool endedEarly = false;
    char message[200] = {};
};

void onError(png_structp png, png_const_charp message) {
    auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
    std::snprintf(input->message, sizeof input->message, "%s", message);
    png_longjmp(png, 1);
}

// What libpng recovers from (a damaged ancillary chunk, extra image data)
// does not stop a cover.
void onWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void readBytes(png_structp png, png_bytep out, std::size_t count) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (count > input->size - input->at) {
        input->endedEarly = true;
        png_error(png, "the data ends early");
    }
    std::memcpy(out, input->data + input->at, count);
    input->at += count;
}

class PngReader {
  public:
    explicit PngReader(PngInput& input)
        : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, onError, onWarning)) {
        if (png_ == nullptr) return;
        info_ = png_create_info_struct(png_);
        png_set_read_fn(png_, &input, readBytes);
    }
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    bool made() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

struct PngShape {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    std::size_t rowBytes = 0;
};

// Reads up to the image data, with every colour type and depth turned
// into 8-bit RGBA.
bool readHeader(png_structp png, png_infop info, PngShape* shape) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, maxCoverSide, maxCoverSide);
    png_set_chunk_malloc_max(png, maxChunkBytes);
    // All but IHDR, PLTE, tRNS, IDAT and IEND: text, colour profiles and
    // the rest change nothing that is drawn here.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    png_set_expand(png);  // palette to RGB, gray below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    shape->interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    shape->width = png_get_image_width(png, info);
    shape->height = png_get_image_height(png, info);
    shape->rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool readRows(png_structp png, png_uint_32 height, png_bytep row, CoverBuilder* builder) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row, nullptr);
        builder->addRow(row);
    }
    return true;
}

bool readImage(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

Error failure(const PngInput& input) {
    if (input.endedEarly) return Error{"the cover's PNG data ends early"};
    return Error{std::string("the cover's PNG data is damaged: ") + input.message};
}

// IHDR comes first in every PNG: its size is checked here, before libpng
// is given anything. Its limits, set in readHeader, stand behind this.
Expected<CoverBox> declaredFit(std::span<const std::uint8_t> encoded, int side) {
    if (encoded.size() < 24 || std::memcmp(encoded.data() + 12, "IHDR", 4) != 0)
        return CoverBox{};  // libpng says what is wrong
    const auto big32 = [&](std::size_t at) {
        return std::uint32_t{encoded[at]} << 24 | std::uint32_t{encoded[at + 1]} << 16 |
               std::uint32_t{encoded[at + 2]} << 8 | std::uint32_t{encoded[at + 3]};
    };
    return fitCover(big32(16), big32(20), side);
}

}  // namespace

Expected<CoverPixels> decodePng(std::span<const std::uint8_t> encoded, int side) {
    if (auto declared = declaredFit(encoded, side); !declared.ok()) return declared.error();
    PngInput input;
    input.data = encoded.data();
    input.size = encoded.size();
    PngReader reader(input);
    if (!reader.made()) return Error{"the cover's PNG could not be read: no memory"};
    PngShape shape;
    if (!readHeader(reader.png(), reader.info(), &shape)) return failure(input);
    const Expected<CoverBox> box = fitCover(shape.width, shape.height, side);
    if (!box.ok()) return box.error();
    if (shape.rowBytes != static_cast<std::size_t>(shape.width) * 4)
        return Error{"the cover's PNG data is damaged: not RGBA after conversion"};

    const int width = static_cast<int>(shape.width);
    const int height = static_cast<int>(shape.height);
    CoverBuilder builder(width, height, box.value(), side);
    if (!shape.interlaced) {
        std::vector<png_byte> row(shape.rowBytes);
        if (!readRows(reader.png(), shape.height, row.data(), &builder)) return failure(input);
        return std::move(builder).finish();
    }
    // Adam7 fills every row again on each of its passes: the image is held
    // whole, at most 4096 × 4096 × 4 bytes (64 MiB).
    std::vector<png_byte> image(shape.rowBytes * shape.height);
    std::vector<png_bytep> rows(shape.height);
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = image.data() + y * shape.rowBytes;
    if (!readImage(reader.png(), rows.data())) return failure(input);
    for (png_bytep row : rows) builder.addRow(row);
    return std::move(builder).finish();
}

}  // namespace vantomel

// The cover decoder on real PNG and JPEG files, written here by libpng and
// libjpeg themselves: colours and where they land, every PNG colour type,
// the aspect kept, and the bounds that untrusted bytes must not cross.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

// After <cstdio>: it names FILE.
#include <jpeglib.h>

#include "cover/cover_image.h"

namespace vantomel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The channels are ints rather than bytes, so that they print as numbers where a uint8_t would
// print as a character. The defaulted equality is exact on all four, alpha included.
struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Rgba. It serves both PrintToString and the vectors of pixels that ExactPixels compares.
void PrintTo(const Rgba& c, std::ostream* out) {
    *out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Compared with == and no tolerance: a pixel outside the image must have its colour bytes zero
// too, not just its alpha.
constexpr Rgba clear{0, 0, 0, 0};

// Reads a pixel's four bytes in the order they lie in memory, so red must be the first byte
// whatever the machine's byte order. Pixels run row by row without padding: (63, 63) in a square
// of 64 is element 63 * 64 + 63 = 4095. The index is not checked here, so x and y must lie below
// the side.
Rgba pixelAt(const CoverPixels& cover, int x, int y) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &cover.pixels[static_cast<std::size_t>(y) * cover.side + x], 4);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

// The tolerance holds for each channel by itself and is inclusive: with 4, a red of 0x20 may come
// back as 0x1C to 0x24. A tolerance of 0 asks for equality.
bool near(const Rgba& got, const Rgba& want, int tolerance) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}

Expected<CoverPixels> decode(const Bytes& encoded, int side) {
    return decodeCover(std::span<const std::uint8_t>(encoded), side);
}

// Rows of 8-bit RGB, each `width` pixels: a colour all over, four colours
// in the quarters, or noise that does not compress.
using RowMaker = std::function<Bytes(int y)>;

// The length of `pixel` sets the format: one byte for gray, three for RGB, four for RGBA or CMYK.
// It must match the header the rows are written with, since the writers read through a bare
// pointer. The returned function holds its own copy of the row, so it outlives this call.
RowMaker solidRows(int width, const Bytes& pixel) {
    Bytes row;
    for (int x = 0; x < width; ++x) row.insert(row.end(), pixel.begin(), pixel.end());
    return [row](int) { return row; };
}

// Red and green on top, blue and white below. The borders are at width / 2 and height / 2, so a
// 2×2 picture has one pixel of each colour, and an even size puts the border exactly in the
// middle.
RowMaker quarterRows(int width, int height) {
    return [width, height](int y) {
        Bytes row;
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const Rgba c = !bottom ? (!right ? Rgba{255, 0, 0} : Rgba{0, 255, 0})
                                   : (!right ? Rgba{0, 0, 255} : Rgba{255, 255, 255});
            row.insert(row.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                   static_cast<std::uint8_t>(c.b)});
        }
        return row;
    };
}

// Each row's generator starts from its y alone, so asking for the same row twice gives the same
// bytes and the files come out alike on every run. Rows hold three bytes a pixel; a gray writer
// simply uses the first third.
RowMaker noiseRows(int width) {
    return [width](int y) {
        std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(y) * 7919u;
        Bytes row(static_cast<std::size_t>(width) * 3);
        for (std::uint8_t& byte : row) {
            // Unsigned arithmetic wraps modulo 2^32 by definition. The byte is taken from the top,
            // because the low bits of such a generator repeat after short periods and would
            // compress.
            state = state * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        return row;
    };
}

// ---- PNG, written by libpng. A writer's error aborts the test program.

struct PngHeader {
    explicit PngHeader(int width, int height, int colorType = PNG_COLOR_TYPE_RGB, int bitDepth = 8)
        : width(width), height(height), colorType(colorType), bitDepth(bitDepth) {}
    // This and the two methods after it change a copy and return it, so they chain on a temporary
    // within a table of cases and leave the header they are called on as it was.
    PngHeader interlace() const {
        PngHeader h = *this;
        h.interlaced = true;
        return h;
    }
    // `alpha` may be shorter than the palette, as PNG allows: entries past its end are opaque.
    // With four colours and alphas 255, 0, 128, the fourth colour has alpha 255.
    PngHeader withPalette(std::vector<png_color> colours, Bytes alpha = {}) const {
        PngHeader h = *this;
        h.palette = std::move(colours);
        h.paletteAlpha = std::move(alpha);
        return h;
    }
    // Pixels of exactly this colour become transparent. Gray images use only the struct's last
    // field, as in {0, 0, 0, 0, 85}; RGB ones use the three in the middle. The values are at the
    // image's own bit depth.
    PngHeader withTransparent(png_color_16 colour) const {
        PngHeader h = *this;
        h.transparent = colour;
        return h;
    }

    int width;
    int height;
    int colorType;
    int bitDepth;
    bool interlaced = false;
    std::vector<png_color> palette;
    Bytes paletteAlpha;                       // tRNS of a palette
    std::optional<png_color_16> transparent;  // tRNS of gray or RGB
};

// Builds the whole file in memory. `rows` is asked for each y once per pass, so for an interlaced
// picture it must return the same bytes every time it is called with the same y.
Bytes writePng(const PngHeader& header, const RowMaker& rows) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng takes a plain function pointer, so the lambda cannot capture `out`. It gets it back
    // through the io pointer, and appends whatever piece libpng hands over.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, std::size_t size) {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + size);
        },
        nullptr);
    // The strongest compression keeps large uniform pictures tiny, which StaysWithinItsBounds
    // depends on when it asserts a size below 64 KiB.
    png_set_compression_level(png, 9);
    // Has to come before the palette and transparency calls, which are checked against the colour
    // type and bit depth set here.
    png_set_IHDR(png, info, header.width, header.height, header.bitDepth, header.colorType,
                 header.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!header.palette.empty())
        png_set_PLTE(png, info, header.palette.data(), static_cast<int>(header.palette.size()));
    if (!header.paletteAlpha.empty())
        png_set_tRNS(png, info, header.paletteAlpha.data(),
                     static_cast<int>(header.paletteAlpha.size()), nullptr);
    if (header.transparent) png_set_tRNS(png, info, nullptr, 0, &*header.transparent);
    png_write_info(png, info);
    // Gives 7 for Adam7 and 1 otherwise. libpng then expects the full picture in every pass and
    // picks out the pixels that belong to the pass by itself.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < header.height; ++y) {
            Bytes row = rows(y);
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Small pictures given sample by sample, rows packed as PNG stores them.
Bytes writePng(const PngHeader& header, const Bytes& samples) {
    // The row length follows from the sample count, so `samples` must hold exactly `height` equal
    // rows: 24 bytes of 16-bit RGB in 2 rows make 12 bytes a row, and 2 bytes of 2-bit palette
    // make 1, with the unused low bits as padding.
    const std::size_t rowBytes = samples.size() / header.height;
    // Capturing by reference is enough, since the other overload calls this only before it
    // returns.
    return writePng(header, [&](int y) {
        return Bytes(samples.begin() + y * rowBytes, samples.begin() + (y + 1) * rowBytes);
    });
}

Bytes rgbPng(int width, int height, const RowMaker& rows) {
    return writePng(PngHeader(width, height), rows);
}

// Sets the size IHDR declares, its CRC made right again.
Bytes withDeclaredSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    // Width and height are at bytes 16 and 20: after the 8-byte signature, the chunk's 4-byte
    // length and its 4-byte type. Both are stored high byte first, so 5000 (0x1388) becomes 00 00
    // 13 88.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    // A chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes from byte 12
    // on, with the CRC itself at byte 29. Without the new CRC the decoder could refuse the file as
    // damaged, and the size check would go untested.
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return png;
}

// Used on noise, whose image data far outweighs the headers, so the cut falls inside the image
// data and not in a header.
Bytes firstHalf(Bytes bytes) {
    bytes.resize(bytes.size() / 2);
    return bytes;
}

// The first IDAT chunk's CRC made wrong, its data left whole.
Bytes withDamagedIdatCrc(Bytes png) {
    const std::size_t type = std::string(png.begin(), png.end()).find("IDAT");
    // The chunk's length is the four bytes before its type, high byte first. The CRC follows the
    // data, at type + 4 + length, and flipping one bit of it is enough for a mismatch.
    const std::size_t length = std::size_t{png[type - 4]} << 24 | std::size_t{png[type - 3]} << 16 |
                               std::size_t{png[type - 2]} << 8 | png[type - 1];
    png[type + 4 + length] ^= 0x01;
    return png;
}

// Sets the size a progressive JPEG's frame header declares (SOF2: length,
// precision, then height and width).
Bytes withProgressiveSize(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    // The two marker bytes, two of length and one of precision put the height at offset 5 and the
    // width at 7, height first, unlike PNG. JPEG has no checksum over the header, so nothing else
    // needs to change. The file must have been written as progressive, or the marker is not found.
    const std::size_t frame = std::string(jpeg.begin(), jpeg.end()).find("\xFF\xC2");
    jpeg[frame + 5] = height >> 8;
    jpeg[frame + 6] = height & 0xFF;
    jpeg[frame + 7] = width >> 8;
    jpeg[frame + 8] = width & 0xFF;
    return jpeg;
}

// PNG stores 16-bit samples high byte first, whatever the machine does: {0xFFFF, 0} becomes FF FF
// 00 00.
Bytes be16(std::initializer_list<unsigned> values) {
    Bytes out;
    for (unsigned v : values) out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    return out;
}

// ---- JPEG, written by libjpeg.

struct JpegHeader {
    explicit JpegHeader(int width, int height, J_COLOR_SPACE colours = JCS_RGB,
                        bool progressive = false, std::vector<jpeg_scan_info> scans = {})
        : width(width),
          height(height),
          colours(colours),
          progressive(progressive),
          scans(std::move(scans)) {}

    int width;
    int height;
    J_COLOR_SPACE colours;  // JCS_GRAYSCALE and JCS_CMYK take 1 and 4 bytes a pixel
    bool progressive;
    std::vector<jpeg_scan_info> scans;  // a scan script of the test's own
};

// Counterpart of writePng for JPEG; each row is asked for once, from the top. The order of the
// libjpeg calls matters: error handler, create, destination, input format, defaults, then the
// changes to the defaults.
Bytes writeJpeg(const JpegHeader& header, const RowMaker& rows) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    // libjpeg does not expect error_exit to return. Its default would end the process with exit();
    // abort() makes a broken fixture show up as a crash of the test program.
    errors.error_exit = [](j_common_ptr c) {
        (*c->err->output_message)(c);
        std::abort();
    };
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and enlarges it as needed. `buffer`
    // and `size` are final only after jpeg_finish_compress, and freeing the buffer is left to the
    // caller, hence the copy and the free() at the end.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = header.width;
    cinfo.image_height = header.height;
    // Must be set before jpeg_set_defaults, which picks the file's own colour space from it. The
    // component count is also the number of bytes a pixel that libjpeg reads from each row: 64
    // CMYK pixels take 256 bytes.
    cinfo.in_color_space = header.colours;
    cinfo.input_components = header.colours == JCS_GRAYSCALE ? 1
                             : header.colours == JCS_CMYK    ? 4
                                                             : 3;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (header.progressive) jpeg_simple_progression(&cinfo);
    // Set after the defaults and the standard progression, so a test's own script wins over both.
    // libjpeg keeps only the pointer; the header outlives the compression, so the script stays
    // valid.
    if (!header.scans.empty()) {
        cinfo.scan_info = header.scans.data();
        cinfo.num_scans = static_cast<int>(header.scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        Bytes row = rows(static_cast<int>(cinfo.next_scanline));
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes rgbJpeg(int width, int height, const RowMaker& rows) {
    return writeJpeg(JpegHeader(width, height), rows);
}

// One gray component: its DC, then each AC coefficient alone in a first
// scan and a refinement: 127 scans, each of them valid.
std::vector<jpeg_scan_info> manyScans() {
    // The fields are the component count, the component's index, the first and last coefficient,
    // then the previous and the current bit position. The first pass over k from 1 to 63 leaves
    // out the lowest bit (0, 1) and the second adds it (1, 0), so the count is 1 + 63 + 63. Scans
    // of part of the coefficients make libjpeg write a progressive file even though the header
    // does not ask for one.
    std::vector<jpeg_scan_info> scans{{1, {0}, 0, 0, 0, 0}};
    for (int k = 1; k < 64; ++k) scans.push_back({1, {0}, k, k, 0, 1});
    for (int k = 1; k < 64; ++k) scans.push_back({1, {0}, k, k, 1, 0});
    return scans;
}

// ---- The tests.

TEST(CoverDecode, SolidColourFillsTheSquare) {
    struct Case {
        const char* what;
        Bytes encoded;
        int side;
        Rgba colour;
        int tolerance;
    };
    // PNG is lossless and a mean or blend of equal values is that value, so its cases allow no
    // deviation at any scale. The JPEG cases allow 2 for gray and 4 for colour, for rounding in
    // the transform and the colour conversion.
    const Case cases[] = {
        {"RGBA PNG 32×32, enlarged",
         writePng(PngHeader(32, 32, PNG_COLOR_TYPE_RGBA), solidRows(32, {0x20, 0x80, 0xC0, 0x80})),
         64,
         {0x20, 0x80, 0xC0, 0x80},
         0},
        {"RGB PNG 200×200, shrunk 2.5 times",
         rgbPng(200, 200, solidRows(200, {0x20, 0x80, 0xC0})),
         80,
         {0x20, 0x80, 0xC0, 0xFF},
         0},
        {"RGBA PNG 160×160, kept",
         writePng(PngHeader(160, 160, PNG_COLOR_TYPE_RGBA), solidRows(160, {200, 100, 50, 77})),
         160,
         {200, 100, 50, 77},
         0},
        {"gray JPEG 48×48, enlarged",
         writeJpeg(JpegHeader(48, 48, JCS_GRAYSCALE), solidRows(48, {0x60})),
         64,
         {0x60, 0x60, 0x60, 0xFF},
         2},
        {"colour JPEG 640×640, decoded at an eighth",
         rgbJpeg(640, 640, solidRows(640, {0x20, 0x80, 0xC0})),
         80,
         {0x20, 0x80, 0xC0, 0xFF},
         4},
        {"colour JPEG 300×300, shrunk",
         rgbJpeg(300, 300, solidRows(300, {0x20, 0x80, 0xC0})),
         160,
         {0x20, 0x80, 0xC0, 0xFF},
         4},
        {"progressive JPEG 256×256",
         writeJpeg(JpegHeader(256, 256, JCS_RGB, true), solidRows(256, {0x20, 0x80, 0xC0})),
         64,
         {0x20, 0x80, 0xC0, 0xFF},
         4},
        // Adobe's inverted inks: full C and K stored are no cyan and no black.
        {"CMYK JPEG 64×64",
         writeJpeg(JpegHeader(64, 64, JCS_CMYK), solidRows(64, {255, 128, 255, 255})),
         80,
         {255, 128, 255, 0xFF},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Expected<CoverPixels> cover = decode(c.encoded, c.side);
        ASSERT_TRUE(cover.ok()) << cover.error().message;
        // Checked before any pixel is read, because pixelAt indexes with the cover's own side and
        // does no range check.
        ASSERT_EQ(cover->side, c.side);
        ASSERT_EQ(cover->pixels.size(), static_cast<std::size_t>(c.side * c.side));
        int wrong = 0;
        for (int y = 0; y < c.side; ++y) {
            for (int x = 0; x < c.side; ++x) {
                // Every wrong pixel is counted but only the first three are reported, so a wholly
                // wrong square of 160 does not print 25,600 failures. The count compared with 0
                // afterwards gives the total.
                if (!near(pixelAt(cover.value(), x, y), c.colour, c.tolerance) && wrong++ < 3)
                    ADD_FAILURE() << "at " << x << "," << y << ": "
                                  << testing::PrintToString(pixelAt(cover.value(), x, y));
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Red, green, blue and white quarters, each where it was: no row or column
// flipped, no channel swapped, shrunk or enlarged.
TEST(CoverDecode, QuartersLandInTheirQuarters) {
    struct Case {
        const char* what;
        Bytes encoded;
        int side;
        int tolerance;
    };
    const Case cases[] = {
        {"PNG 100×100, shrunk", rgbPng(100, 100, quarterRows(100, 100)), 64, 0},
        {"PNG 16×16, enlarged", rgbPng(16, 16, quarterRows(16, 16)), 160, 0},
        {"interlaced PNG 100×100", writePng(PngHeader(100, 100).interlace(), quarterRows(100, 100)),
         64, 0},
        {"JPEG 400×400, decoded at a quarter", rgbJpeg(400, 400, quarterRows(400, 400)), 80, 8},
        {"JPEG 64×64, enlarged", rgbJpeg(64, 64, quarterRows(64, 64)), 160, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Expected<CoverPixels> cover = decode(c.encoded, c.side);
        ASSERT_TRUE(cover.ok()) << cover.error().message;
        // The middles of the quarters, as far as possible from the borders, where scaling blends
        // neighbouring colours and JPEG spreads them. A side of 64 is probed at 16 and 48, one of
        // 160 at 40 and 120.
        const int near1 = c.side / 4, far1 = c.side * 3 / 4;
        const struct {
            int x, y;
            Rgba colour;
        } quarters[] = {{near1, near1, {255, 0, 0, 255}},
                        {far1, near1, {0, 255, 0, 255}},
                        {near1, far1, {0, 0, 255, 255}},
                        {far1, far1, {255, 255, 255, 255}}};
        for (const auto& q : quarters) {
            const Rgba got = pixelAt(cover.value(), q.x, q.y);
            EXPECT_TRUE(near(got, q.colour, c.tolerance))
                << "at " << q.x << "," << q.y << ": " << testing::PrintToString(got);
        }
    }
}

// A box of the square holds the image, the rest is fully transparent.
TEST(CoverDecode, KeepsTheAspectCentred) {
    struct Case {
        const char* what;
        Bytes encoded;
        int side;
        int x, y, width, height;  // the box the colour fills
        int tolerance;
    };
    const auto png = [](int width, int height) {
        return rgbPng(width, height, solidRows(width, {10, 200, 90}));
    };
    const auto jpeg = [](int width, int height) {
        return rgbJpeg(width, height, solidRows(width, {10, 200, 90}));
    };
    // The longer side fills the square and the shorter is rounded to the nearest pixel, but is at
    // least 1. The offset is half the remainder, rounded down. 3×1 in 64: 64 / 3 = 21.3 gives 21
    // rows, and (64 - 21) / 2 = 21.5 starts them at row 21. 1×3 in 80: 26.7 gives 27 columns from
    // column 26. 4096×3 in 80: 0.06 is raised to 1 row, at (80 - 1) / 2 = 39.
    const Case cases[] = {
        {"PNG 200×100", png(200, 100), 64, 0, 16, 64, 32, 0},
        {"PNG 100×200", png(100, 200), 64, 16, 0, 32, 64, 0},
        {"PNG 3×1, enlarged", png(3, 1), 64, 0, 21, 64, 21, 0},
        {"PNG 1×3, enlarged", png(1, 3), 80, 26, 0, 27, 80, 0},
        {"PNG 4096×3, one row", png(4096, 3), 80, 0, 39, 80, 1, 0},
        {"JPEG 200×100", jpeg(200, 100), 64, 0, 16, 64, 32, 4},
        {"JPEG 1000×250, decoded at an eighth", jpeg(1000, 250), 80, 0, 30, 80, 20, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Expected<CoverPixels> cover = decode(c.encoded, c.side);
        ASSERT_TRUE(cover.ok()) << cover.error().message;
        int wrong = 0;
        for (int y = 0; y < c.side; ++y) {
            for (int x = 0; x < c.side; ++x) {
                const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
                const Rgba got = pixelAt(cover.value(), x, y);
                // The tolerance counts only inside the box. Outside, even a JPEG's pixels must be
                // exactly zero, since that area is never part of the decoded image.
                const bool right =
                    inside ? near(got, {10, 200, 90, 255}, c.tolerance) : got == clear;
                if (!right && wrong++ < 3)
                    ADD_FAILURE() << (inside ? "inside" : "outside") << " at " << x << "," << y
                                  << ": " << testing::PrintToString(got);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Every PNG colour type and depth in 8-bit RGBA, and the filters' sums,
// pixel for pixel. Fully transparent pixels are zero whatever their colour.
TEST(CoverDecode, ExactPixels) {
    const Rgba red{255, 0, 0, 255};
    // `square` is the whole output, including the clear rows around an image that is not square:
    // 2×1 in a side of 2 is one row of image and one clear row below it.
    struct Case {
        const char* what;
        Bytes encoded;
        int side;
        std::vector<Rgba> square;  // row by row
    };
    const std::vector<png_color> fourColours = {
        {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // Shrinking 3 pixels to 2, each covers one and a half: (0 + 90 / 2) / 1.5 = 30 and (90 / 2 +
    // 255) / 1.5 = 200. Enlarging 2 to 4, the centres fall at -0.25, 0.25, 0.75 and 1.25 of the
    // source: the ends take the edge pixel, the others 63.75 and 191.25, so 64 and 191. Halves
    // round up: 127.5 gives 128. Colours are weighted by alpha, so red beside a transparent pixel
    // stays 255 and only its alpha falls; plain means would darken it.
    const Case cases[] = {
        {"palette with tRNS",
         writePng(
             PngHeader(2, 2, PNG_COLOR_TYPE_PALETTE).withPalette(fourColours, Bytes{255, 0, 128}),
             Bytes{0, 1, 2, 3}),
         2,
         {red, clear, {0, 0, 255, 128}, {255, 255, 255, 255}}},
        {"2-bit palette",
         writePng(PngHeader(2, 2, PNG_COLOR_TYPE_PALETTE, 2)
                      .withPalette({{0, 0, 0}, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}}),
                  Bytes{0xD0, 0x20}),  // 3 1 / 0 2
         2,
         {{70, 80, 90, 255}, {10, 20, 30, 255}, {0, 0, 0, 255}, {40, 50, 60, 255}}},
        {"1-bit gray",
         writePng(PngHeader(2, 2, PNG_COLOR_TYPE_GRAY, 1), Bytes{0x80, 0x40}),
         2,
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
        {"8-bit gray with tRNS",
         writePng(
             PngHeader(2, 2, PNG_COLOR_TYPE_GRAY).withTransparent(png_color_16{0, 0, 0, 0, 85}),
             Bytes{0, 85, 170, 255}),
         2,
         {{0, 0, 0, 255}, clear, {170, 170, 170, 255}, {255, 255, 255, 255}}},
        {"16-bit gray",
         writePng(PngHeader(2, 2, PNG_COLOR_TYPE_GRAY, 16), be16({0x0000, 0x4040, 0x8080, 0xFFFF})),
         2,
         {{0, 0, 0, 255}, {64, 64, 64, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}},
        {"gray with alpha",
         writePng(PngHeader(2, 2, PNG_COLOR_TYPE_GRAY_ALPHA),
                  Bytes{100, 255, 100, 0, 200, 128, 50, 1}),
         2,
         {{100, 100, 100, 255}, clear, {200, 200, 200, 128}, {50, 50, 50, 1}}},
        {"16-bit RGB with tRNS",
         writePng(
             PngHeader(2, 2, PNG_COLOR_TYPE_RGB, 16)
                 .withTransparent(png_color_16{0, 0x1111, 0x2222, 0x3333, 0}),
             be16({0xFFFF, 0, 0, 0x1111, 0x2222, 0x3333, 0, 0xFFFF, 0, 0x8080, 0x8080, 0x8080})),
         2,
         {red, clear, {0, 255, 0, 255}, {128, 128, 128, 255}}},
        {"16-bit RGBA",
         writePng(PngHeader(2, 1, PNG_COLOR_TYPE_RGBA, 16),
                  be16({0xFFFF, 0x8080, 0, 0x8080, 0x4040, 0xFFFF, 0x8080, 0xFFFF})),
         2,
         {{255, 128, 0, 128}, {64, 255, 128, 255}, clear, clear}},
        {"interlaced RGB",
         writePng(PngHeader(2, 2).interlace(), Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         2,
         {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}}},
        // Shrinking: means of the area each pixel covers.
        {"four colours to one", rgbPng(2, 2, quarterRows(2, 2)), 1, {{128, 128, 128, 255}}},
        {"3 pixels to 2: thirds of the middle one",
         rgbPng(3, 1, [](int) { return Bytes{0, 0, 0, 90, 90, 90, 255, 255, 255}; }),
         2,
         {{30, 30, 30, 255}, {200, 200, 200, 255}, clear, clear}},
        {"transparent beside red, shrunk: red, half as opaque",
         writePng(PngHeader(2, 1, PNG_COLOR_TYPE_RGBA), Bytes{255, 0, 0, 255, 0, 0, 0, 0}),
         1,
         {{255, 0, 0, 128}}},
        // Enlarging: each pixel between the two nearest its centre.
        {"black and white, enlarged",
         rgbPng(2, 1, [](int) { return Bytes{0, 0, 0, 255, 255, 255}; }),
         4,
         {clear,
          clear,
          clear,
          clear,
          {0, 0, 0, 255},
          {64, 64, 64, 255},
          {191, 191, 191, 255},
          {255, 255, 255, 255},
          {0, 0, 0, 255},
          {64, 64, 64, 255},
          {191, 191, 191, 255},
          {255, 255, 255, 255},
          clear,
          clear,
          clear,
          clear}},
        {"transparent beside red, enlarged",
         writePng(PngHeader(2, 1, PNG_COLOR_TYPE_RGBA), Bytes{255, 0, 0, 255, 0, 0, 0, 0}),
         4,
         {clear,
          clear,
          clear,
          clear,
          red,
          {255, 0, 0, 191},
          {255, 0, 0, 64},
          clear,
          red,
          {255, 0, 0, 191},
          {255, 0, 0, 64},
          clear,
          clear,
          clear,
          clear,
          clear}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Expected<CoverPixels> cover = decode(c.encoded, c.side);
        ASSERT_TRUE(cover.ok()) << cover.error().message;
        std::vector<Rgba> square;
        // Rows outside, columns inside, the order in which the expected squares are written.
        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x) square.push_back(pixelAt(cover.value(), x, y));
        EXPECT_EQ(square, c.square);
    }
}

// One byte a pixel, all black, which compresses to almost nothing. That makes pictures at or just
// past the size limit cheap to keep as test data.
Bytes grayZeros(int width, int height) {
    return writePng(PngHeader(width, height, PNG_COLOR_TYPE_GRAY),
                    [width](int) { return Bytes(width, 0); });
}

TEST(CoverDecode, RefusesWithAReason) {
    const Bytes tinyPng = rgbPng(1, 1, solidRows(1, {1, 2, 3}));
    // A valid PNG with zeros after its end, so its length is the only thing wrong with it.
    // StaysWithinItsBounds decodes the same kind of file one byte shorter, which fixes the limit
    // from both sides.
    Bytes overLimit = tinyPng;
    overLimit.resize(maxCoverBytes + 1);
    const Bytes noisePng = rgbPng(64, 64, noiseRows(64));
    const Bytes png5000 = rgbPng(5000, 10, solidRows(5000, {1, 2, 3}));
    struct Case {
        const char* what;
        Bytes encoded;
        int side;
        std::string message;
    };
    // Each side is limited by itself, not the area: 5000×10 is only 50,000 pixels and is still
    // refused.
    const std::string tooLarge = "the cover is larger than 4096 × 4096 pixels";
    const Case cases[] = {
        {"nothing", {}, 64, "the cover is neither PNG nor JPEG"},
        {"a GIF",
         {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
         64,
         "the cover is neither PNG nor JPEG"},
        {"PNG's signature alone", Bytes(tinyPng.begin(), tinyPng.begin() + 8), 64,
         "the cover's PNG data ends early"},
        {"half a PNG", firstHalf(noisePng), 64, "the cover's PNG data ends early"},
        {"half a JPEG", firstHalf(rgbJpeg(64, 64, noiseRows(64))), 64,
         "the cover's JPEG data ends early"},
        {"half a progressive JPEG",
         firstHalf(writeJpeg(JpegHeader(64, 64, JCS_RGB, true), noiseRows(64))), 64,
         "the cover's JPEG data ends early"},
        {"a PNG whose image data is damaged", withDamagedIdatCrc(noisePng), 64,
         "the cover's PNG data is damaged: IDAT: CRC error"},
        {"PNG 5000×10", png5000, 64, tooLarge},
        {"PNG 10×5000", rgbPng(10, 5000, solidRows(10, {1, 2, 3})), 64, tooLarge},
        {"PNG 4097×4096 of zeros", grayZeros(4097, 4096), 64, tooLarge},
        {"PNG declaring 5000×10 in a valid IHDR, data for 1×1", withDeclaredSize(tinyPng, 5000, 10),
         64, tooLarge},
        {"PNG declaring 0×1", withDeclaredSize(tinyPng, 0, 1), 64, "the cover has no pixels"},
        {"JPEG 5000×8", rgbJpeg(5000, 8, solidRows(5000, {1, 2, 3})), 64, tooLarge},
        {"JPEG of 127 scans",
         writeJpeg(JpegHeader(16, 16, JCS_GRAYSCALE, false, manyScans()), noiseRows(16)), 64,
         "the cover's JPEG has over 100 scans"},
        // 4 components of 2900 × 2900 coefficients, 2 bytes each: 86 MB held
        // until the last scan, refused before any is read.
        {"progressive CMYK JPEG declaring 2900×2900",
         withProgressiveSize(
             writeJpeg(JpegHeader(16, 16, JCS_CMYK, true), solidRows(16, {1, 2, 3, 4})), 2900,
             2900),
         64, "the cover's JPEG needs over 64 MiB to decode"},
        {"one byte over 4 MiB", overLimit, 64, "the cover is over 4 MiB"},
        {"a square of 0", tinyPng, 0, "the cover's square must be 1 to 1024 pixels wide"},
        {"a square of 1025", tinyPng, 1025, "the cover's square must be 1 to 1024 pixels wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Expected<CoverPixels> cover = decode(c.encoded, c.side);
        ASSERT_FALSE(cover.ok());
        // The full text is compared, so a reworded message in the decoder has to be changed here
        // too. For the damaged PNG that includes the part after the colon, which is libpng's own
        // wording.
        EXPECT_EQ(cover.error().message, c.message);
    }
}

// On Linux ru_maxrss is in KiB. It is the highest value the process has ever reached and does not
// fall when memory is freed, so only a difference between two readings says anything about the
// work in between.
long peakResidentKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 4096 × 4096 PNG of zeros is a few KiB: it decodes, row by row, in
// about what one row of it takes. Holding it whole would take 64 MiB as
// RGBA. The largest PNG allowed decodes too, to its last byte.
TEST(CoverDecode, StaysWithinItsBounds) {
    const Bytes bomb = grayZeros(4096, 4096);
    // Guards the test's premise: the input must be tiny next to the 16 MiB of gray pixels it
    // expands to.
    ASSERT_LT(bomb.size(), 64u << 10);
    const Bytes uniformJpeg =
        writeJpeg(JpegHeader(4096, 4096, JCS_GRAYSCALE), solidRows(4096, {0}));
    Bytes largest = rgbPng(1, 1, solidRows(1, {0, 0, 0}));
    largest.resize(maxCoverBytes);  // what follows IEND is never read

    // Read after the inputs are built, so that the memory spent on encoding them is not charged to
    // the decoder.
    const long before = peakResidentKib();
    // The list needs one element type: `bomb` and `uniformJpeg` are const and `largest` is not, so
    // its pointer is cast to match.
    for (const Bytes* encoded : {&bomb, &uniformJpeg, static_cast<const Bytes*>(&largest)}) {
        const Expected<CoverPixels> cover = decode(*encoded, 64);
        ASSERT_TRUE(cover.ok()) << cover.error().message;
        // All three pictures are square, black and opaque, so the first and last pixels of the
        // square must both be filled. The last one also shows that decoding ran to the bottom row.
        EXPECT_EQ(pixelAt(cover.value(), 0, 0), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(pixelAt(cover.value(), 63, 63), (Rgba{0, 0, 0, 255}));
    }
    // 8 << 10 KiB is 8 MiB, for all three decodes together. Even one byte a pixel for a whole 4096
    // × 4096 picture would be 16 MiB.
    EXPECT_LT(peakResidentKib() - before, 8 << 10) << "KiB more at the peak";
}

}  // namespace
}  // namespace vantomel

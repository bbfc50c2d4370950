// libjpeg-turbo, through error and message handlers that longjmp. As on the
// PNG side, each function that calls setjmp keeps nothing with a destructor
// of its own, and nothing with one lies between it and the longjmp: the
// objects that own memory live in decodeJpeg, the frame outside.

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <string>
#include <vector>

#include "cover/cover_builder.h"
#include "cover/cover_decoders.h"
#include "cover/cover_fit.h"

namespace vantomel {

namespace {

// The coefficients of a progressive or multi-scan image are held whole
// until its last scan: 48 MiB for a 4096 × 4096 colour image with the
// usual 4:2:0 sampling. What would need more is refused (libjpeg has no
// backing store here) rather than decoded.
constexpr long maxMemory = 64L << 20;
// Each scan of a progressive image may touch every block of it again;
// encoders write about ten. libjpeg-turbo 2.1 has no limit of its own.
constexpr int maxScans = 100;

enum class Stop { none, damaged, endedEarly, tooManyScans, tooLarge };

// What the handlers share with the code that called libjpeg: plain data.
struct JpegFailure {
    std::jmp_buf jump;
    Stop stop = Stop::none;
    char message[JMSG_LENGTH_MAX] = {};
};

struct JpegState {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    JpegFailure failure;
    bool made;
};

[[noreturn]] void stop(j_common_ptr cinfo, Stop why) {
    auto* failure = static_cast<JpegFailure*>(cinfo->client_data);
    failure->stop = why;
    if (why == Stop::damaged) (*cinfo->err->format_message)(cinfo, failure->message);
    std::longjmp(failure->jump, 1);
}

// libjpeg asks for a backing store when the image's arrays exceed
// maxMemory.
[[noreturn]] void onError(j_common_ptr cinfo) {
    stop(cinfo, cinfo->err->msg_code == JERR_NO_BACKING_STORE ? Stop::tooLarge : Stop::damaged);
}

// libjpeg warns and goes on where data is damaged. At the end of the data
// it makes up an end of image and fills the rest gray: that is an error
// here. The other warnings are damage it recovers from, as viewers do.
void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // traces
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) stop(cinfo, Stop::endedEarly);
    ++cinfo->err->num_warnings;
}

// Called as libjpeg reads, between the scans too.
void onProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > maxScans)
        stop(cinfo, Stop::tooManyScans);
}

bool readHeader(JpegState* state, const std::uint8_t* data, std::size_t size) {
    if (setjmp(state->failure.jump)) return false;
    jpeg_create_decompress(&state->cinfo);
    state->made = true;
    state->cinfo.mem->max_memory_to_use = maxMemory;
    state->cinfo.progress = &state->progress;
    jpeg_mem_src(&state->cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&state->cinfo, TRUE);
    return true;
}

bool start(JpegState* state, unsigned eighths, J_COLOR_SPACE colours) {
    if (setjmp(state->failure.jump)) return false;
    state->cinfo.scale_num = eighths;
    state->cinfo.scale_denom = 8;
    state->cinfo.out_color_space = colours;
    jpeg_start_decompress(&state->cinfo);
    return true;
}

// Adobe's CMYK, which nearly every CMYK JPEG is, stores the inks inverted.
// The conversion is the plain one, without a colour profile.
void cmykToRgba(std::uint8_t* pixels, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, pixels += 4) {
        const auto mix = [&](unsigned ink) {
            const unsigned k = inverted ? pixels[3] : 255 - pixels[3];
            const unsigned c = inverted ? ink : 255 - ink;
            return static_cast<std::uint8_t>((c * k + 127) / 255);
        };
        pixels[0] = mix(pixels[0]);
        pixels[1] = mix(pixels[1]);
        pixels[2] = mix(pixels[2]);
        pixels[3] = 0xFF;
    }
}

bool readRows(JpegState* state, JSAMPROW row, CoverBuilder* builder) {
    if (setjmp(state->failure.jump)) return false;
    jpeg_decompress_struct& cinfo = state->cinfo;
    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    while (cinfo.output_scanline < cinfo.output_height) {
        // A source in memory never suspends: no row read is damage.
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
            state->failure.stop = Stop::endedEarly;
            return false;
        }
        if (cmyk) cmykToRgba(row, cinfo.output_width, cinfo.saw_Adobe_marker != 0);
        builder->addRow(row);
    }
    return true;
}

Error failure(const JpegFailure& failure) {
    switch (failure.stop) {
        case Stop::endedEarly: return Error{"the cover's JPEG data ends early"};
        case Stop::tooManyScans: return Error{"the cover's JPEG has over 100 scans"};
        case Stop::tooLarge: return Error{"the cover's JPEG needs over 64 MiB to decode"};
        case Stop::none:
        case Stop::damaged: break;
    }
    return Error{std::string("the cover's JPEG data is damaged: ") + failure.message};
}

// The fewest eighths (1, 2, 4 or 8) whose image still covers the box, so
// that libjpeg's scaled IDCT does the bulk of the shrinking.
unsigned eighthsFor(JDIMENSION width, JDIMENSION height, CoverBox box) {
    for (unsigned eighths = 1; eighths < 8; eighths *= 2) {
        const auto scaled = [&](JDIMENSION length) { return (length * eighths + 7) / 8; };
        if (scaled(width) >= static_cast<JDIMENSION>(box.width) &&
            scaled(height) >= static_cast<JDIMENSION>(box.height))
            return eighths;
    }
    return 8;
}

// Destroys libjpeg's object however far it was made.
class JpegGuard {
  public:
    explicit JpegGuard(JpegState& state) : state_(state) {}
    ~JpegGuard() {
        if (state_.made) jpeg_destroy_decompress(&state_.cinfo);
    }
    JpegGuard(const JpegGuard&) = delete;
    JpegGuard& operator=(const JpegGuard&) = delete;

  private:
    JpegState& state_;
};

}  // namespace

Expected<CoverPixels> decodeJpeg(std::span<const std::uint8_t> encoded, int side) {
    JpegState state{};
    state.cinfo.err = jpeg_std_error(&state.errors);
    state.errors.error_exit = onError;
    state.errors.emit_message = onMessage;
    state.cinfo.client_data = &state.failure;
    state.progress.progress_monitor = onProgress;
    const JpegGuard guard(state);

    if (!readHeader(&state, encoded.data(), encoded.size())) return failure(state.failure);
    jpeg_decompress_struct& cinfo = state.cinfo;
    const Expected<CoverBox> box = fitCover(cinfo.image_width, cinfo.image_height, side);
    if (!box.ok()) return box.error();
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const unsigned eighths = eighthsFor(cinfo.image_width, cinfo.image_height, box.value());
    if (!start(&state, eighths, cmyk ? JCS_CMYK : JCS_EXT_RGBA)) return failure(state.failure);
    if (cinfo.output_components != 4)
        return Error{"the cover's JPEG data is damaged: not 4 channels after conversion"};

    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    CoverBuilder builder(width, height, box.value(), side);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 4);
    if (!readRows(&state, row.data(), &builder)) return failure(state.failure);
    return std::move(builder).finish();
}

}  // namespace vantomel

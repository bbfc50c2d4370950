#pragma once
// What a decoder hands its rows to: the source, top to bottom, as 8-bit RGBA
// with straight alpha, made into the cover's square. A source larger than
// its box is shrunk as the rows come (BoxScaler); a smaller one is kept
// whole and enlarged at the end.

#include <cstdint>
#include <optional>
#include <vector>

#include "cover/box_scaler.h"
#include "cover/cover_fit.h"
#include "cover/cover_image.h"

namespace vantomel {

class CoverBuilder {
  public:
    // Allocates all it needs: the square, and the sums or the whole source.
    CoverBuilder(int sourceWidth, int sourceHeight, CoverBox box, int side);

    // sourceWidth pixels, 4 bytes each. Allocates nothing and throws
    // nothing: decoders call it between their setjmp and a longjmp.
    void addRow(const std::uint8_t* rgba) noexcept;

    // Once all sourceHeight rows are in.
    CoverPixels finish() &&;

  private:
    int sourceWidth_;
    int sourceHeight_;
    CoverBox box_;
    CoverPixels square_;
    std::optional<BoxScaler> shrink_;
    std::vector<std::uint8_t> whole_;  // the source, when it is enlarged
    int rowsIn_ = 0;
};

}  // namespace vantomel

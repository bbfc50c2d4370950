#pragma once
// Shrinks an image row by row into its box in the cover's square: each
// pixel the mean of the source area it covers, the colours weighted by
// their alpha so that transparent pixels do not darken what borders them.
// It holds sums for two rows of the box, never the image.

#include <cstdint>
#include <vector>

#include "cover/cover_fit.h"
#include "cover/cover_image.h"

namespace vantomel {

class BoxScaler {
  public:
    // No larger than the source either way.
    BoxScaler(int sourceWidth, int sourceHeight, CoverBox box);

    // The next source row, sourceWidth pixels of 8-bit RGBA with straight
    // alpha; the box's rows it completes are written to `square`. It
    // allocates nothing, so that a decoder may call it between its setjmp
    // and a longjmp.
    void addRow(const std::uint8_t* rgba, CoverPixels& square) noexcept;

  private:
    struct Sums {
        std::uint64_t r = 0;  // colours times alpha, times the area they cover
        std::uint64_t g = 0;
        std::uint64_t b = 0;
        std::uint64_t a = 0;

        void add(const Sums& more, std::uint64_t weight) noexcept {
            r += more.r * weight;
            g += more.g * weight;
            b += more.b * weight;
            a += more.a * weight;
        }
    };

    void emitRow(CoverPixels& square) noexcept;

    // A source pixel is `box.width` units wide and a box pixel
    // `sourceWidth` units, so every overlap is a whole number of units;
    // the same holds down the rows.
    std::uint64_t sourceWidth_;
    std::uint64_t sourceHeight_;
    CoverBox box_;
    std::vector<Sums> rowSums_;  // the source row, summed into the box's columns
    std::vector<Sums> pending_;  // the box's row under way
    std::uint64_t sourceRow_ = 0;
    std::uint64_t boxRow_ = 0;
};

}  // namespace vantomel

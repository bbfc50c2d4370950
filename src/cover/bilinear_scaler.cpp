/*
 * Works out once, for the box's columns and rows separately, which two source lines feed each and
 * in what proportion, then crosses the two lists to get a pixel's four weights. Colours are summed
 * multiplied by alpha and divided by the summed alpha at the end. Nothing outside the box is
 * written.
 */
#include "cover/bilinear_scaler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cover/rgba.h"

namespace vantomel {

namespace {

// Where a box pixel's centre falls between two source pixels of a line.
struct Tap {
    int first = 0;
    int second = 0;
    double towardSecond = 0;
};

// Positions are measured between pixel centres, hence the two halves. Enlarging 2 pixels to 4
// gives -0.25, 0.25, 0.75 and 1.25; the clamp makes the outer ones 0 and 1, so the edges repeat
// the border pixel while the inner two blend 3:1 and 1:3.
std::vector<Tap> taps(int sourceLength, int boxLength) {
    std::vector<Tap> result(boxLength);
    for (int i = 0; i < boxLength; ++i) {
        const double at = std::clamp((i + 0.5) * sourceLength / boxLength - 0.5, 0.0,
                                     static_cast<double>(sourceLength - 1));
        const int first = static_cast<int>(at);
        result[i] = {first, std::min(first + 1, sourceLength - 1), at - first};
    }
    return result;
}

std::uint8_t toByte(double value) {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(value), 0, 255));
}

}  // namespace

void enlargeInto(std::span<const std::uint8_t> rgba, int width, int height, CoverBox box,
                 CoverPixels& square) {
    const std::vector<Tap> across = taps(width, box.width);
    const std::vector<Tap> down = taps(height, box.height);
    for (int y = 0; y < box.height; ++y) {
        const Tap& row = down[y];
        std::uint32_t* out =
            square.pixels.data() + static_cast<std::size_t>(box.y + y) * square.side + box.x;
        for (const Tap& column : across) {
            double r = 0, g = 0, b = 0, a = 0;
            const auto add = [&](int sourceX, int sourceY, double weight) {
                const std::uint8_t* pixel =
                    &rgba[(static_cast<std::size_t>(sourceY) * width + sourceX) * 4];
                const double weighted = weight * pixel[3];
                r += weighted * pixel[0];
                g += weighted * pixel[1];
                b += weighted * pixel[2];
                a += weighted;
            };
            add(column.first, row.first, (1 - column.towardSecond) * (1 - row.towardSecond));
            add(column.second, row.first, column.towardSecond * (1 - row.towardSecond));
            add(column.first, row.second, (1 - column.towardSecond) * row.towardSecond);
            add(column.second, row.second, column.towardSecond * row.towardSecond);
            // A nonzero byte means `a` is at least 0.5, so the divisions below never meet a zero.
            // Opaque red blended evenly with a transparent pixel gives alpha 128 and red still
            // 255.
            const std::uint8_t alpha = toByte(a);
            // Fully transparent is zero, whatever colour it had.
            *out++ = alpha == 0 ? 0 : packRgba(toByte(r / a), toByte(g / a), toByte(b / a), alpha);
        }
    }
}

}  // namespace vantomel

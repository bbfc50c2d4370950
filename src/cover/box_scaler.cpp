/*
 * Area averaging in whole numbers, done across and then down. addRow folds a source row into the
 * box's columns, adds that line to the pending box row by its vertical overlap, and calls emitRow
 * when the row is full. Whatever the source row has left over then opens the next box row, so rows
 * must come in order from the top.
 */
#include "cover/box_scaler.h"

#include <algorithm>

#include "cover/rgba.h"

namespace vantomel {

BoxScaler::BoxScaler(int sourceWidth, int sourceHeight, CoverBox box)
    : sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight),
      box_(box),
      rowSums_(box.width),
      pending_(box.width) {}

void BoxScaler::addRow(const std::uint8_t* rgba, CoverPixels& square) noexcept {
    // Once the last box row is out, further rows are ignored; they would be written below the box.
    if (boxRow_ >= static_cast<std::uint64_t>(box_.height)) return;
    // Across: a source pixel spans at most two of the box's columns.
    const auto boxWidth = static_cast<std::uint64_t>(box_.width);
    std::fill(rowSums_.begin(), rowSums_.end(), Sums{});
    std::uint64_t column = 0;
    for (std::uint64_t x = 0; x < sourceWidth_; ++x, rgba += 4) {
        const std::uint64_t a = rgba[3];
        const Sums pixel{rgba[0] * a, rgba[1] * a, rgba[2] * a, a};
        const std::uint64_t start = x * boxWidth;
        const std::uint64_t end = start + boxWidth;
        // Shrinking 3 pixels to 2, a source pixel is 2 units wide and a column 3: the middle pixel
        // covers units 2 to 4 and gives one unit to either column.
        const std::uint64_t columnEnd = (column + 1) * sourceWidth_;
        rowSums_[column].add(pixel, std::min(end, columnEnd) - start);
        if (end < columnEnd) continue;
        ++column;
        if (end > columnEnd) rowSums_[column].add(pixel, end - columnEnd);
    }
    // Down: a source row spans at most two of the box's rows.
    const auto boxHeight = static_cast<std::uint64_t>(box_.height);
    const std::uint64_t start = sourceRow_ * boxHeight;
    const std::uint64_t end = start + boxHeight;
    const std::uint64_t rowEnd = (boxRow_ + 1) * sourceHeight_;
    ++sourceRow_;
    for (std::size_t i = 0; i < pending_.size(); ++i)
        pending_[i].add(rowSums_[i], std::min(end, rowEnd) - start);
    if (end < rowEnd) return;
    emitRow(square);
    // The last source row ends exactly here, as the last pixel does across, so no sum past the box
    // is touched.
    if (end == rowEnd) return;
    for (std::size_t i = 0; i < pending_.size(); ++i) pending_[i].add(rowSums_[i], end - rowEnd);
}

void BoxScaler::emitRow(CoverPixels& square) noexcept {
    // At 4096 × 4096 a sum reaches about 1.1e12, far within 64 bits.
    const std::uint64_t area = sourceWidth_ * sourceHeight_;  // of a box pixel, in units
    std::uint32_t* out =
        square.pixels.data() + (static_cast<std::size_t>(box_.y) + boxRow_) * square.side + box_.x;
    for (Sums& sums : pending_) {
        const auto alpha = static_cast<std::uint8_t>((sums.a + area / 2) / area);
        if (alpha == 0) {
            *out++ = 0;  // fully transparent is zero, whatever colour it had
        } else {
            // Divides by the summed alpha, not the area, which takes the weighting out again; a
            // nonzero alpha byte guarantees it is not zero.
            const auto colour = [&sums](std::uint64_t sum) {
                return static_cast<std::uint8_t>(
                    std::min<std::uint64_t>(255, (sum + sums.a / 2) / sums.a));
            };
            *out++ = packRgba(colour(sums.r), colour(sums.g), colour(sums.b), alpha);
        }
        sums = Sums{};
    }
    ++boxRow_;
}

}  // namespace vantomel

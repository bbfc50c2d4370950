/*
 * Chooses between two ways of filling one square when constructed: shrinking writes finished rows
 * during addRow, while enlarging only stores them and does its work in finish.
 */
#include "cover/cover_builder.h"

#include <algorithm>
#include <utility>

#include "cover/bilinear_scaler.h"

namespace vantomel {

CoverBuilder::CoverBuilder(int sourceWidth, int sourceHeight, CoverBox box, int side)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), box_(box) {
    square_.side = side;
    // Zero is transparent, which leaves the margins around the box clear.
    square_.pixels.assign(static_cast<std::size_t>(side) * side, 0);
    // An equal size takes this path too, with every source pixel filling exactly one box pixel.
    if (box.width <= sourceWidth && box.height <= sourceHeight)
        shrink_.emplace(sourceWidth, sourceHeight, box);
    else
        whole_.resize(static_cast<std::size_t>(sourceWidth) * sourceHeight * 4);
}

void CoverBuilder::addRow(const std::uint8_t* rgba) noexcept {
    // Surplus rows are dropped, so the copy below stays inside `whole_`.
    if (rowsIn_ >= sourceHeight_) return;
    if (shrink_) {
        shrink_->addRow(rgba, square_);
    } else {
        const std::size_t rowBytes = static_cast<std::size_t>(sourceWidth_) * 4;
        std::copy_n(rgba, rowBytes,
                    whole_.begin() + static_cast<std::ptrdiff_t>(rowsIn_ * rowBytes));
    }
    ++rowsIn_;
}

CoverPixels CoverBuilder::finish() && {
    if (!shrink_) enlargeInto(whole_, sourceWidth_, sourceHeight_, box_, square_);
    return std::move(square_);
}

}  // namespace vantomel

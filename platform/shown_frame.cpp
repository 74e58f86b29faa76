/*
 * Keeps a tightly packed copy of a frame's palette indices with its palette and page, so that a
 * host can tell whether a new frame differs. Resize sets the dimensions and must come before Keep,
 * which copies without checking the size. Holds answers false until something has been kept, and
 * View lends out pointers into the copy.
 */
#include "platform/shown_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace host {

bool ShownFrame::Resize(int width, int height) {
    if (width == width_ && height == height_) return false;
    width_ = width;
    height_ = height;
    indices_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    held_ = false;
    return true;
}

bool ShownFrame::Holds(const Frame& frame) const {
    // The size has to agree before the rows are compared, as the loops below read by the copy's
    // own width and height.
    if (!held_ || frame.page != page_ || frame.width != width_ || frame.height != height_)
        return false;
    for (int i = 0; i < 16; ++i)
        if (frame.palette[i].r != palette_[i].r || frame.palette[i].g != palette_[i].g ||
            frame.palette[i].b != palette_[i].b)
            return false;
    // Row by row, because the frame's pitch may differ from its width; padding is not compared.
    for (int y = 0; y < height_; ++y)
        if (std::memcmp(&indices_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)],
                        frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch,
                        static_cast<std::size_t>(width_)) != 0)
            return false;
    return true;
}

void ShownFrame::Keep(const Frame& frame) {
    for (int y = 0; y < height_; ++y)
        std::memcpy(&indices_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)],
                    frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch,
                    static_cast<std::size_t>(width_));
    std::copy(frame.palette, frame.palette + 16, palette_);
    page_ = frame.page;
    held_ = true;
}

Frame ShownFrame::View() const {
    Frame f;
    f.pixels = indices_.data();
    f.width = width_;
    f.height = height_;
    // The copy has no padding, so its pitch is its width.
    f.pitch = width_;
    f.page = page_;
    f.palette = palette_;
    return f;
}

}  // namespace host

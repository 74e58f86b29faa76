// The picture a window host shows: a copy of the last frame it presented, so that a
// frame that has not changed (the input pump presents before every wait) is not
// converted and drawn again. Used by the SDL window and the browser page.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host.h"

namespace host {

class ShownFrame {
  public:
    // A new size empties the copy (nothing is shown then); gives whether it changed.
    bool Resize(int width, int height);
    // Nothing is shown any more: the next frame is taken whatever it holds.
    void Forget() { held_ = false; }
    // Whether this frame is the one shown: same page, palette and pixels.
    bool Holds(const Frame& frame) const;
    // Takes the frame's pixels, palette and page; the frame has the copy's size.
    void Keep(const Frame& frame);
    // The copy as a frame (valid until the next Resize or Keep).
    Frame View() const;

    bool Held() const { return held_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Page() const { return page_; }
    std::size_t PixelCount() const { return indices_.size(); }

  private:
    std::vector<std::uint8_t> indices_;
    Rgb palette_[16] = {};
    int width_ = 0, height_ = 0, page_ = 0;
    bool held_ = false;
};

// The mouse cursor a host composes over the picture: the last image, visibility and page
// the platform layer gave it.
struct ShownCursor {
    void Set(const CursorImage* given, bool shown, int onPage) {
        has = given != nullptr;
        if (given) image = *given;
        visible = shown;
        page = onPage;
    }
    // Whether it is to be drawn over the picture of that page.
    bool ShowsOn(int shownPage) const { return has && visible && page == shownPage; }

    CursorImage image;
    bool has = false, visible = false;
    int page = 0;
};

}  // namespace host

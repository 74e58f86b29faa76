// The SDL window host.
#include "platform/host_sdl.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/picture_scale.h"
#include "platform/program_icon.h"
#include "platform/shown_frame.h"

namespace host {
namespace {

// Shows the program's page in an SDL window, turns SDL events into the host's own Event values and
// plays a square-wave tone. CreateSdlHost picks a video driver and starts SDL, and OpenScreen then
// makes the window. Present converts a new page to colours, and Render lays the cursor over it,
// scales it and puts it into the window's surface. NextEvent translates the queue and draws
// postponed changes once that queue is empty, so a cursor move shows only when input is polled or
// a page is presented. The tone's pitch is shared with SDL's audio thread through an atomic.
KeyId KeyFromScancode(SDL_Scancode sc, bool numLock) {
    // The offset carries over only while KeyId keeps its letters consecutive and in the same order
    // as SDL: scancode C lies 2 past A and becomes KeyId::A + 2. The digit and function key ranges
    // below depend on the same rule.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<KeyId>(static_cast<int>(KeyId::A) + (sc - SDL_SCANCODE_A));
    // SDL places the scancode of 0 after that of 9, so 0 is outside this range and has its own
    // case in the switch.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<KeyId>(static_cast<int>(KeyId::Digit1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<KeyId>(static_cast<int>(KeyId::F1) + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_0:
            return KeyId::Digit0;
        case SDL_SCANCODE_MINUS:
            return KeyId::Minus;
        case SDL_SCANCODE_EQUALS:
            return KeyId::Equals;
        case SDL_SCANCODE_LEFTBRACKET:
            return KeyId::LeftBracket;
        case SDL_SCANCODE_RIGHTBRACKET:
            return KeyId::RightBracket;
        case SDL_SCANCODE_SEMICOLON:
            return KeyId::Semicolon;
        case SDL_SCANCODE_APOSTROPHE:
            return KeyId::Apostrophe;
        case SDL_SCANCODE_GRAVE:
            return KeyId::Grave;
        case SDL_SCANCODE_BACKSLASH:
            return KeyId::Backslash;
        case SDL_SCANCODE_COMMA:
            return KeyId::Comma;
        case SDL_SCANCODE_PERIOD:
            return KeyId::Period;
        case SDL_SCANCODE_SLASH:
            return KeyId::Slash;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return KeyId::Enter;
        case SDL_SCANCODE_ESCAPE:
            return KeyId::Esc;
        case SDL_SCANCODE_TAB:
            return KeyId::Tab;
        case SDL_SCANCODE_SPACE:
            return KeyId::Space;
        case SDL_SCANCODE_BACKSPACE:
            return KeyId::Backspace;
        case SDL_SCANCODE_UP:
            return KeyId::Up;
        case SDL_SCANCODE_DOWN:
            return KeyId::Down;
        case SDL_SCANCODE_LEFT:
            return KeyId::Left;
        case SDL_SCANCODE_RIGHT:
            return KeyId::Right;
        case SDL_SCANCODE_HOME:
            return KeyId::Home;
        case SDL_SCANCODE_END:
            return KeyId::End;
        case SDL_SCANCODE_PAGEUP:
            return KeyId::PgUp;
        case SDL_SCANCODE_PAGEDOWN:
            return KeyId::PgDn;
        case SDL_SCANCODE_INSERT:
            return KeyId::Ins;
        case SDL_SCANCODE_DELETE:
            return KeyId::Del;
        case SDL_SCANCODE_PAUSE:
            return KeyId::Pause;
        case SDL_SCANCODE_CAPSLOCK:
            return KeyId::CapsLock;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return KeyId::NumLock;
        case SDL_SCANCODE_SCROLLLOCK:
            return KeyId::ScrollLock;
        default:
            break;
    }
    if (numLock) return KeyId::None;  // keypad digits then type text
    switch (sc) {
        case SDL_SCANCODE_KP_7:
            return KeyId::Home;
        case SDL_SCANCODE_KP_8:
            return KeyId::Up;
        case SDL_SCANCODE_KP_9:
            return KeyId::PgUp;
        case SDL_SCANCODE_KP_4:
            return KeyId::Left;
        case SDL_SCANCODE_KP_5:
            return KeyId::KpCenter;
        case SDL_SCANCODE_KP_6:
            return KeyId::Right;
        case SDL_SCANCODE_KP_1:
            return KeyId::End;
        case SDL_SCANCODE_KP_2:
            return KeyId::Down;
        case SDL_SCANCODE_KP_3:
            return KeyId::PgDn;
        case SDL_SCANCODE_KP_0:
            return KeyId::Ins;
        case SDL_SCANCODE_KP_PERIOD:
            return KeyId::Del;
        default:
            return KeyId::None;
    }
}

// Whether a plain press of this key types text that arrives as SDL_TEXTINPUT.
bool TypesText(const SDL_Keysym& k, bool numLock) {
    // Symbols below 32 are control keys such as Enter (13) and Esc (27), and 127 is Delete. The
    // mask bit marks keys without a character of their own, such as arrows and function keys.
    // Keypad digits carry that bit too, so the switch below accepts them by scancode when Num Lock
    // is on.
    if (k.sym >= 32 && k.sym != 127 && !(k.sym & SDLK_SCANCODE_MASK)) return true;
    if (!numLock) return false;
    switch (k.scancode) {
        case SDL_SCANCODE_KP_0:
        case SDL_SCANCODE_KP_1:
        case SDL_SCANCODE_KP_2:
        case SDL_SCANCODE_KP_3:
        case SDL_SCANCODE_KP_4:
        case SDL_SCANCODE_KP_5:
        case SDL_SCANCODE_KP_6:
        case SDL_SCANCODE_KP_7:
        case SDL_SCANCODE_KP_8:
        case SDL_SCANCODE_KP_9:
        case SDL_SCANCODE_KP_PERIOD:
            return true;
        default:
            return false;
    }
}

// The character of a text key from its symbol, with Shift and Caps Lock applied
// to letters (Latin and Cyrillic).
char32_t FallbackChar(const SDL_Keysym& k) {
    if (k.sym & SDLK_SCANCODE_MASK) return 0;
    auto ch = static_cast<char32_t>(k.sym);
    // The two conditions cancel each other: Shift alone or Caps Lock alone gives a capital, both
    // together give a small letter.
    const bool upper = ((k.mod & KMOD_SHIFT) != 0) != ((k.mod & KMOD_CAPS) != 0);
    if (!upper) return ch;
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 'A';
    // The main Cyrillic letters have their capitals 0x20 lower: 0x436 becomes 0x416.
    if (ch >= 0x430 && ch <= 0x44F) return ch - 0x20;
    // The additional Cyrillic letters have their capitals 0x50 lower: 0x451 becomes 0x401.
    if (ch >= 0x450 && ch <= 0x45F) return ch - 0x50;
    return ch;
}

bool IsKeypadOperator(SDL_Scancode sc) {
    return sc == SDL_SCANCODE_KP_DIVIDE || sc == SDL_SCANCODE_KP_MULTIPLY ||
           sc == SDL_SCANCODE_KP_MINUS || sc == SDL_SCANCODE_KP_PLUS;
}

// While SDL looks for a sound device, the sound libraries it tries report every
// one that is missing on standard error. A machine without sound simply gives no
// sound here, so what they write meanwhile is dropped.
class QuietStandardError {
  public:
    // Text already buffered is flushed first so that it still reaches the real standard error. The
    // redirection happens only when both descriptors were obtained; otherwise standard error stays
    // as it was.
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    // The flush comes before the descriptor is put back, so text buffered in the meantime goes to
    // /dev/null as well. A negative saved_ means nothing was redirected and nothing has to be
    // restored.
    ~QuietStandardError() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    // The object owns the saved descriptor; a copy would restore and close it a second time.
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_ = -1;
};

// The lead byte tells how many continuation bytes follow, and each of those adds six bits. For D0
// 96 the lead gives 0x10, and (0x10 << 6) | 0x16 is 0x416. A byte that cannot start a character is
// skipped.
std::vector<char32_t> DecodeUtf8(const char* s) {
    std::vector<char32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        unsigned c = *p;
        int n = c < 0x80             ? 0
                : (c & 0xE0) == 0xC0 ? 1
                : (c & 0xF0) == 0xE0 ? 2
                : (c & 0xF8) == 0xF0 ? 3
                                     : -1;
        if (n < 0) {
            ++p;
            continue;
        }
        char32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        ++p;
        // The terminating zero is not a continuation byte, so a sequence cut short at the end of
        // the string stops the loop there instead of reading past it.
        for (int i = 0; i < n && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
        out.push_back(cp);
    }
    return out;
}

constexpr const char* kWindowTitle = "optigrad — Градиентный метод";

class SdlHost : public Host {
  public:
    SdlHost(bool mouse, ScaleMode mode) : mouse_(mouse), mode_(mode), start_(SDL_GetTicks64()) {}
    // Finish may already have run through FinishHost; quit_ and the cleared handles let it run
    // again here without a second SDL_Quit.
    ~SdlHost() override { Finish(); }

    const char* Name() const override { return "window"; }

    // The window is made on the first call only; later calls just fit the buffers to a new page
    // size. The window's first size follows from the page width alone, at 4:3: a 640x350 page
    // opens a window of 1280x960.
    bool OpenScreen(int width, int height, std::string& error) override {
        if (!window_) {
            const int w = 2 * width, h = w * 3 / 4;
            // No renderer: the picture is scaled here and put into the window's own
            // surface, so that no GL driver (and its pool of threads) is loaded.
            window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       w, h, SDL_WINDOW_RESIZABLE);
            if (!window_) return Fail(error);
            SetIcon();
            // The system pointer is hidden because Compose draws the program's own cursor into the
            // picture.
            SDL_ShowCursor(SDL_DISABLE);
            // Typed characters arrive as SDL_TEXTINPUT only while text input is on; TranslateText
            // depends on it.
            SDL_StartTextInput();
            surface_ = nullptr;
        }
        // Both buffers need one entry for each page pixel, since Compose addresses them as y *
        // width + x.
        if (shown_.Resize(width, height)) {
            rgb_.assign(shown_.PixelCount(), 0);
            composed_.assign(shown_.PixelCount(), 0);
        }
        return true;
    }

    // The surface belongs to the window and goes with it, so its pointer is only cleared, not
    // freed. Forgetting the held frame keeps Render from drawing until another page is presented.
    void CloseScreen() override {
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        surface_ = nullptr;
        shown_.Resize(0, 0);
        shown_.Forget();
    }

    void Present(const Frame& frame) override {
        if (!window_) return;
        // A page of another size must resize the buffers before ConvertFrame writes into them. The
        // window exists at this point, so OpenScreen does not create another.
        if (frame.width != shown_.Width() || frame.height != shown_.Height()) {
            std::string ignored;
            if (!OpenScreen(frame.width, frame.height, ignored)) return;
        }
        if (shown_.Holds(frame)) {
            if (needRender_) Render();  // only the cursor may have changed
            return;
        }
        // The order matters: ConvertFrame reads the page back through shown_, so the frame has to
        // be kept there first.
        shown_.Keep(frame);
        ConvertFrame(shown_.View(), rgb_.data(), shown_.Width());
        needFull_ = true;
        Render();
    }

    // Characters left from an earlier text event go out before SDL is asked for more. The deadline
    // is fixed once, so events that translate to nothing do not lengthen the wait, and a negative
    // timeout counts as zero.
    bool NextEvent(Event& ev, int timeoutMs, bool) override {
        if (!pending_.empty()) return TakePending(ev);
        const std::uint64_t until =
            SDL_GetTicks64() + static_cast<std::uint64_t>(std::max(timeoutMs, 0));
        for (;;) {
            SDL_Event e;
            bool got = SDL_PollEvent(&e) != 0;
            if (!got) {
                // Drawing waits until no event is ready, so a burst of mouse moves costs one
                // Render and not one for each move. The clock is read afterwards, so the time
                // spent drawing counts against the timeout.
                if (needRender_) Render();
                const std::uint64_t now = SDL_GetTicks64();
                if (now >= until) return false;
                got = SDL_WaitEventTimeout(&e, static_cast<int>(until - now)) != 0;
                if (!got) return false;
            }
            if (Translate(e, ev)) return true;
            // One text event may have queued several characters: the first is returned now and the
            // others by the following calls.
            if (!pending_.empty()) return TakePending(ev);
        }
    }

    std::uint64_t ClockMs() override { return SDL_GetTicks64() - start_; }

    unsigned LockKeys() override {
        const SDL_Keymod m = SDL_GetModState();
        unsigned locks = 0;
        if (m & KMOD_CAPS) locks |= kLockCaps;
        if (m & KMOD_NUM) locks |= kLockNum;
        if (m & KMOD_SCROLL) locks |= kLockScroll;
        return locks;
    }

    // The sound device is opened by the first tone, so a program that never sounds one never
    // starts audio. The clamp turns a pitch of 0 into 20 Hz; silence comes from ToneOff alone.
    void ToneOn(int hz) override {
        if (!OpenAudio()) return;
        hz_.store(std::clamp(hz, 20, 20000));
    }

    void ToneOff() override { hz_.store(0); }

    bool PointerPresent() const override { return mouse_; }

    void PointerPosition(int& x, int& y) const override {
        x = px_;
        y = py_;
    }

    void WarpPointer(int x, int y) override {
        // The inner max keeps the upper bound from falling below the lower one when the page is
        // empty, a case in which std::clamp is undefined.
        px_ = std::clamp(x, 0, std::max(shown_.Width() - 1, 0));
        py_ = std::clamp(y, 0, std::max(shown_.Height() - 1, 0));
        // The system pointer is the user's: it is moved only while it is over this
        // window and the window has the input focus; otherwise only the composed
        // cursor moves.
        if (window_ && SDL_GetMouseFocus() == window_ &&
            (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS)) {
            int ox = 0, oy = 0;
            // The page position becomes window pixels first and then, divided by the scale, the
            // window coordinates SDL expects: pixel 300 at scale 2 is coordinate 150.
            SourceToOutput(Geometry(), shown_.Width(), shown_.Height(), px_, py_, ox, oy);
            float sx = 1, sy = 1;
            WindowScale(sx, sy);
            SDL_WarpMouseInWindow(window_, static_cast<int>(ox / sx), static_cast<int>(oy / sy));
            // SDL reports the warp as a motion event. Translate drops the next motion, because
            // mapping that position back through the rounding could shift px_ and py_ and would
            // look like a move by the user.
            ignoreMotion_ = true;
        }
        needRender_ = true;
    }

    // Nothing is drawn here; the next Render compares the new cursor's place with the shown one
    // and repaints both.
    void SetCursor(const CursorImage* image, bool visible, int page) override {
        cursor_.Set(image, visible, page);
        needRender_ = true;
    }

    // The audio device is closed first because its callback works on this object, and the window
    // goes before SDL itself is shut down.
    void Finish() override {
        if (audio_) SDL_CloseAudioDevice(audio_);
        audio_ = 0;
        CloseScreen();
        if (!quit_) SDL_Quit();
        quit_ = true;
    }

  private:
    static bool Fail(std::string& error) {
        error = SDL_GetError();
        return false;
    }

    // Window pixels per window coordinate (above 1 on a high-density screen).
    void WindowScale(float& sx, float& sy) const {
        // The starting values of 1 and the max below keep the divisor above zero. A window of 1280
        // coordinates backed by 2560 pixels gives a scale of 2.
        int ww = 1, wh = 1, pw = 1, ph = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GetWindowSizeInPixels(window_, &pw, &ph);
        sx = static_cast<float>(pw) / static_cast<float>(std::max(ww, 1));
        sy = static_cast<float>(ph) / static_cast<float>(std::max(wh, 1));
    }

    // Where the picture lies in the window, in window pixels.
    PictureGeometry Geometry() const {
        int pw = 1, ph = 1;
        if (window_) SDL_GetWindowSizeInPixels(window_, &pw, &ph);
        return FitPicture(shown_.Width(), shown_.Height(), pw, ph, mode_);
    }

    // The way back from WarpPointer: window coordinates are multiplied up to window pixels and
    // then mapped to page pixels in px_ and py_. The window must exist, which Translate checks
    // before calling.
    void MapPointer(int wx, int wy) {
        float sx = 1, sy = 1;
        WindowScale(sx, sy);
        OutputToSource(Geometry(), shown_.Width(), shown_.Height(), static_cast<int>(wx * sx),
                       static_cast<int>(wy * sy), px_, py_);
    }

    void SetIcon() {
        constexpr int kIconSize = 48;
        // The SDL surface uses this vector's memory without copying it, so the vector has to
        // outlive the surface. SDL keeps its own copy of the icon, which is why the surface can be
        // freed right after it is set.
        std::vector<std::uint32_t> icon = ProgramIcon(kIconSize);
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            icon.data(), kIconSize, kIconSize, 32, kIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return;
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
    }

    // The source rectangle the cursor covers at the pointer (empty when hidden).
    OutRect CursorRect() const {
        OutRect r;
        if (!mouse_ || !cursor_.ShowsOn(shown_.Page())) return r;
        // The hot spot, not the corner, lies on the pointer: at px_ 100 with hotX 3 the rectangle
        // starts at 97. Near the page's edge it can reach outside, and Compose clips it.
        r.x = px_ - cursor_.image.hotX;
        r.y = py_ - cursor_.image.hotY;
        r.w = r.h = 16;
        return r;
    }

    // An empty rectangle is passed over, since its corner would otherwise stretch the result. For
    // 16x16 squares at (10, 5) and (20, 10) the result is at (10, 5), 26 wide and 21 high.
    static OutRect Union(const OutRect& a, const OutRect& b) {
        if (a.w <= 0 || a.h <= 0) return b;
        if (b.w <= 0 || b.h <= 0) return a;
        OutRect u;
        u.x = std::min(a.x, b.x);
        u.y = std::min(a.y, b.y);
        u.w = std::max(a.x + a.w, b.x + b.w) - u.x;
        u.h = std::max(a.y + a.h, b.y + b.h) - u.y;
        return u;
    }

    // The page with the cursor over it, for the source rectangle `r` (clipped).
    void Compose(const OutRect& r) {
        // Clipping both ends keeps the copy inside the page: a rectangle from -3 with width 16
        // becomes columns 0 to 12, with x2 = 13 left out.
        const int x1 = std::clamp(r.x, 0, shown_.Width()),
                  x2 = std::clamp(r.x + r.w, 0, shown_.Width());
        const int y1 = std::clamp(r.y, 0, shown_.Height()),
                  y2 = std::clamp(r.y + r.h, 0, shown_.Height());
        for (int y = y1; y < y2; ++y)
            std::memcpy(&composed_[static_cast<std::size_t>(y * shown_.Width() + x1)],
                        &rgb_[static_cast<std::size_t>(y * shown_.Width() + x1)],
                        static_cast<std::size_t>(x2 - x1) * 4);
        // The copy above has already wiped the old cursor from this area, so the new one is drawn
        // over clean page pixels.
        if (CursorRect().w > 0)
            ComposeCursor(shown_.View(), cursor_.image, px_, py_, composed_.data(), shown_.Width());
    }

    // Shows what changed: the whole picture after a new frame or a new window size,
    // else only where the cursor was and is.
    void Render() {
        needRender_ = false;
        if (!window_ || !shown_.Held()) return;
        // SDL makes the old surface invalid when the window's size changes, so Translate clears
        // the pointer and a new surface is fetched here. The new surface does not hold the picture
        // yet, hence the full redraw.
        if (!surface_) {
            surface_ = SDL_GetWindowSurface(window_);
            needFull_ = true;
            if (!surface_) return;
        }
        const OutRect cursor = CursorRect();
        OutRect source{0, 0, shown_.Width(), shown_.Height()};
        if (!needFull_) {
            // The old place must be repainted to erase the cursor and the new place to show it, so
            // both are covered by one rectangle. When the cursor was hidden and still is, there is
            // nothing to draw.
            source = Union(shownCursor_, cursor);
            if (source.w <= 0 || source.h <= 0) return;
        }
        needFull_ = false;
        shownCursor_ = cursor;
        Compose(source);
        const PictureGeometry g = Geometry();
        const int outW = surface_->w, outH = surface_->h;
        // When the surface has the picture's own layout, 32 bits with red in bits 16 to 23, the
        // scaler writes straight into it. Any other format goes through scaled_ and is converted
        // below.
        const bool direct = surface_->format->BytesPerPixel == 4 &&
                            surface_->format->Rmask == 0xFF0000 &&
                            surface_->format->Gmask == 0xFF00 && surface_->format->Bmask == 0xFF;
        if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
        std::uint32_t* out = nullptr;
        int outPitch = outW;
        if (direct) {
            out = static_cast<std::uint32_t*>(surface_->pixels);
            // SDL gives the pitch in bytes, while the scaler counts in 32-bit pixels.
            outPitch = surface_->pitch / 4;
        } else {
            scaled_.resize(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH));
            out = scaled_.data();
        }
        const OutRect done = ScalePicture(composed_.data(), shown_.Width(), shown_.Height(),
                                          shown_.Width(), out, outW, outH, outPitch, g, source.x,
                                          source.y, source.x + source.w, source.y + source.h);
        // For the whole page the entire surface is sent, including the bars beside the picture;
        // otherwise only the rectangle the scaler reports.
        const bool whole = source.w == shown_.Width() && source.h == shown_.Height();
        SDL_Rect rect =
            whole ? SDL_Rect{0, 0, outW, outH} : SDL_Rect{done.x, done.y, done.w, done.h};
        if (!direct && rect.w > 0 && rect.h > 0) {
            // Rows are stepped in bytes by the pitch and columns by the pixel size: at (10, 2)
            // with a pitch of 2560 and 2 bytes a pixel the offset is 2 * 2560 + 10 * 2 = 5140.
            auto* dst = static_cast<std::uint8_t*>(surface_->pixels) +
                        static_cast<std::ptrdiff_t>(rect.y) * surface_->pitch +
                        rect.x * surface_->format->BytesPerPixel;
            SDL_ConvertPixels(rect.w, rect.h, SDL_PIXELFORMAT_RGB888,
                              &scaled_[static_cast<std::size_t>(rect.y * outW + rect.x)], outW * 4,
                              surface_->format->format, dst, surface_->pitch);
        }
        // The surface has to be unlocked before SDL copies it to the window.
        if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
        if (rect.w > 0 && rect.h > 0) SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
    }

    // The caller must have checked that pending_ is not empty. The constant true lets NextEvent
    // return the call directly.
    bool TakePending(Event& ev) {
        ev = pending_.front();
        pending_.pop_front();
        return true;
    }

    static unsigned Mods(Uint16 m) {
        unsigned mods = 0;
        if (m & KMOD_SHIFT) mods |= kModShift;
        if (m & KMOD_CTRL) mods |= kModCtrl;
        if (m & KMOD_LALT) mods |= kModAlt;
        // With KMOD_MODE set the right Alt key is AltGr, which types characters on many layouts.
        // Counting it as Alt would make a chord of the press and drop its text.
        if ((m & KMOD_RALT) && !(m & KMOD_MODE)) mods |= kModAlt;
        return mods;
    }

    // Zero stands for a button the program does not know, such as a side button; Translate then
    // ignores the event.
    static unsigned ButtonBit(Uint8 b) {
        switch (b) {
            case SDL_BUTTON_LEFT:
                return kButtonLeft;
            case SDL_BUTTON_RIGHT:
                return kButtonRight;
            case SDL_BUTTON_MIDDLE:
                return kButtonMiddle;
            default:
                return 0;
        }
    }

    bool TranslateKeyDown(const SDL_KeyboardEvent& k, Event& ev) {
        const bool numLock = (k.keysym.mod & KMOD_NUM) != 0;
        const unsigned mods = Mods(k.keysym.mod);
        const bool chord = mods & (kModCtrl | kModAlt);
        // A chord is taken from the key itself: the text it may type is dropped.
        suppressText_ = chord;
        if (!chord && TypesText(k.keysym, numLock)) {
            SDL_Event text;
            // The text event is only peeked at and stays queued for TranslateText. If this press
            // also returned its character, the character would arrive twice.
            if (SDL_PeepEvents(&text, 1, SDL_PEEKEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) > 0)
                return false;
            // No text event (no input method): the character from the key's symbol.
            const char32_t ch = FallbackChar(k.keysym);
            // Keypad digits have no character in their symbol, so without a text event they give
            // nothing here.
            if (ch == 0) return false;
            ev = Event{};
            ev.kind = EventKind::Key;
            ev.key.ch = ch;
            return true;
        }
        ev = Event{};
        ev.kind = EventKind::Key;
        ev.key.mods = mods;
        ev.key.key = KeyFromScancode(k.keysym.scancode, numLock);
        if (ev.key.key == KeyId::None && !chord && IsKeypadOperator(k.keysym.scancode)) {
            static constexpr char kOps[] = {'/', '*', '-', '+'};
            // SDL numbers the keypad operators consecutively as divide, multiply, minus, plus, so
            // the distance from divide is the index: minus gives 2, which is '-'.
            ev.key.ch = static_cast<char32_t>(kOps[k.keysym.scancode - SDL_SCANCODE_KP_DIVIDE]);
        }
        // A press with neither a key nor a character, such as Shift alone, is not reported.
        return ev.key.key != KeyId::None || ev.key.ch != 0;
    }

    void TranslateText(const SDL_TextInputEvent& t) {
        // Text typed by a Ctrl or Alt chord was already taken as that chord.
        if (suppressText_) {
            // The flag covers one text event. TranslateKeyDown sets it anew on each press, so a
            // chord that typed nothing does not swallow the text of a later key.
            suppressText_ = false;
            return;
        }
        for (char32_t ch : DecodeUtf8(t.text)) {
            Event ev;
            ev.kind = EventKind::Key;
            ev.key.ch = ch;
            pending_.push_back(ev);
        }
    }

    // Returns true only when ev was filled. On false the event may still have had an effect:
    // characters in pending_, or a redraw asked for through the flags.
    bool Translate(const SDL_Event& e, Event& ev) {
        switch (e.type) {
            case SDL_QUIT:
                ev = Event{};
                ev.kind = EventKind::Quit;
                return true;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    ev = Event{};
                    ev.kind = EventKind::Quit;
                    return true;
                }
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_RESIZED)
                    surface_ = nullptr;  // the window's surface is made anew
                // Other window events, such as being uncovered, may mean that the pixels on the
                // screen are lost, so the whole picture is drawn again.
                needFull_ = true;
                needRender_ = true;
                return false;
            case SDL_KEYDOWN:
                return TranslateKeyDown(e.key, ev);
            case SDL_TEXTINPUT:
                TranslateText(e.text);
                return false;
            case SDL_MOUSEMOTION:
                if (!mouse_ || !window_) return false;
                if (ignoreMotion_) {
                    ignoreMotion_ = false;
                    return false;
                }
                MapPointer(e.motion.x, e.motion.y);
                ev = Event{};
                ev.kind = EventKind::PointerMove;
                ev.x = px_;
                ev.y = py_;
                needRender_ = true;
                return true;
            case SDL_MOUSEWHEEL: {
                if (!mouse_ || !window_) return false;
                int notches = e.wheel.y;
                // A flipped wheel reports the opposite sign; turning it back gives one direction
                // whatever the system's scroll setting. A purely sideways scroll has y = 0 and is
                // dropped.
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                if (notches == 0) return false;
                ev = Event{};
                ev.kind = EventKind::Wheel;
                ev.wheel = notches;
                ev.x = px_;
                ev.y = py_;
                return true;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (!mouse_ || !window_ || !ButtonBit(e.button.button)) return false;
                // The press carries its own position, so the pointer is right even when no motion
                // event came before it.
                MapPointer(e.button.x, e.button.y);
                ev = Event{};
                ev.kind =
                    e.type == SDL_MOUSEBUTTONDOWN ? EventKind::ButtonDown : EventKind::ButtonUp;
                ev.button = ButtonBit(e.button.button);
                ev.x = px_;
                ev.y = py_;
                needRender_ = true;
                return true;
            default:
                return false;
        }
    }

    // Runs on SDL's audio thread. The pitch is read once for each buffer, so a change is heard
    // from the next one: 256 samples at 44100 Hz last about 5.8 ms.
    static void AudioCallback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<SdlHost*>(user);
        auto* out = reinterpret_cast<Sint16*>(stream);
        const int n = len / 2;
        const int hz = self->hz_.load();
        for (int i = 0; i < n; ++i) {
            if (hz == 0) {
                out[i] = 0;
                continue;
            }
            // The phase is the position within one period, from 0 to 1; the first half is high and
            // the second low. At 441 Hz and a rate of 44100 each sample adds 0.01, about 100
            // samples a period. With the pitch capped at 20000 Hz the step stays below 1, so one
            // subtraction is enough.
            self->phase_ += static_cast<double>(hz) / self->rate_;
            if (self->phase_ >= 1.0) self->phase_ -= 1.0;
            out[i] = self->phase_ < 0.5 ? 6000 : -6000;
        }
    }

    bool OpenAudio() {
        if (audio_) return true;
        // A failure is remembered, so later tones do not repeat the search for a device.
        if (audioFailed_) return false;
        QuietStandardError quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            audioFailed_ = true;
            return false;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 256;
        want.callback = &SdlHost::AudioCallback;
        want.userdata = this;
        // The final 0 allows no changes to the wanted format: SDL converts for the hardware if
        // needed, and the callback can rely on 16-bit mono samples.
        audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!audio_) {
            audioFailed_ = true;
            return false;
        }
        rate_ = have.freq > 0 ? have.freq : 44100;
        // A device opens paused. It is started only after rate_ is set, because the callback
        // divides by it.
        SDL_PauseAudioDevice(audio_, 0);
        return true;
    }

    bool mouse_;
    ScaleMode mode_;
    std::uint64_t start_;
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;       // the window's own, valid until its size changes
    ShownFrame shown_;                     // what the screen shows now
    std::vector<std::uint32_t> rgb_;       // the page in colours
    std::vector<std::uint32_t> composed_;  // the page with the cursor over it
    std::vector<std::uint32_t> scaled_;    // the window's picture, for a surface of another format
    OutRect shownCursor_;                  // where the cursor is in the window's picture
    // Makes the next Render redraw the whole page and not just the cursor's area.
    bool needFull_ = false;
    // Marks a change not drawn yet; Render clears it.
    bool needRender_ = false;
    std::deque<Event> pending_;
    bool suppressText_ = false;
    // The pointer in page pixels, not window pixels.
    int px_ = 0, py_ = 0;
    bool ignoreMotion_ = false;
    ShownCursor cursor_;
    SDL_AudioDeviceID audio_ = 0;
    bool audioFailed_ = false;
    // The pitch in Hz, with 0 for silence; set by ToneOn and ToneOff and read on the audio thread.
    std::atomic<int> hz_{0};
    double phase_ = 0;
    int rate_ = 44100;
    bool quit_ = false;
};

}  // namespace

namespace {

constexpr const char* kHeadlessHint = " Без экрана: OPTIGRAD_HOST=headless.";

// A variable set to an empty string counts as not set.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// SDL's stand-ins for a screen: nothing the user can see.
bool Invisible(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

// The hints must be given before SDL_Init, which reads them. On success SDL stays started and the
// returned host shuts it down in Finish; each failure after the start calls SDL_Quit here.
std::unique_ptr<Host> CreateSdlHost(std::string& error) {
    // Without this SDL would take SIGINT and SIGTERM itself and turn them into a quit event, while
    // input.cpp gives SIGINT the meaning of a break.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's surface is the X server's own image, not a texture of a GL
    // renderer: a software GL driver would start a thread per processor and hold
    // a hundred megabytes for a 640x350 picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A driver named in SDL_VIDEODRIVER is the user's own choice (the tests name
    // "dummy"); otherwise only a real screen will do, so that a program without
    // one says so instead of running where nobody sees it.
    const bool chosen = Set("SDL_VIDEODRIVER");
    if (!chosen && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        error = std::string("Нет экрана: не заданы DISPLAY и WAYLAND_DISPLAY.") + kHeadlessHint;
        return nullptr;
    }
    if (!chosen) {
        // The screens the environment names, in SDL's own order; a display that
        // cannot be opened is reported with its own reason, not as the invisible
        // stand-in SDL would fall back to.
        std::string failures;
        for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
            if (!Set(name)) continue;
            const char* videoDriver = std::strcmp(name, "DISPLAY") == 0 ? "x11" : "wayland";
            // Naming one driver keeps SDL from going on to others, so the error text belongs to
            // the display being tried.
            SDL_SetHint(SDL_HINT_VIDEODRIVER, videoDriver);
            if (SDL_Init(SDL_INIT_VIDEO) == 0) {
                // An earlier failure no longer matters once a display opens: if Wayland fails and
                // X11 works, the list is empty and the check below lets the start go on.
                failures.clear();
                break;
            }
            failures += std::string(failures.empty() ? "" : "; ") + name + "=" + std::getenv(name) +
                        ": " + SDL_GetError();
        }
        if (!failures.empty()) {
            error = "Не могу открыть экран (" + failures + ")." + kHeadlessHint;
            return nullptr;
        }
    } else if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("Экран недоступен (SDL: ") + SDL_GetError() + ")." + kHeadlessHint;
        return nullptr;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!chosen && Invisible(driver)) {
        // The message is put together before SDL_Quit, while the driver's name is still valid.
        error = std::string("Экран недоступен: SDL открыл бы только невидимый экран (") + driver +
                ")." + kHeadlessHint;
        SDL_Quit();
        return nullptr;
    }
    if (SDL_GetNumVideoDisplays() < 1) {
        error = std::string("Экран недоступен: нет ни одного дисплея.") + kHeadlessHint;
        SDL_Quit();
        return nullptr;
    }
    const char* mouse = std::getenv("OPTIGRAD_MOUSE");
    const char* scale = std::getenv("OPTIGRAD_SCALE");
    const ScaleMode mode =
        scale && std::strcmp(scale, "integer") == 0 ? ScaleMode::Integer : ScaleMode::Sharp;
    // Only the exact value "0" turns the mouse off; an unset variable or another value leaves it
    // on.
    return std::make_unique<SdlHost>(!(mouse && std::strcmp(mouse, "0") == 0), mode);
}

}  // namespace host

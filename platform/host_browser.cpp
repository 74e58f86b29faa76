// The browser host. The page's script (platform/web/page.js) owns the canvas, the
// listeners, the sound and the storage; this side keeps the picture, the pointer
// and the queue of input the page hands over through the exported functions below.
#include "platform/host_browser.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/domkeys.h"
#include "platform/picture_scale.h"
#include "platform/sharp_scale.h"
#include "platform/shown_frame.h"
#include "support/cp866.h"  // the constexpr code page table only (no link dependency)

// The page's side, in platform/web/page.js.
EM_JS(void, page_show_screen, (int width, int height),
      { Module.optigradPage.showScreen(width, height); });
EM_JS(void, page_close_screen, (), { Module.optigradPage.closeScreen(); });
EM_JS(void, page_paint,
      (const void* rgba, int width, int height, int x, int y, int w, int h, int stepW, int stepH),
      { Module.optigradPage.paint(rgba, width, height, x, y, w, h, stepW, stepH); });
EM_ASYNC_JS(int, page_wait, (int ms), { return await Module.optigradPage.wait(ms); });
EM_ASYNC_JS(int, page_yield, (), { return await Module.optigradPage.yieldToBrowser(); });
EM_JS(void, page_tone, (int hz), { Module.optigradPage.tone(hz); });
EM_JS(void, page_sync_files, (), { Module.optigradPage.syncFiles(); });
EM_JS(void, page_finished, (), { Module.optigradPage.finished(); });
// A download made of parts: the parts gathered on the page's side, offered as one
// file at the end (nothing when the reading failed).
EM_JS(void, page_download_begin, (), { Module.optigradDownload = []; });
EM_JS(void, page_download_part, (const void* bytes, int size),
      { Module.optigradDownload.push(HEAPU8.slice(bytes, bytes + size)); });
EM_JS(void, page_download_end, (const char* name, int whole), {
    const parts = Module.optigradDownload;
    Module.optigradDownload = null;
    if (whole) Module.optigradPage.offerFile(UTF8ToString(name), new Blob(parts));
});
EM_JS(void, page_print, (const char* text), { Module.optigradPage.print(UTF8ToString(text)); });
EM_JS(void, page_offer_picture, (int x1, int y1, int x2, int y2, const char* name),
      { Module.optigradPage.offerPicture(x1, y1, x2, y2, UTF8ToString(name)); });
EM_JS(void, page_title, (const char* title), { Module.optigradPage.title(UTF8ToString(title)); });
EM_JS(void, page_note_unsaved, (int unsaved), { Module.optigradPage.noteUnsaved(unsaved); });

namespace host {
namespace {

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// The copy of a saved text file the user downloads: the program's own text (code
// page 866, lines ended by CR LF) as every editor of today reads it, UTF-8 with LF;
// the control bytes the table uses (30 heads a column) as the glyphs the screen
// shows for them. The stored file keeps the program's form.
std::string DownloadText(std::string_view stored) {
    std::string out;
    out.reserve(stored.size() * 2);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto b = static_cast<unsigned char>(stored[i]);
        if (b == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') continue;
        if (b >= 0x80)
            AppendUtf8(out, cp866::detail::HighChars[b - 0x80]);
        else if (b < 32 && b != '\t' && b != '\n' && b != '\r')
            AppendUtf8(out, cp866::detail::LowGlyphs[b]);
        else if (b == 0x7F)
            AppendUtf8(out, 0x2302);
        else
            out += static_cast<char>(b);
    }
    return out;
}

namespace {

class BrowserHost;
BrowserHost* gPage = nullptr;  // the host the page's input goes to

class BrowserHost : public Host {
  public:
    explicit BrowserHost(ScaleMode mode) : mode_(mode), start_(emscripten_get_now()) {
        gPage = this;
    }
    ~BrowserHost() override {
        if (gPage == this) gPage = nullptr;
    }

    const char* Name() const override { return "browser"; }

    bool OpenScreen(int width, int height, std::string&) override {
        if (shown_.Resize(width, height)) {
            rgba_.assign(shown_.PixelCount(), 0);
        }
        page_show_screen(width, height);
        screenOpen_ = true;
        return true;
    }

    void CloseScreen() override {
        page_close_screen();
        screenOpen_ = false;
        shown_.Forget();
    }

    void Present(const Frame& frame) override {
        if (!screenOpen_) return;
        if (frame.width != shown_.Width() || frame.height != shown_.Height()) {
            std::string ignored;
            OpenScreen(frame.width, frame.height, ignored);
        }
        if (shown_.Holds(frame)) {
            if (needRender_) Render();
            return;
        }
        shown_.Keep(frame);
        Render();
    }

    bool NextEvent(Event& ev, int timeoutMs, bool askingForInput) override {
        if (needRender_) Render();
        if (TakePending(ev)) return true;
        if (timeoutMs <= 0) return false;
        if (askingForInput && TakePaced(ev)) return true;
        // A program that waits for the user with no button held has nothing to do
        // until the page hands over input: the tab sleeps without a timer. (Its
        // idle work is the network message check, which is off in a browser.)
        const bool untilInput = askingForInput && buttons_ == 0;
        if (untilInput && filesChanged_) {
            filesChanged_ = false;
            page_sync_files();
        }
        page_wait(untilInput ? -1 : timeoutMs);
        if (needRender_) Render();
        return TakePending(ev) || (askingForInput && TakePaced(ev));
    }

    std::uint64_t ClockMs() override {
        return static_cast<std::uint64_t>(std::max(emscripten_get_now() - start_, 0.0));
    }

    // Work that asks for no input (a long search) reports itself every few ms: the
    // browser gets the page back for a moment, shows the picture and hands over input.
    void Elapse(std::uint64_t) override { page_yield(); }

    unsigned LockKeys() override { return locks_; }

    void ToneOn(int hz) override { page_tone(std::clamp(hz, 20, 20000)); }
    void ToneOff() override { page_tone(0); }

    bool PointerPresent() const override { return true; }

    void PointerPosition(int& x, int& y) const override {
        x = px_;
        y = py_;
    }

    // The page cannot move the system pointer: only the composed cursor moves.
    void WarpPointer(int x, int y) override {
        px_ = std::clamp(x, 0, std::max(shown_.Width() - 1, 0));
        py_ = std::clamp(y, 0, std::max(shown_.Height() - 1, 0));
        needRender_ = true;
    }

    void SetCursor(const CursorImage* image, bool visible, int page) override {
        cursor_.Set(image, visible, page);
        needRender_ = true;
    }

    void Finish() override {
        if (finished_) return;
        finished_ = true;
        page_tone(0);
        page_finished();
    }

    bool PrintText(const std::string& utf8) override {
        page_print(utf8.c_str());
        return true;
    }
    bool CanPrint() const override { return true; }

    // In blocks, so that neither the file nor its UTF-8 copy is ever whole in the
    // program's memory, which keeps the size of the largest table once grown.
    void OfferFile(const std::string& hostPath) override {
        std::FILE* in = std::fopen(hostPath.c_str(), "rb");
        if (!in) return;
        page_download_begin();
        std::string block(64 * 1024, '\0');
        std::string carried;  // a CR that ended the last block: its LF may begin this one
        std::size_t n;
        while ((n = std::fread(block.data(), 1, block.size(), in)) > 0) {
            std::string text = carried;
            text.append(block, 0, n);
            carried.clear();
            if (text.back() == '\r') {
                carried = "\r";
                text.pop_back();
            }
            const std::string utf8 = DownloadText(text);
            page_download_part(utf8.data(), static_cast<int>(utf8.size()));
        }
        const bool read = !std::ferror(in);
        std::fclose(in);
        if (read && !carried.empty()) {
            const std::string utf8 = DownloadText(carried);
            page_download_part(utf8.data(), static_cast<int>(utf8.size()));
        }
        page_download_end(hostPath.c_str(), read ? 1 : 0);
    }

    void NoteUnsavedWork(bool unsaved) override { page_note_unsaved(unsaved ? 1 : 0); }
    void ShowTitle(const std::string& utf8) override { page_title(utf8.c_str()); }
    bool CanOfferPicture() const override { return true; }
    void OfferPicture(int x1, int y1, int x2, int y2, const std::string& name) override {
        if (needRender_) Render();
        page_offer_picture(x1, y1, x2, y2, name.c_str());
    }

    // ---- Input from the page ----

    bool Key(const char* code, const char* key, unsigned mods, unsigned locks) {
        locks_ = locks;
        Event ev;
        ev.kind = EventKind::Key;
        if (!KeyFromDom(code, key, mods, ev.key)) return false;
        Queue(ev);
        return true;
    }

    void Pointer(EventKind kind, double x, double y, unsigned button) {
        if (!shown_.Held()) return;
        MapPointer(x, y);
        Event ev;
        ev.kind = kind;
        ev.x = px_;
        ev.y = py_;
        ev.button = button;
        if (kind == EventKind::ButtonDown) buttons_ |= button;
        if (kind == EventKind::ButtonUp) buttons_ &= ~button;
        needRender_ = true;
        Queue(ev);
    }

    // Text that came as text (a paste, a soft keyboard, dictation): typed into the
    // field that has the cursor, one character each time the program asks for input
    // (the dialogs drop keys typed ahead), up to the first line end, tabs as blanks.
    void Text(std::string_view utf8) {
        for (std::size_t i = 0; i < utf8.size() && paced_.size() < kMaxText;) {
            bool ok = true;
            char32_t cp = cp866::detail::DecodeUtf8(utf8, i, ok);
            if (!ok) continue;
            if (cp == '\r' || cp == '\n') break;
            if (cp == '\t') cp = ' ';
            if (cp < 32 || cp == 127) continue;
            Event ev;
            ev.kind = EventKind::Key;
            ev.key.ch = cp;
            paced_.push_back(ev);
        }
    }

    // A wheel notch scrolls three lines, as three arrow keys would. They are handed
    // over one at a time, each when the program asks for input again: the dialogs
    // drop keys typed ahead of an action, and the three must be three actions.
    void Wheel(int notches) {
        const KeyId key = notches < 0 ? KeyId::Up : KeyId::Down;
        for (int i = 0; i < std::min(std::abs(notches), 10) * 3; ++i) {
            Event ev;
            ev.kind = EventKind::Key;
            ev.key.key = key;
            paced_.push_back(ev);
        }
    }

    void Layout(int width, int height) {
        outWidth_ = std::max(width, 1);
        outHeight_ = std::max(height, 1);
        if (shown_.Held()) Render();
    }

  private:
    void Queue(const Event& ev) {
        pending_.push_back(ev);
        // The page may show files written meanwhile: the next idle wait stores them.
        filesChanged_ = true;
    }

    bool TakePending(Event& ev) {
        if (pending_.empty()) return false;
        ev = pending_.front();
        pending_.pop_front();
        return true;
    }

    bool TakePaced(Event& ev) {
        if (paced_.empty()) return false;
        ev = paced_.front();
        paced_.pop_front();
        return true;
    }

    PictureGeometry Geometry() const {
        return FitPicture(shown_.Width(), shown_.Height(), outWidth_, outHeight_, mode_);
    }

    void MapPointer(double x, double y) {
        OutputToSource(Geometry(), shown_.Width(), shown_.Height(), static_cast<int>(x),
                       static_cast<int>(y), px_, py_);
    }

    // The picture with the cursor as RGBA bytes, handed to the page.
    void Render() {
        needRender_ = false;
        if (!shown_.Held() || !screenOpen_) return;
        const Frame f = shown_.View();
        ConvertFrame(f, rgba_.data(), shown_.Width());
        if (cursor_.ShowsOn(shown_.Page()))
            ComposeCursor(f, cursor_.image, px_, py_, rgba_.data(), shown_.Width());
        // 0x00RRGGBB to the canvas's byte order R, G, B, A.
        for (std::uint32_t& p : rgba_) {
            const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            p = r | (g << 8) | (b << 16) | 0xFF000000u;
        }
        // The whole multiple here; the page scales it smoothly to the area (or shows it
        // as it is, in the integer mode, where the two are the same). The canvas
        // shrinks as well as it stretches, so a long stretch starts from the next
        // multiple instead.
        const PictureGeometry g = Geometry();
        const bool sharp = mode_ == ScaleMode::Sharp;
        const int mx = sharp ? SharpMultipleShrinking(shown_.Width(), g.w) : g.multipleX;
        const int my = sharp ? SharpMultipleShrinking(shown_.Height(), g.h) : g.multipleY;
        page_paint(rgba_.data(), shown_.Width(), shown_.Height(), g.x, g.y, g.w, g.h,
                   shown_.Width() * mx, shown_.Height() * my);
    }

    static constexpr std::size_t kMaxText = 4096;  // more than any field of the program holds

    ScaleMode mode_;
    double start_;
    ShownFrame shown_;  // what the screen shows now
    int outWidth_ = 1280, outHeight_ = 960;
    bool screenOpen_ = false;
    std::vector<std::uint32_t> rgba_;
    bool needRender_ = false;
    std::deque<Event> pending_;
    std::deque<Event> paced_;  // the wheel's arrow keys, one for each request for input
    unsigned buttons_ = 0;
    unsigned locks_ = 0;
    int px_ = 0, py_ = 0;
    ShownCursor cursor_;
    bool filesChanged_ = false;
    bool finished_ = false;
};

unsigned LockBits(int locks) {
    return static_cast<unsigned>(locks) & (kLockCaps | kLockNum | kLockScroll);
}

}  // namespace

std::unique_ptr<Host> CreateBrowserHost(std::string&) {
    const char* scale = std::getenv("OPTIGRAD_SCALE");
    const bool integer = scale && std::string(scale) == "integer";
    return std::make_unique<BrowserHost>(integer ? ScaleMode::Integer : ScaleMode::Sharp);
}

}  // namespace host

// Called by the page's listeners; each returns at once (the program takes the
// input when it next waits, woken by the page).
extern "C" {

// A key press: 1 when the program takes it (the page then stops the browser's own
// meaning of the key), 0 when it is left to the browser.
EMSCRIPTEN_KEEPALIVE int optigrad_key(const char* code, const char* key, int mods, int locks) {
    if (!host::gPage) return 0;
    return host::gPage->Key(code, key, static_cast<unsigned>(mods), host::LockBits(locks)) ? 1 : 0;
}

// kind 0 move, 1 press, 2 release; x, y in canvas pixels; button 1 left, 2 right, 4 middle.
EMSCRIPTEN_KEEPALIVE void optigrad_pointer(int kind, double x, double y, int button) {
    if (!host::gPage) return;
    const host::EventKind k = kind == 1   ? host::EventKind::ButtonDown
                              : kind == 2 ? host::EventKind::ButtonUp
                                          : host::EventKind::PointerMove;
    host::gPage->Pointer(k, x, y, static_cast<unsigned>(button));
}

// Text that arrived as text, in UTF-8.
EMSCRIPTEN_KEEPALIVE void optigrad_text(const char* utf8) {
    if (host::gPage && utf8) host::gPage->Text(utf8);
}

EMSCRIPTEN_KEEPALIVE void optigrad_wheel(int notches) {
    if (host::gPage && notches != 0) host::gPage->Wheel(notches);
}

// The page is hidden or closed: what the program would write at its end is written
// now (the tab may be thrown away without another word).
EMSCRIPTEN_KEEPALIVE void optigrad_keep() {
    host::RunKeepFunc();
}

// The canvas's size in its own pixels changed.
EMSCRIPTEN_KEEPALIVE void optigrad_layout(int width, int height) {
    if (host::gPage) host::gPage->Layout(width, height);
}
}

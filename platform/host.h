// The host: the one small interface between the system and the machine's display,
// input, sound and clock. Two implementations: an SDL window (its own library,
// platform_sdl, linked only by the graphical programs) and a headless host driven by
// a script (for tests and screenless runs). The program's main chooses one
// (host_choice.h) and installs it before anything asks for it.
//
// Provides: a screen presented from palette indices, input events with a time-out,
// a tone, a millisecond clock, a pointer with a composed cursor. Does not provide
// drawing (the graphics device owns every pixel) nor key codes (see keymap.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/keymap.h"

namespace host {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// One page of the framebuffer: one palette index (0..15) per pixel, row 0 first.
struct Frame {
    const std::uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    int pitch = 0;                 // bytes from one row to the next
    int page = 0;                  // which page this is: the cursor shows on its own page only
    const Rgb* palette = nullptr;  // 16 colours
};

// A 16x16 graphics cursor: per pixel, index := (index AND screen) XOR cursor, where
// a mask bit set means all four bits; row 0 first, bit 15 = leftmost pixel.
struct CursorImage {
    std::uint16_t screenMask[16] = {};
    std::uint16_t cursorMask[16] = {};
    int hotX = 0, hotY = 0;
};

enum Button : unsigned { kButtonLeft = 1, kButtonRight = 2, kButtonMiddle = 4 };

enum class EventKind { None, Key, PointerMove, ButtonDown, ButtonUp, Wheel, Quit };

// x, y are screen pixels of the open screen (for pointer events).
struct Event {
    EventKind kind = EventKind::None;
    KeyInput key;
    int x = 0, y = 0;
    unsigned button = 0;  // one Button for ButtonDown/ButtonUp
    int wheel = 0;        // Wheel: notches turned, positive away from the user (up)
};

// Lock-key toggles as the host knows them.
enum : unsigned { kLockCaps = 1, kLockNum = 2, kLockScroll = 4 };

class Host {
  public:
    virtual ~Host() = default;
    virtual const char* Name() const = 0;
    // True when the input comes from a script, not from a person (nobody is there
    // to answer a prompt on the terminal).
    virtual bool Scripted() const { return false; }

    // Prepares the screen for a mode of width x height pixels (opens or resizes the
    // window). False with a reason when there is no screen to be had.
    virtual bool OpenScreen(int width, int height, std::string& error) = 0;
    // Takes the screen away (text mode); the host stays usable for input and sound.
    virtual void CloseScreen() = 0;
    // Shows a page; the host copies what it needs, the frame may change afterwards.
    virtual void Present(const Frame& frame) = 0;

    // The next input event. Waits up to timeoutMs when none is ready (0 = do not
    // wait). `askingForInput`: the program waits because it has nothing to do
    // until the user acts (a script host uses this to pace and end its script).
    // False on time-out.
    virtual bool NextEvent(Event& ev, int timeoutMs, bool askingForInput) = 0;
    // Milliseconds since the host started; virtual (advanced by waits) in a
    // headless host. The program reads it through host::NowMs() (clock.h).
    virtual std::uint64_t ClockMs() = 0;
    // The program has worked ms milliseconds without waiting for input; a host
    // with a virtual clock moves it on (so that script waits run out during long
    // work), a real one has nothing to do.
    virtual void Elapse(std::uint64_t ms) { (void)ms; }
    // The program has waited ms milliseconds for something outside the host (a
    // print command) without asking for input; a host with a virtual clock moves
    // it on as over its own waits, a real one has nothing to do.
    virtual void Waited(std::uint64_t ms) { (void)ms; }
    // The lock-key toggles (kLockCaps | kLockNum | kLockScroll).
    virtual unsigned LockKeys() = 0;

    // Speaker: a square wave of the frequency until ToneOff. No sound device simply
    // means no sound.
    virtual void ToneOn(int hz) = 0;
    virtual void ToneOff() = 0;

    virtual bool PointerPresent() const = 0;
    // Where the pointer is now, in screen pixels.
    virtual void PointerPosition(int& x, int& y) const = 0;
    virtual void WarpPointer(int x, int y) = 0;
    // The cursor composed over the picture: image (nullptr = none), shown or not,
    // and the page it belongs to.
    virtual void SetCursor(const CursorImage* image, bool visible, int page) = 0;

    // Program end: last pictures saved (headless), window closed. Idempotent.
    virtual void Finish() = 0;

    // A host with a printing service of its own (the browser's print dialog) takes
    // the text of a print job (UTF-8) there; the others leave printing to the
    // system's print command.
    virtual bool CanPrint() const { return false; }
    virtual bool PrintText(const std::string& utf8) {
        (void)utf8;
        return false;
    }
    // A file the user saved (its host path), handed to the user as well where the
    // program's own files are out of the user's reach (a download from the browser).
    virtual void OfferFile(const std::string& hostPath) { (void)hostPath; }
    // Whether the program holds work kept nowhere (its last result table neither
    // written nor printed): a host the user can close without the program's exit
    // question (a browser tab) asks first while it does.
    virtual void NoteUnsavedWork(bool unsaved) { (void)unsaved; }
    // A host that can hand the user a picture of part of the screen (a PNG download
    // from the browser): the rectangle x1..x2, y1..y2 (screen pixels, inclusive) as
    // the user sees it, under the file name given.
    virtual bool CanOfferPicture() const { return false; }
    virtual void OfferPicture(int x1, int y1, int x2, int y2, const std::string& name) {
        (void)x1, (void)y1, (void)x2, (void)y2, (void)name;
    }
    // The title of the window the user works in now (UTF-8, empty when none has
    // one), for a host that shows it beside the picture (the browser tab's title).
    virtual void ShowTitle(const std::string& utf8) { (void)utf8; }
};

// What the program writes when its host may end it without asking (a browser tab
// hidden or closed): the frame installs the writing of its settings. RunKeepFunc
// does nothing when none is installed.
using KeepFunc = void (*)();
void SetKeepFunc(KeepFunc func);
void RunKeepFunc();

// The current host: the one the program's main (or a test) installed with SetHost.
// nullptr when there is none; HostStartError() then says why (the reason given to
// SetHost, such as why the window could not start).
Host* CurrentHost();
const std::string& HostStartError();
// What failed when there is no host: the device (no screen, no window), or the
// input the host was given (a headless script that cannot be read or parsed), which
// is reported by its own reason only.
enum class HostFailure { Device, Input };
HostFailure HostStartFailure();
// Installs the host; with nullptr, `whyNone` is the reason there is none.
void SetHost(std::unique_ptr<Host> host, std::string whyNone = "no host installed",
             HostFailure failure = HostFailure::Device);

// Palette conversion shared by the hosts: the page as 0x00RRGGBB pixels (outPitch
// in pixels) with the cursor composed at (cursorX, cursorY) when `cursor` is given.
void ConvertFrame(const Frame& frame, std::uint32_t* out, int outPitch);
void ComposeCursor(const Frame& frame, const CursorImage& cursor, int cursorX, int cursorY,
                   std::uint32_t* out, int outPitch);

}  // namespace host

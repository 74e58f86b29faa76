// The SDL window host: on SDL's dummy video driver (no display needed), and on a
// real X server when Xvfb and xdotool are installed (keys sent with xdotool must
// arrive as the system's key codes).
#include "platform/host_sdl.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/picture_scale.h"
#include "platform/png_writer.h"

namespace host {
namespace {

std::vector<std::uint8_t> gPixels(640 * 350, 1);
Rgb gPalette[16];

Frame TestFrame() {
    Frame f;
    f.pixels = gPixels.data();
    f.width = 640;
    f.height = 350;
    f.pitch = 640;
    f.palette = gPalette;
    return f;
}

class SdlDummyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        host_ = CreateSdlHost(error);
        ASSERT_TRUE(host_) << error;
    }
    void TearDown() override {
        if (host_) host_->Finish();
        host_.reset();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
    }
    std::unique_ptr<Host> host_;
};

TEST_F(SdlDummyTest, OpensPresentsAndWaitsWithoutSpinning) {
    std::string error;
    ASSERT_TRUE(host_->OpenScreen(640, 350, error)) << error;
    host_->Present(TestFrame());
    CursorImage cursor;
    host_->SetCursor(&cursor, true, 0);
    host_->WarpPointer(10, 10);
    Event ev;
    const auto start = std::chrono::steady_clock::now();
    while (host_->NextEvent(ev, 0, false)) {
    }
    EXPECT_FALSE(host_->NextEvent(ev, 50, true));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(45));  // it blocked for the time-out
    EXPECT_TRUE(host_->PointerPresent());
}

TEST_F(SdlDummyTest, ToneWithoutASoundDeviceIsNoFailure) {
    host_->ToneOn(440);
    host_->ToneOff();
    host_->ToneOn(0);
    host_->ToneOff();
    SUCCEED();
}

// What the process writes on standard error while f runs.
template <typename F>
std::string StandardErrorOf(F f) {
    char path[] = "/tmp/optigrad_stderr_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "(no temporary file)";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    f();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text(4096, '\0');
    const ssize_t n = pread(fd, text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    close(fd);
    unlink(path);
    return text;
}

// The sound libraries SDL tries report a missing sound card on standard error; the
// user's terminal must not fill with that.
TEST_F(SdlDummyTest, LookingForASoundDeviceWritesNothingOnStandardError) {
    host_->Finish();
    host_.reset();
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    std::string error;
    host_ = CreateSdlHost(error);
    ASSERT_TRUE(host_) << error;
    EXPECT_EQ(StandardErrorOf([&] {
                  host_->ToneOn(440);
                  host_->ToneOff();
              }),
              "");
}

TEST_F(SdlDummyTest, ScreenCanBeClosedAndOpenedInAnotherSize) {
    std::string error;
    ASSERT_TRUE(host_->OpenScreen(640, 350, error)) << error;
    host_->CloseScreen();
    ASSERT_TRUE(host_->OpenScreen(640, 480, error)) << error;
    std::vector<std::uint8_t> tall(640 * 480, 2);
    Frame f = TestFrame();
    f.pixels = tall.data();
    f.height = 480;
    host_->Present(f);
    host_->WarpPointer(700, 500);
    int x = 0, y = 0;
    host_->PointerPosition(x, y);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 479);
}

bool Installed(const char* program) {
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// An Xvfb server of our own for the test's lifetime.
class Xvfb {
  public:
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) return false;
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        display_ = ":" + number;
        return true;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// Without SDL_VIDEODRIVER the host opens only the screen the environment names, and
// says why when it cannot: no screen named, or one that does not answer.
TEST(SdlScreenChoice, AScreenThatCannotBeOpenedIsNamedWithItsReason) {
    const char* saved = std::getenv("DISPLAY");
    const std::string savedDisplay = saved ? saved : "";
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    struct Case {
        const char* display;  // nullptr: none
        const char* reason;
    } cases[] = {
        {nullptr, "Нет экрана: не заданы DISPLAY и WAYLAND_DISPLAY."},
        {":987", "Не могу открыть экран (DISPLAY=:987: "},
    };
    for (const Case& c : cases) {
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        std::string error;
        EXPECT_FALSE(CreateSdlHost(error)) << (c.display ? c.display : "no DISPLAY");
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        EXPECT_EQ(error.find("offscreen"), std::string::npos) << error;
    }
    if (!Installed("Xvfb")) {
        GTEST_SKIP() << "Xvfb not installed";
    }
    Xvfb server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    std::unique_ptr<Host> h = CreateSdlHost(error);
    EXPECT_TRUE(h) << "a screen that answers opens: " << error;
    if (h) h->Finish();
    h.reset();
    unsetenv("SDL_AUDIODRIVER");
    if (saved)
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

// Pumps the host until a key arrives (or about five seconds pass).
int NextKeyCode(Host& h) {
    Event ev;
    for (int i = 0; i < 100; ++i)
        if (h.NextEvent(ev, 50, true) && ev.kind == EventKind::Key) return TranslateKey(ev.key);
    return NoKey;
}

TEST(SdlXvfbTest, KeysSentWithXdotoolArriveAsKeyCodes) {
    if (!Installed("Xvfb") || !Installed("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    Xvfb server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    std::unique_ptr<Host> h = CreateSdlHost(error);
    ASSERT_TRUE(h) << error;
    ASSERT_TRUE(h->OpenScreen(640, 350, error)) << error;
    h->Present(TestFrame());
    Event ev;
    while (h->NextEvent(ev, 200, false)) {
    }
    struct Row {
        const char* keys;
        int code;
    };
    const Row rows[] = {{"F1", -59},    {"alt+x", -45}, {"a", 'a'},    {"shift+Tab", -15},
                        {"ctrl+y", 25}, {"Down", -80},  {"Return", 13}};
    for (const Row& row : rows) {
        const std::string cmd =
            "timeout 10 xdotool search --sync --name '^optigrad' windowfocus --sync key "
            "--clearmodifiers " +
            std::string(row.keys) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const int got = NextKeyCode(*h);
        EXPECT_EQ(got, row.code) << row.keys << " arrived as " << KeyCodeName(got);
    }
    // With the Russian layout, the keys F and Z (X keycodes 41 and 52) type Cyrillic,
    // which arrives in code page 866; Alt+X is still the physical X.
    if (Installed("setxkbmap") && std::system("setxkbmap -layout ru >/dev/null 2>&1") == 0) {
        const Row cyrillic[] = {{"shift+41", 128}, {"52", 0xEF}, {"alt+53", -45}};
        for (const Row& row : cyrillic) {
            const std::string cmd =
                "timeout 10 xdotool search --sync --name '^optigrad' windowfocus --sync key " +
                std::string(row.keys) + " >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            const int got = NextKeyCode(*h);
            EXPECT_EQ(got, row.code) << "ru " << row.keys << " arrived as " << KeyCodeName(got);
        }
    }

    // The window is twice the width at 4:3 (1280x960): its middle is the screen's.
    ASSERT_EQ(std::system("timeout 10 xdotool search --sync --name '^optigrad' mousemove --window "
                          "%1 640 480 click 1 "
                          ">/dev/null 2>&1"),
              0);
    bool pressed = false;
    for (int i = 0; i < 100 && !pressed; ++i)
        if (h->NextEvent(ev, 50, true) && ev.kind == EventKind::ButtonDown) pressed = true;
    ASSERT_TRUE(pressed);
    EXPECT_EQ(ev.button, unsigned{kButtonLeft});
    EXPECT_NEAR(ev.x, 320, 1);
    EXPECT_NEAR(ev.y, 175, 1);

    h->Finish();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("DISPLAY");
}

// What a shell command prints (its first line).
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out.substr(0, out.find('\n'));
}

void Drain(Host& h) {
    Event ev;
    while (h.NextEvent(ev, 100, false)) {
    }
}

// The system pointer as X knows it ("x y").
std::string PointerAt() {
    return Output(
        "xdotool getmouselocation --shell 2>/dev/null | head -2 | cut -d= -f2 | tr '\\n' ' '");
}

class SdlWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Installed("Xvfb") || !Installed("xdotool") || !Installed("import"))
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick not installed";
        if (!server_.Start()) GTEST_SKIP() << "Xvfb did not start";
        setenv("DISPLAY", server_.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        host_ = CreateSdlHost(error);
        ASSERT_TRUE(host_) << error;
        ASSERT_TRUE(host_->OpenScreen(640, 350, error)) << error;
        // White one-pixel lines every fourth row on black.
        lines_.assign(640 * 350, 0);
        for (int y = 2; y < 350; y += 4)
            std::fill_n(&lines_[static_cast<std::size_t>(y * 640)], 640, 15);
        palette_[15] = {255, 255, 255};
        Frame f = TestFrame();
        f.pixels = lines_.data();
        f.palette = palette_;
        host_->Present(f);
        Drain(*host_);
        ASSERT_EQ(
            std::system("timeout 10 xdotool search --sync --name '^optigrad' windowfocus --sync "
                        ">/dev/null 2>&1"),
            0);
        Drain(*host_);
    }
    void TearDown() override {
        if (host_) host_->Finish();
        host_.reset();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("DISPLAY");
    }

    Xvfb server_;
    std::unique_ptr<Host> host_;
    std::vector<std::uint8_t> lines_;
    Rgb palette_[16];
};

// The window is named after the program and its purpose, and shows the screen as
// the sharp scale makes it (no renderer of its own in between).
TEST_F(SdlWindowTest, TheWindowHasItsTitleAndShowsTheSharpPicture) {
    EXPECT_EQ(Output("xdotool search --name 'optigrad' getwindowname 2>/dev/null"),
              "optigrad — Градиентный метод");
    if (Installed("xprop")) {
        // The program's own icon, 48x48.
        const std::string icon =
            Output("xprop -id \"$(xdotool search --name optigrad | head -1)\" _NET_WM_ICON");
        EXPECT_NE(icon.find("Icon (48 x 48)"), std::string::npos) << icon.substr(0, 80);
    }
    const std::string file = "/tmp/optigrad-window-" + std::to_string(getpid()) + ".png";
    ASSERT_EQ(std::system(("import -window \"$(xdotool search --name optigrad | head -1)\" " +
                           file + " >/dev/null 2>&1")
                              .c_str()),
              0);
    int w = 0, h = 0;
    std::vector<std::uint32_t> shown;
    ASSERT_TRUE(ReadPng(file, w, h, shown));
    std::remove(file.c_str());
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 960);
    std::vector<std::uint32_t> rgb(640 * 350), expected(1280 * 960);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = lines_[i] ? 0xFFFFFF : 0;
    const PictureGeometry g = FitPicture(640, 350, w, h, ScaleMode::Sharp);
    ScalePicture(rgb.data(), 640, 350, 640, expected.data(), w, h, w, g, 0, 0, 640, 350);
    int differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        differing += (shown[i] & 0xFFFFFF) != expected[i];
    EXPECT_EQ(differing, 0) << "pixels of the window that are not the sharp picture";
}

// The wheel over the window: a notch towards the user (X button 5) is -1, away
// from the user (button 4) +1.
TEST_F(SdlWindowTest, WheelNotchesArriveWithTheirDirection) {
    for (const auto& [button, notches] : {std::pair{5, -1}, std::pair{4, 1}}) {
        ASSERT_EQ(std::system(("xdotool mousemove 800 600 click " + std::to_string(button) +
                               " >/dev/null 2>&1")
                                  .c_str()),
                  0);
        Event ev;
        bool got = false;
        for (int i = 0; i < 100 && !got; ++i)
            got = host_->NextEvent(ev, 50, true) && ev.kind == EventKind::Wheel;
        ASSERT_TRUE(got) << "button " << button;
        EXPECT_EQ(ev.wheel, notches);
    }
}

// The program positions its cursor (menus put it on their item); the user's system
// pointer moves with it only while it is over the window that has the focus.
TEST_F(SdlWindowTest, APointerOutsideTheWindowIsNeverMoved) {
    ASSERT_EQ(std::system("xdotool mousemove 5 7 >/dev/null 2>&1"), 0);
    Drain(*host_);
    host_->WarpPointer(320, 175);
    Drain(*host_);
    EXPECT_EQ(PointerAt(), "5 7 ");
    int x = 0, y = 0;
    host_->PointerPosition(x, y);
    EXPECT_EQ(x, 320) << "the composed cursor moves all the same";

    // Over the window (at 160, 120 on the 1600x1200 screen) it follows the program.
    ASSERT_EQ(std::system("xdotool mousemove 800 600 >/dev/null 2>&1"), 0);
    Drain(*host_);
    host_->WarpPointer(0, 0);
    Drain(*host_);
    EXPECT_EQ(PointerAt(), "161 121 ");
}

}  // namespace
}  // namespace host

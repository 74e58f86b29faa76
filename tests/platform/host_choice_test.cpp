// Choosing the host from the environment, as the programs' main does.
#include "platform/host_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/input.h"

namespace host {
namespace {

class HostChoiceTest : public ::testing::Test {
  protected:
    // The folder is named after the running test, so tests do not meet in it, and it is emptied
    // first in case an earlier run left files. Inherited variables are cleared because they would
    // alter the choice, and the host and input state are reset because they outlive a single test.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("optigrad_host_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        setenv("OPTIGRAD_HOST", "headless", 1);
        unsetenv("OPTIGRAD_SCRIPT");
        unsetenv("OPTIGRAD_SHOTS");
        unsetenv("OPTIGRAD_MOUSE");
        SetHost(nullptr);
        InputInit();
    }
    // The host is dropped before its folder is deleted.
    void TearDown() override {
        SetHost(nullptr);
        InputInit();
        unsetenv("OPTIGRAD_SCRIPT");
        unsetenv("OPTIGRAD_SHOTS");
        unsetenv("OPTIGRAD_MOUSE");
        std::filesystem::remove_all(dir_);
    }
    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // path is handed out.
    std::string Script(const std::string& text) {
        const std::string path = (dir_ / "input.txt").string();
        std::ofstream(path) << text;
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(HostChoiceTest, HeadlessReadsItsScriptFromTheNamedFile) {
    // setenv copies the value, so the temporary string may die after this statement.
    setenv("OPTIGRAD_SCRIPT", Script("key F1\n").c_str(), 1);
    InstallChosenHost();
    Host* h = CurrentHost();
    ASSERT_NE(h, nullptr) << HostStartError();
    EXPECT_STREQ(h->Name(), "headless");
    EXPECT_TRUE(h->PointerPresent());
    // The scripted key becomes available to TakeKey only after input has been pumped; F1 arrives
    // as -59.
    PumpInput(IdleWaitMs, true);
    EXPECT_EQ(TakeKey(), -59);
}

TEST_F(HostChoiceTest, MouseZeroMeansNoPointer) {
    setenv("OPTIGRAD_MOUSE", "0", 1);
    InstallChosenHost();
    ASSERT_NE(CurrentHost(), nullptr);
    EXPECT_FALSE(CurrentHost()->PointerPresent());
}

TEST_F(HostChoiceTest, BadOrMissingScriptStopsTheHostWithTheReason) {
    // The first line is valid, yet one bad line is enough to leave no host installed. The message
    // gives the line number, here 2.
    setenv("OPTIGRAD_SCRIPT", Script("key Enter\nwait forever\n").c_str(), 1);
    InstallChosenHost();
    EXPECT_EQ(CurrentHost(), nullptr);
    EXPECT_EQ(HostStartError(), "Сценарий ввода, строка 2: нужно число миллисекунд");
    // A second attempt must replace the earlier reason with one that names the absent file.
    setenv("OPTIGRAD_SCRIPT", (dir_ / "absent.txt").string().c_str(), 1);
    InstallChosenHost();
    EXPECT_EQ(CurrentHost(), nullptr);
    EXPECT_NE(HostStartError().find("absent.txt"), std::string::npos);
}

TEST_F(HostChoiceTest, ShotsFolderGetsTheFinalPictureAtTheEnd) {
    // The test does not create this folder itself, only names it.
    const std::filesystem::path shots = dir_ / "shots";
    setenv("OPTIGRAD_SHOTS", shots.string().c_str(), 1);
    InstallChosenHost();
    ASSERT_NE(CurrentHost(), nullptr);
    // Static storage lets the captureless lambda below use both arrays and keeps the pointers it
    // hands out valid after the test body ends. The frame is 8 by 4 with one byte per pixel, hence
    // 32 bytes and a pitch of 8.
    static std::uint8_t pixels[8 * 4] = {};
    static Rgb palette[16];
    SetFrameSource([](Frame& f) {
        f.pixels = pixels;
        f.width = 8;
        f.height = 4;
        f.pitch = 8;
        f.palette = palette;
        return true;
    });
    // The frame source must be set by now, since the final picture is written during this call.
    FinishHost();
    EXPECT_TRUE(std::filesystem::exists(shots / "final.png"));
}

}  // namespace
}  // namespace host

// gradtable --animate: the replay of the search as an animated GIF, read back
// with giflib and put together frame by frame as a viewer shows it.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png_writer.h"

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int Gradtable(const std::vector<std::string>& args) {
    std::string command = Quote(GRADTABLE_PATH);
    for (const std::string& a : args) command += " " + Quote(a);
    const int raw = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

struct Animation {
    int width = 0, height = 0;
    std::vector<std::vector<std::uint32_t>> frames;  // each whole, as shown (0x00RRGGBB)
    std::vector<int> delays;
    bool loops = false;
};

bool ReadAnimation(const std::string& path, Animation& a) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return false;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return false;
    }
    a.width = gif->SWidth;
    a.height = gif->SHeight;
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(a.width) * a.height, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const ColorMapObject* map =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x]];
                canvas[static_cast<std::size_t>(d.Top + y) * a.width + d.Left + x] =
                    (std::uint32_t{c.Red} << 16) | (std::uint32_t{c.Green} << 8) | c.Blue;
            }
        a.frames.push_back(canvas);
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(gif, i, &gcb);
        a.delays.push_back(gcb.DelayTime);
        for (int e = 0; e < image.ExtensionBlockCount; ++e)
            if (image.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE) a.loops = true;
    }
    DGifCloseFile(gif, &error);
    return true;
}

class AnimateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/gradtable_animate_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

// A frame a row, the last one the --plot picture with the same marks; each frame
// adds to the one before.
TEST_F(AnimateTest, AFrameARowAndTheLastIsThePlotPicture) {
    struct Case {
        std::vector<std::string> args;
        int rows;
    };
    const Case cases[] = {
        {{}, 10},  // the default maximum: ten rows
        {{"x1^2+3*x2^2+x1*x2-x1", "--min", "--start", "3,2", "--step", "0.3"}, 38},  // a zigzag
        {{"-x1^2-x2^2", "--step", "1.1", "--plot-view", "f"}, 5},  // halvings, F by pass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "default" : c.args[0]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--animate", dir_ + "/replay.gif", "--plot", dir_ + "/whole.png"});
        ASSERT_EQ(Gradtable(args), 0);
        Animation a;
        ASSERT_TRUE(ReadAnimation(dir_ + "/replay.gif", a));
        EXPECT_EQ(a.width, 640);
        EXPECT_EQ(a.height, 350);
        ASSERT_EQ(static_cast<int>(a.frames.size()), c.rows);
        EXPECT_TRUE(a.loops);
        int w = 0, h = 0;
        std::vector<std::uint32_t> whole;
        ASSERT_TRUE(host::ReadPng(dir_ + "/whole.png", w, h, whole));
        ASSERT_EQ(w, a.width);
        ASSERT_EQ(h, a.height);
        EXPECT_TRUE(a.frames.back() == whole) << "the last frame is not the --plot picture";
        for (std::size_t k = 1; k < a.frames.size(); ++k)
            EXPECT_FALSE(a.frames[k] == a.frames[k - 1]) << "frame " << k << " adds nothing";
        EXPECT_GT(a.delays.back(), a.delays.front()) << "the whole search stays longer";
    }
}

// A long search gets a few rows a frame, at most a few hundred frames; a GIF that
// cannot be written fails the run and leaves nothing behind.
TEST_F(AnimateTest, ALongSearchHasAtMostThreeHundredFramesAndAFailureIsReported) {
    // x1 creeps down by 0.9998 a pass: about 15 000 rows.
    ASSERT_EQ(Gradtable({"F=0.0001*x1^2", "--min", "--start", "1000,0", "--step", "1", "--eps",
                         "0.01", "--animate", dir_ + "/long.gif"}),
              0);
    Animation a;
    ASSERT_TRUE(ReadAnimation(dir_ + "/long.gif", a));
    EXPECT_LE(a.frames.size(), 300u);
    EXPECT_GE(a.frames.size(), 250u);

    EXPECT_EQ(Gradtable({"--animate", dir_ + "/no/such/folder/x.gif"}), 4);
    EXPECT_FALSE(fs::exists(dir_ + "/no"));
}

}  // namespace

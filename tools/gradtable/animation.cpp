/*
 * Draws the replay of a search frame by frame with the graph library and packs the frames into one
 * GIF held in memory. WriteAnimation opens the graphics mode, asks AnimationFrames for the replay
 * positions, draws each as colour indices and hands the encoder the rectangle that changed since
 * the frame before. The mode has to be open before the encoder is made, because the palette is
 * read from it. The bytes go to the disk only after the encoder has closed without an error.
 */
#include "tools/gradtable/animation.h"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app/picture/plot_drawing.h"
#include "gdi/graph.h"
#include "tools/gradtable/plot_picture.h"
#include "tools/gradtable/whole_file.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

// The picture of one frame as colour indices, row 0 first.
Pixels DrawFrame(const TPlotData& data, const TPlotOptions& options, int width, int height) {
    graph::SetViewPort(0, 0, width - 1, height - 1, true);
    DrawPlot(data, options, width, height);
    const graph::PageView page = graph::GetPageView(graph::GetActivePage());
    Pixels out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Row by row, because a page row is page.width pixels long, which need not equal the width of
    // the picture.
    for (int y = 0; y < height; ++y)
        std::memcpy(&out[static_cast<std::size_t>(y) * width], page.pixels + y * page.width,
                    static_cast<std::size_t>(width));
    return out;
}

// The rectangle in which two frames differ; false when they are equal.
bool ChangedRect(const Pixels& a, const Pixels& b, int width, int height, int& x1, int& y1, int& x2,
                 int& y2) {
    // An inside-out rectangle: the first differing pixel sets all four sides, and x2 still at -1
    // means there was none. Differences at (3,5) and (7,2) give (3,2)-(7,5).
    x1 = width;
    y1 = height;
    x2 = y2 = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            if (a[i] == b[i]) continue;
            x1 = std::min(x1, x);
            x2 = std::max(x2, x);
            y1 = std::min(y1, y);
            y2 = std::max(y2, y);
        }
    return x2 >= 0;
}

// The encoder writes into memory; the file is written whole afterwards.
int AppendBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    // UserData is the string given to EGifOpen. A result below count would tell giflib that the
    // write failed.
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    return count;
}

// Holds the giflib handle and one running result: a failed call clears ok_, later frames are then
// skipped and Close reports it. The string given must outlive the encoder, since closing still
// appends to it.
class Encoder {
  public:
    Encoder(std::string& out, int width, int height, int colours) : width_(width) {
        int error = 0;
        gif_ = EGifOpen(&out, AppendBytes, &error);
        if (!gif_) return;
        EGifSetGifVersion(gif_, true);
        // Entry i is the colour of pixel value i, so the frames' pixels go into the GIF
        // unconverted.
        std::vector<GifColorType> palette(static_cast<std::size_t>(colours));
        for (int i = 0; i < colours; ++i) {
            const graph::RGB c = graph::PixelRGB(i);
            palette[static_cast<std::size_t>(i)] = {c.r, c.g, c.b};
        }
        ColorMapObject* map = GifMakeMapObject(colours, palette.data());
        // giflib keeps its own copy of the map, so this one can be freed at once.
        ok_ = map && EGifPutScreenDesc(gif_, width, height, 8, 0, map) == GIF_OK;
        GifFreeMapObject(map);
        // Played over and over.
        static const unsigned char app[] = "NETSCAPE2.0";
        static const unsigned char loop[] = {1, 0, 0};
        ok_ = ok_ && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
              EGifPutExtensionBlock(gif_, 11, app) == GIF_OK &&
              EGifPutExtensionBlock(gif_, 3, loop) == GIF_OK &&
              EGifPutExtensionTrailer(gif_) == GIF_OK;
    }
    ~Encoder() { Close(); }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // One frame: the rectangle (x1, y1)-(x2, y2) of `pixels`, kept on screen
    // under the next one, for `delay` hundredths of a second.
    void Frame(const Pixels& pixels, int x1, int y1, int x2, int y2, int delay) {
        if (!ok_) return;
        GraphicsControlBlock gcb{};
        // Frames after the first hold only what changed, so the earlier picture must stay
        // underneath.
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = delay;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        const std::size_t length = EGifGCBToExtension(&gcb, ext);
        ok_ = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), ext) ==
                  GIF_OK &&
              EGifPutImageDesc(gif_, x1, y1, x2 - x1 + 1, y2 - y1 + 1, false, nullptr) == GIF_OK;
        std::vector<GifPixelType> line(static_cast<std::size_t>(x2 - x1 + 1));
        for (int y = y1; ok_ && y <= y2; ++y) {
            // giflib takes a pointer to a line it may alter, so each row goes through a copy.
            std::memcpy(line.data(), &pixels[static_cast<std::size_t>(y) * width_ + x1],
                        line.size());
            ok_ = EGifPutLine(gif_, line.data(), static_cast<int>(line.size())) == GIF_OK;
        }
    }
    bool Close() {
        // A second call, such as the destructor's, finds no handle and does nothing; the first
        // call's result is the one that counts.
        if (!gif_) return false;
        int error = 0;
        const bool closed = EGifCloseFile(gif_, &error) == GIF_OK;
        gif_ = nullptr;
        return ok_ && closed;
    }

  private:
    GifFileType* gif_ = nullptr;
    bool ok_ = false;
    int width_;
};

bool WriteWhole(const std::string& path, const std::string& bytes) {
    std::string temp;
    const int fd = OpenBeside(path, temp);
    if (fd < 0) return false;
    // write may take only part of the bytes, so the loop goes on from where it stopped.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            DiscardBeside(fd, temp);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return CommitBeside(fd, temp, path);
}

}  // namespace

std::vector<int> AnimationFrames(int rows) {
    if (rows < 2) return {0};
    // (rows - 1) / 299 rounded up, which leaves one frame for the final 0. 300 rows give stride 1
    // and 300 frames; 301 rows give stride 2, so 1, 3, … 299 and then 0, 151 frames.
    const int stride = std::max(1, (rows - 1 + AnimationMaxFrames - 2) / (AnimationMaxFrames - 1));
    std::vector<int> frames;
    for (int n = 1; n < rows; n += stride) frames.push_back(n);
    frames.push_back(0);
    return frames;
}

bool WriteAnimation(const std::string& path, const TPlotData& data, const TPlotOptions& options,
                    int width, int height, std::string& error) {
    int driver = 0, mode = 0;
    PlotPictureMode(width, height, driver, mode);
    graph::InitGraph(driver, mode, "");
    if (const int result = graph::GraphResult(); result != graph::grOk) {
        error = "анимацию не нарисовать: графика не открылась (" + std::to_string(result) + ")";
        return false;
    }
    // GifMakeMapObject accepts only powers of two, hence 16 or 256 and nothing between.
    const int colours = graph::GetMaxColor() >= 16 ? 256 : 16;
    std::string bytes;
    bool ok = false;
    {
        Encoder gif(bytes, width, height, colours);
        Pixels previous;
        const std::vector<int> frames = AnimationFrames(static_cast<int>(data.Rows.size()));
        for (std::size_t k = 0; k < frames.size(); ++k) {
            TPlotOptions o = options;
            o.ReplayRows = frames[k];
            const Pixels pixels = DrawFrame(data, o, width, height);
            const int delay = k + 1 == frames.size() ? AnimationLastDelay : AnimationFrameDelay;
            int x1 = 0, y1 = 0, x2 = width - 1, y2 = height - 1;
            // After the first frame only what changed; an unchanged frame still
            // takes its time, as one pixel.
            if (!previous.empty() && !ChangedRect(previous, pixels, width, height, x1, y1, x2, y2))
                x1 = x2 = y1 = y2 = 0;
            gif.Frame(pixels, x1, y1, x2, y2, delay);
            previous = pixels;
        }
        // Closed by hand, because the destructor would lose the result.
        ok = gif.Close();
    }
    graph::CloseGraph();
    if (!ok || !WriteWhole(path, bytes)) {
        error = "--animate: анимацию не удалось записать в «" + path + "»";
        return false;
    }
    return true;
}

/*
 * Draws the search's plot on a graphics device opened for this one picture, reads the pixels back
 * and saves them as a PNG. The size is checked first, then a mode that covers it is opened and the
 * drawing is clipped to the size asked for. The pixels are copied into packed RGB before the
 * device is closed, and encoding works from that copy.
 */
#include "tools/gradtable/plot_picture.h"

#include <cstdint>
#include <vector>

#include "app/picture/plot_drawing.h"
#include "gdi/graph.h"
#include "platform/png_writer.h"
#include "support/dos.h"
#include "support/safefile.h"
#include "support/strutil.h"

void PlotPictureMode(int width, int height, int& driver, int& mode) {
    // Both sides must fit: 640x400 is too tall for the first mode and gets VGAHi, while 700x300 is
    // too wide for either VGA mode.
    if (width <= 640 && height <= 350) {
        driver = graph::VGA;
        mode = graph::VGAMed;
    } else if (width <= 640 && height <= 480) {
        driver = graph::VGA;
        mode = graph::VGAHi;
    } else {
        driver = graph::IBM8514;
        mode = graph::IBM8514Hi;
    }
}

bool WritePlotPicture(const std::string& path, const TPlotData& data, const TPlotOptions& options,
                      int width, int height, std::string& error) {
    if (width < PlotPictureMinWidth || height < PlotPictureMinHeight ||
        width > PlotPictureMaxWidth || height > PlotPictureMaxHeight) {
        error = "размер картинки — от 200x120 до 1024x768";
        return false;
    }
    int driver = 0, mode = 0;
    PlotPictureMode(width, height, driver, mode);
    graph::InitGraph(driver, mode, "");
    if (const int result = graph::GraphResult(); result != graph::grOk) {
        error = "картинку не нарисовать: графика не открылась (" + std::to_string(result) + ")";
        return false;
    }
    graph::SetViewPort(0, 0, width - 1, height - 1, true);
    DrawPlot(data, options, width, height);

    const graph::PageView page = graph::GetPageView(graph::GetActivePage());
    std::vector<std::uint32_t> rgb(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The page's rows are as long as the mode is wide, not the picture. With a 300-wide
            // picture on a 640-wide page, pixel (5, 2) is read at 1285 and stored at 605.
            const graph::RGB c = graph::PixelRGB(page.pixels[y * page.width + x]);
            rgb[static_cast<std::size_t>(y * width + x)] =
                (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
        }
    graph::CloseGraph();
    // Written beside the old picture and put in its place whole: a full disk or a
    // kill on the way leaves the old picture, or none where there was none.
    std::string png;
    // Encoding comes first in the condition, so a failed encoding never reaches the replacement of
    // the file.
    if (!host::EncodePng(width, height, rgb.data(), width, png) ||
        ReplaceFileWith(SystemName(path), png) != 0) {
        error = StrCat("--plot: картинку не удалось записать в «", path, "»");
        return false;
    }
    return true;
}

/*
 * Writes one page of the framebuffer as an 8-bit RGB PNG through libpng, turning each pixel's
 * colour number into RGB with graph::PixelRGB row by row.
 */
#include "tests/gdi/graph_png.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "gdi/graph.h"

namespace graphtest {

bool SavePagePng(const std::string& path, int page) {
    graph::PageView view = graph::GetPageView(page);
    if (!view.pixels) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, so a failure in the png calls below
    // also ends in this branch, with the file closed and false returned.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(view.width),
                 static_cast<png_uint_32>(view.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(view.width) * 3);
    for (int y = 0; y < view.height; ++y) {
        for (int x = 0; x < view.width; ++x) {
            graph::RGB c = graph::PixelRGB(view.pixels[y * view.width + x]);
            row[static_cast<std::size_t>(x) * 3] = c.r;
            row[static_cast<std::size_t>(x) * 3 + 1] = c.g;
            row[static_cast<std::size_t>(x) * 3 + 2] = c.b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing writes out what is still buffered, so an error at that point also counts as a
    // failure.
    return std::fclose(f) == 0;
}

}  // namespace graphtest

// PNG files through libpng.
#include "platform/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>

namespace host {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// libpng's own texts (English) stay off standard error: a failure comes back as
// false and the caller says in its own words what could not be written or read.
[[noreturn]] void QuietError(png_structp png, png_const_charp) {
    // Jumps back to the setjmp of the function that owns this png, where the clean-up is; libpng
    // does not allow an error handler to return.
    png_longjmp(png, 1);
}

void QuietWarning(png_structp, png_const_charp) {}

}  // namespace

namespace {

// The io pointer is the string EncodePng gave to png_set_write_fn; the output arrives in pieces,
// so each goes on the end.
void AppendToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
}

// Given because libpng replaces a null flush function by its own, which would treat the string as
// a FILE.
void NoFlush(png_structp) {}

}  // namespace

bool EncodePng(int width, int height, const std::uint32_t* pixels, int pitch, std::string& bytes) {
    bytes.clear();
    if (width <= 0 || height <= 0) return false;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Built ahead of setjmp, so that a jump back after an error stays within its lifetime and the
    // return frees it.
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    // setjmp gives 0 when first passed; an error in a later libpng call lands here again with 1.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        // Drops the part already encoded: bytes is empty whenever the result is false.
        bytes.clear();
        return false;
    }
    png_set_write_fn(png, &bytes, AppendToString, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Widened before the multiplication, so that the offset of a far row does not overflow
        // int.
        const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            // The cast keeps the low eight bits: 0x00123456 becomes 0x12, 0x34, 0x56, and the top
            // byte is ignored.
            row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<png_byte>(src[x] >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The same bytes as EncodePng, written to the file.
bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels,
              int pitch) {
    // Encoded before the file is opened, as opening with "wb" empties a file already there.
    std::string bytes;
    if (!EncodePng(width, height, pixels, pitch, bytes)) return false;
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    // fflush brings a late write error to light here, since FileCloser drops the result of fclose.
    return std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
           std::fflush(file.get()) == 0;
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint32_t>& pixels) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    png_set_strip_16(png);
    png_set_palette_to_rgb(png);
    png_set_gray_to_rgb(png);
    // Has to come after the conversions and before the queries below, so that the channels and row
    // bytes describe the converted rows.
    png_read_update_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    const int channels = png_get_channels(png, info);
    row.resize(png_get_rowbytes(png, info));
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < width; ++x) {
            // Steps by the channel count, so that a fourth channel, alpha, is passed over.
            const png_byte* p = &row[static_cast<std::size_t>(x * channels)];
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)] =
                (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace host

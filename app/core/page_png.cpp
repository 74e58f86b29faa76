/*
 * Builds a complete PNG in memory as one byte string. A first pass over the pixels numbers the
 * colours and fills the palette, a second packs those numbers into scanlines, and the result is
 * wrapped in a zlib stream and written out as checksummed chunks. The helpers append to the string
 * they are given and keep no state between calls except a constant CRC table.
 */
#include "app/core/page_png.h"

#include <array>
#include <map>

namespace {

std::uint32_t Crc32(const std::string& bytes, std::size_t from) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i)
        c = table[(c ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void Be32(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

void Chunk(std::string& png, const char* type, const std::string& data) {
    Be32(png, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written, because the CRC covers the type and the data but not the
    // length.
    const std::size_t from = png.size();
    png += type;
    png += data;
    Be32(png, Crc32(png, from));
}

// The zlib stream of `raw` in stored blocks (no compression).
std::string StoredZlib(const std::string& raw) {
    std::string z = "\x78\x01";
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        // Adler-32, reduced at every byte so that neither sum can overflow 32 bits.
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t at = 0;
    // A stored block's length field has 16 bits, so 70000 bytes become blocks of 65535 and 4465.
    // Only the last one carries the final flag, and empty input would still give one final block.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        // The length is repeated as its one's complement, which the deflate format requires.
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    Be32(z, (b << 16) | a);
    return z;
}

}  // namespace

std::string IndexedPng(int width, int height, const std::vector<std::uint32_t>& rgb) {
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return "";
    std::map<std::uint32_t, int> index;
    std::string palette;
    for (std::uint32_t c : rgb) {
        if (index.count(c)) continue;
        if (index.size() == 256) return "";
        // Numbers follow first appearance, the same order in which the palette grows, so a number
        // is also its palette position.
        index.emplace(c, static_cast<int>(index.size()));
        palette += static_cast<char>(c >> 16);
        palette += static_cast<char>(c >> 8);
        palette += static_cast<char>(c);
    }
    const int depth = index.size() <= 16 ? 4 : 8;
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        std::uint8_t pending = 0;
        for (int x = 0; x < width; ++x) {
            const int i = index[rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                    static_cast<std::size_t>(x)]];
            if (depth == 8) {
                raw += static_cast<char>(i);
            } else if (x % 2 == 0) {
                // The left pixel takes the high four bits: indices 3 and 10 give 0x3A. With an odd
                // width the last byte's low half stays zero, since each row starts on a new byte.
                pending = static_cast<std::uint8_t>(i << 4);
                if (x == width - 1) raw += static_cast<char>(pending);
            } else {
                raw += static_cast<char>(pending | i);
            }
        }
    }
    std::string header;
    Be32(header, static_cast<std::uint32_t>(width));
    Be32(header, static_cast<std::uint32_t>(height));
    header += static_cast<char>(depth);
    header += '\3';  // indexed colour
    header += std::string(3, '\0');
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(png, "IHDR", header);
    Chunk(png, "PLTE", palette);
    Chunk(png, "IDAT", StoredZlib(raw));
    Chunk(png, "IEND", "");
    return png;
}

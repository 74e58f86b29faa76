#include "support/block_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "support/cp866.h"

namespace {

// The UTF-8 bytes of every code page 866 code shown as its glyph: up to three bytes
// and their count.
struct GlyphBytes {
    char bytes[3];
    std::uint8_t count;
};

const std::array<GlyphBytes, 256>& GlyphTable() {
    static const std::array<GlyphBytes, 256> table = [] {
        std::array<GlyphBytes, 256> t{};
        for (int code = 0; code < 256; ++code) {
            const std::string utf8 = cp866::ToUtf8Glyphs(std::string(1, static_cast<char>(code)));
            GlyphBytes& g = t[static_cast<std::size_t>(code)];
            g.count = static_cast<std::uint8_t>(utf8.size());
            for (std::size_t i = 0; i < utf8.size() && i < 3; ++i) g.bytes[i] = utf8[i];
        }
        return t;
    }();
    return table;
}

// Whether all eight bytes of w are printable ASCII (0x20 to 0x7E), their own glyphs:
// a byte below 0x20 wraps round to set its top bit, one of 0x7F carries into it, and
// one of 0x80 or more has it set.
bool AllPrintable(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101, tops = 0x8080808080808080;
    const std::uint64_t below = (w - ones * 0x20) & ~w;
    const std::uint64_t above = w + ones;
    return ((w | below | above) & tops) == 0;
}

}  // namespace

BlockWriter::BlockWriter(std::FILE* file, std::size_t block) : file_(file), block_(block) {
    buffer_.reserve(std::min(block_, DefaultBlock) + 4096);
}

BlockWriter::~BlockWriter() {
    Flush();
}

void BlockWriter::Append(std::string_view bytes) {
    buffer_.append(bytes);
    Spill();
}

void BlockWriter::Append(char c) {
    buffer_.push_back(c);
    Spill();
}

void BlockWriter::AppendGlyphs(std::string_view cp866Text) {
    const auto& table = GlyphTable();
    const std::size_t at = buffer_.size();
    buffer_.resize(at + cp866Text.size() * 3);
    char* out = buffer_.data() + at;
    const char* in = cp866Text.data();
    const char* const end = in + cp866Text.size();
    while (in < end) {
        // Table lines are mostly digits and blanks: eight at a time while they last.
        std::uint64_t word;
        if (end - in >= 8 && (std::memcpy(&word, in, 8), AllPrintable(word))) {
            std::memcpy(out, &word, 8);
            in += 8;
            out += 8;
            continue;
        }
        const auto code = static_cast<unsigned char>(*in++);
        if (code >= 0x20 && code < 0x7F) {  // printable ASCII is its own glyph
            *out++ = static_cast<char>(code);
            continue;
        }
        const GlyphBytes& g = table[code];
        out[0] = g.bytes[0];
        out[1] = g.bytes[1];
        out[2] = g.bytes[2];
        out += g.count;
    }
    buffer_.resize(static_cast<std::size_t>(out - buffer_.data()));
    Spill();
}

void BlockWriter::Spill() {
    if (buffer_.size() >= block_) Flush();
}

bool BlockWriter::Flush() {
    if (!buffer_.empty() && !failed_) {
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
            failed_ = true;
        else
            written_ += buffer_.size();
    }
    buffer_.clear();
    if (!failed_ && std::fflush(file_) != 0) failed_ = true;
    return !failed_;
}

void BlockWriter::Discard() {
    buffer_.clear();
}

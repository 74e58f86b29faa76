// Output gathered into large blocks: text appended piece by piece (a table line, a
// CSV row) goes to its file a block at a time, so that a long table is neither
// held whole in memory nor written a line at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

class BlockWriter {
  public:
    // 64 KiB: a pipe's whole buffer a write; a larger block costs more in fresh pages
    // of memory than it saves in writes.
    static constexpr std::size_t DefaultBlock = std::size_t{1} << 16;

    // Writes to `file` (not owned, not closed) in blocks of about `block` bytes.
    explicit BlockWriter(std::FILE* file, std::size_t block = DefaultBlock);
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;
    // What is gathered and not yet written is written (Flush).
    ~BlockWriter();

    void Append(std::string_view bytes);
    void Append(char c);
    // Code page 866 text as UTF-8, every code shown as its screen glyph (tab, line
    // feed and carriage return kept), as cp866::ToUtf8Glyphs gives it.
    void AppendGlyphs(std::string_view cp866Text);

    // Writes what is gathered; false when this or an earlier write failed.
    bool Flush();
    // Drops what is gathered and not yet written.
    void Discard();
    bool Failed() const { return failed_; }
    // Bytes handed to the file so far.
    std::size_t Written() const { return written_; }

  private:
    void Spill();  // writes the block once it is full

    std::FILE* file_;
    std::size_t block_;
    std::string buffer_;
    std::size_t written_ = 0;
    bool failed_ = false;
};

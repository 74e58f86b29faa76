// Text files as line lists: reading a file into a text list, writing a list to a
// file, and registered buffers that keep a file in memory until they are closed
// (or the program ends), with per-call line transformations chosen by flags.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TListHead;

// Line transformation flags (combinable). Reading applies, per line: upper,
// lower, trim right, trim left, recode 1, recode 2, comments, empty-line test.
// Writing: upper, lower, trim right, trim left, prefix + line, recode 1,
// recode 2, comments, empty-line test.
enum : std::uint32_t {
    tlUpper = 1,
    tlLower = 2,
    tlRecode2 = 4,  // 1251 -> 866
    tlRecode1 = 8,  // 866 -> 1251
    tlTrimRight = 16,
    tlTrimLeft = 32,
    tlSkipEmpty = 64,  // empty lines are neither stored nor written
    tlComments = 128,  // text from the first ";" is cut; a line left empty is dropped
    tlRewrite = 4096,  // writing replaces the file; otherwise lines are appended
    tlDirect = 65536,  // bypass the registry: the file itself is read or written
};

// Result codes: 0 success, 3 empty name on reading, 203 not enough memory, 204 no
// list to write (or an unchanged buffer closed), -n the I/O error n of opening,
// reading, writing or closing, -1 from CloseTextBuffer for an unknown name.
inline constexpr int tbEmptyName = 3;
inline constexpr int tbNoMemory = 203;
inline constexpr int tbNoList = 204;

struct TextBufferRec {
    std::string FileName;  // upper-cased: the key
    // The name as opened. Host file names are case-sensitive, so the buffer is
    // written back to this name whatever case it is looked up or closed with.
    std::string Path;
    TListHead* Lines = nullptr;
    std::string Prefix;
    std::uint32_t Flags = 0;
    std::uint32_t Flags2 = 0;
    bool Changed = false;
};

// A new list in `list` (the old pointer is overwritten, not released), filled
// from the registered buffer of that name (a copy, no transformation) or, with
// tlDirect or no buffer, from the file.
int LoadTextList(std::string_view name, TListHead*& list, std::uint32_t flags);
// To the registered buffer of that name (its lines replaced by a copy of
// `list`, marked changed; prefix and flags unused) or, with tlDirect or no
// buffer, to the file: appended, or with tlRewrite replaced. Either way the new
// content is written beside the file and put in its place only when complete
// (see SafeFile), so a kill or a full disk leaves the old content, or no file
// where there was none. Missing directories are created.
int WriteTextList(std::string_view name, TListHead* list, std::string_view prefix,
                  std::uint32_t flags);
// Registers a buffer (even when loading fails) and loads it. 204 when there is
// no memory for the entry.
int OpenTextBuffer(std::string_view name, std::uint32_t flags);
// Searched from the last registered; names compared upper-cased.
bool FindTextBuffer(std::string_view name, TextBufferRec*& entry);
// A changed buffer is written to its file (its prefix, its flags + tlDirect)
// and that result returned; unchanged gives 204. The buffer is released.
int CloseTextBuffer(std::string_view name);
// Exit procedure: writes every changed buffer (last registered first), reports
// failures on the console, releases the registry.
void FlushTextBuffers();

// Called after each line written to a file (tests stop a writer here). nullptr
// = none.
using TextLineHook = void (*)(std::string_view fileName, int lineNo);
void SetTextWriteLineHook(TextLineHook hook);

// Starts fresh: an empty registry; FlushTextBuffers on the exit chain.
void TextBufInit();

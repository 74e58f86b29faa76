// gradtable's --output FILE for the table: the lines go into a copy of the file as
// the search makes them (after the file's old content), and the copy takes the
// file's place when the table is complete. The table is never held whole, and a
// run that is killed, fails or ends without a table leaves the file as it was.
#pragma once

#include <string>

#include "support/safefile.h"

class FileOutput {
  public:
    FileOutput() = default;
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;
    // Takes the table's lines back from the search; an unfinished copy is dropped.
    ~FileOutput();

    // Opens the copy of name (code page 866) and takes the table's lines; 0, or the
    // DOS code when no copy can be made (nothing taken).
    int Open(const std::string& name);
    // The table is complete (its two empty lines included): the copy takes the
    // file's place. Whether the file now holds it.
    bool Finish();
    // Set once the table went out: whether the file now holds it.
    bool Written() const { return written_; }
    // Why the copy could not be made or put in place, in gradtable's words (UTF-8).
    std::string Reason(int code) const;

  private:
    static void TakeLine(void* self, std::string_view line);

    SafeFile file_;
    bool open_ = false;
    bool written_ = true;
};

// Files written all or nothing, and the place a name finally leads to. Links are
// followed as the kernel's protected-symlinks rule follows them, by the program
// itself: in a sticky folder that others may write, only a link of the user or of
// the folder's owner is followed. A replacement or an append is written beside the
// file under a name nobody can take beforehand (an unnamed file where the file
// system has them) and put in place in one step; nothing is ever rewritten in
// place, and a write that fails leaves no new file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where a name leads: the folder that holds (or will hold) the file, held open so
// that no link planted later moves the write elsewhere, and the file's name in it.
class FilePlace {
  public:
    FilePlace() = default;
    FilePlace(const FilePlace&) = delete;
    FilePlace& operator=(const FilePlace&) = delete;
    FilePlace(FilePlace&& other) noexcept;
    FilePlace& operator=(FilePlace&& other) noexcept;
    ~FilePlace();

    int DirFd = -1;        // the folder (an O_PATH descriptor); -1 when not found
    std::string Leaf;      // the file's name in that folder (host bytes)
    std::string Path;      // the whole path the name leads to, code page 866
    bool Exists = false;   // something of that name is there (never a link)
    bool ViaLink = false;  // a link was followed on the way
    // A link in a shared folder that the rule does not follow (then the result is
    // dosAccessDenied): its path, code page 866.
    std::string PlantedLink;
};

// Follows name to its place. 0, or dosPathNotFound for a missing or unusable
// folder on the way, dosAccessDenied for a link the rule refuses (PlantedLink set)
// or a name that ends in a folder.
int FindFilePlace(std::string_view name, FilePlace& place);

// The prefix of every scratch name the program gives a file beside a user's file
// (a copy not yet put in place). Such names are never a user's.
inline constexpr std::string_view ScratchPrefix = ".optigrad-tmp-";

// A file written all or nothing: Open, any number of Write, then Commit; the
// destructor (or Abort) drops an uncommitted copy. Results are DOS codes.
class SafeFile {
  public:
    enum class Mode {
        Replace,  // the file's content becomes what is written
        Append,   // the old content followed by what is written
    };
    SafeFile() = default;
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;
    ~SafeFile();

    // Finds the place and makes the copy beside the file (for an append, with the
    // old content in it). Nothing of the user's is changed yet. A file of another
    // user in a shared sticky folder is not appended to.
    int Open(std::string_view name, Mode mode);
    // Buffered; the first failure is kept and returned by every later call.
    int Write(std::string_view bytes);
    // Puts the copy in place: over the old file, or under the name when there was
    // none (a file that appeared there meanwhile is not replaced: access denied).
    int Commit();
    void Abort();

    bool IsOpen() const { return fd_ >= 0; }
    // Set by Open when a link in a shared folder was refused.
    const std::string& PlantedLink() const { return place_.PlantedLink; }
    // Where the file goes, code page 866.
    const std::string& TargetPath() const { return place_.Path; }

  private:
    int Fail(int code);
    int Flush();
    int MakeCopy();
    int CopyOldContent();
    int PutInPlace();

    FilePlace place_;
    Mode mode_ = Mode::Replace;
    int fd_ = -1;
    std::string scratch_;  // name of a named copy; empty for an unnamed one
    std::uint32_t fileMode_ = 0666;
    bool inPlace_ = false;  // an append to a file that cannot be replaced by a copy
    std::int64_t oldSize_ = 0;
    std::string buffer_;
    int error_ = 0;
};

// Writes bytes as the whole new content of name, all or nothing (a picture, a
// settings file); the DOS code.
int ReplaceFileWith(std::string_view name, std::string_view bytes);

// 0 when a copy could be made beside the file the name leads to right now (the
// folder takes a new file and the file may be written); the DOS code of the
// attempt otherwise. Nothing stays.
int ProbeCopyBeside(std::string_view name);
// 0 when the name's file could be created now: the probe is made exclusively and
// removed again at once. The DOS code otherwise.
int ProbeNewFile(std::string_view name);

// Removes the scratch copies and private folders that earlier runs of this user
// left when they were ended on the way (killed, the emergency exit), as long as
// their process no longer runs. Nothing of another user is touched.
void RemoveLeftovers();
// Notes a folder (host path) where a named scratch copy is being made, so that
// RemoveLeftovers finds it there after a kill. Kept in the user's data folder.
void NoteScratchFolder(const std::string& hostDir);

// Whether a process of that number runs (or may: one of another user); true for
// numbers that are none.
bool ProcessStillRuns(long pid);
// The process number in a name "<prefix><pid>-...", or -1 when it has none.
long PidInName(std::string_view name, std::string_view prefix);

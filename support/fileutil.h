// File-name, directory and file-opening operations over the DOS services: the home
// and temporary directories, unique temporary names, opening by mode flags with a
// registry of open files, existence tests, deletion, path splitting, directories.
// Paths are the host's: "/" separates and "/" is the root. No messages are shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/dos.h"

// Mode flags of OpenFile (combinable).
enum : std::uint32_t {
    ofText = 0x4000,     // a text file; otherwise records of the given size
    ofMakeDir = 0x2000,  // create the missing directories of the path first
    ofRead = 0x0400,     // open an existing file for reading
    ofAppend = 0x0800,   // append (record files: read-write); when that fails, create
    ofCreate = 0x1000,   // create, or truncate an existing file
    // A file of the program's own in a folder others may write: links are not
    // followed and only a plain file of this user is opened (DosFile::Private).
    ofPrivate = 0x8000,
};

// Longest file and directory names. DOS allowed 79 and 67; host paths are
// routinely longer, so both take the host's limit. Paths are never cut (a cut
// path names another file): OpenFile refuses a longer name as path not found.
inline constexpr std::size_t MaxFileName = 4095;
inline constexpr std::size_t MaxDirName = 4095;
// Longest part of a host path between two "/".
inline constexpr std::size_t MaxNameComponent = 255;

// One file opened by OpenFile and not yet closed by CloseFile.
struct OpenFileRec {
    int Handle;
    std::uint32_t Mode;
    std::string Name;
};
const std::vector<OpenFileRec>& OpenFiles();

// Opens F by the mode flags (see the flags); returns the I/O result of the
// opening (a result pending before the call counts as the provisional result).
// On success the file is recorded in OpenFiles.
int OpenFile(DosFile& f, std::uint16_t recSize, std::string_view name, std::uint32_t mode);
// A pending I/O result is returned at once and F stays open. Otherwise F is
// closed when it is in OpenFiles (a file opened elsewhere is left open) and the
// result is 0.
int CloseFile(DosFile& f);

void CreateEmptyFile(std::string_view name);
// Hands a file the user saved to the user as well where the host keeps the
// program's files out of the user's reach (a download in the browser); elsewhere
// nothing happens.
void OfferFileToUser(std::string_view name);
// Whether the last result table is kept nowhere (neither written nor printed); the
// host may ask before it is closed while it is.
void NoteUnsavedWork(bool unsaved);
// Why a file could not be created or written, in the user's words: no such
// folder, no permission, disk full, read-only file system, name too long; the
// error unit's text for other codes.
std::string WriteFailureReason(int code, const std::string& name);
// The title (code page 866, hot-letter marks allowed) of the window on top, for the
// host to show beside the picture; said only when it changed.
void NoteTopTitle(std::string_view title);
// Whether the host can hand the user a picture of part of the screen, and the
// handing over (the rectangle in screen pixels, corners inclusive; the file name).
bool CanOfferPicture();
void OfferPicture(int x1, int y1, int x2, int y2, std::string_view name);
bool FileExists(std::string_view name);  // false for ""; opening for reading works
bool FileFound(std::string_view name);   // a directory search finds an entry (attributes 39)
int FindFirstFile(std::string_view path, std::uint16_t attr, SearchRec& rec);
int FindNextFile(SearchRec& rec);
int DeleteFileByName(std::string_view name);  // read-only files are deleted too

std::string DirOf(std::string_view path);  // directory part with its trailing "/"
// A name typed as "~/..." (or "~") names the user's home folder ($HOME), as in
// every file dialog of the system; any other name, and any name while HOME is
// not set, comes back unchanged.
std::string ExpandUserHome(std::string_view name);
// The nearest folder of `name` that exists, with its trailing "/": its own folder,
// else the first parent that is there; "" (the current folder) when none is.
std::string ExistingFolderOf(std::string_view name);
// Directory + name of path + ext; "." is put in front of ext when missing.
std::string ChangeExt(std::string_view path, std::string_view ext);
std::string AddSlash(std::string_view dir);  // "" stays "", "/" stays "/"
std::string CurrentDir();                    // with trailing "/"
void ChDirNoSlash(std::string_view dir);     // sets the I/O result on failure
void ChDirOrMake(std::string_view dir);
// Every missing level (a relative dir from the current directory); the current
// directory is kept.
void MakePath(std::string_view dir);
// The first "%MOTHER_DIR" (any case) becomes HomeDir, without doubling "/".
std::string ExpandMotherDir(std::string_view s);
// TEMP, else TMP, else "/tmp"; made when missing; falls back to "/tmp" when not
// writable and finally to the current directory.
std::string GetTempDir();
// A name of at most 12 characters not yet present in dir, reserved by creating
// it empty (see the shrinking base in the .cpp). The name is taken by exclusive
// creation: an entry already there (a file, a folder, a link) is passed over and
// never opened.
std::string UniqueName(std::string_view dir, std::string_view base, std::string_view ext);
std::string TempFileName(std::string_view dir);  // "" = GetTempDir; names 0.TMP, 1.TMP, ...
// True when a new file cannot be made in dir. The probe is made exclusively
// under an unpredictable name and removed again; nothing there is opened.
bool DirNotWritable(std::string_view dir);

// Where the program keeps its settings, SAVE folder and error log, with trailing
// "/": the environment variable OPTIGRAD_HOME when set (a relative one taken from
// the directory current at FileUtilInit; made there when missing); else the
// directory of the executable (a build tree, a private copy of the program with
// its data/ folder); but for an installed program (see InstalledLayout) or one
// whose directory the user may not write, the per-user folder UserDataHome(),
// made on first use.
const std::string& HomeDir();
// The per-user folder of an installed program: $XDG_DATA_HOME/optigrad/ when
// XDG_DATA_HOME is an absolute path, else $HOME/.local/share/optigrad/; "" when
// HOME is not set either.
std::string UserDataHome();
// True when exeDir has no "data/" folder but "../share/optigrad/" exists beside it:
// the program was installed under a prefix (prefix/bin, prefix/share/optigrad).
bool InstalledLayout(std::string_view exeDir);
// The choice HomeDir makes from its inputs: envHome when not empty; else userDir
// when not empty and the program is installed or exeDir is not writable; else
// exeDir. The result ends in "/" (or is "").
std::string ChooseHomeDir(std::string_view envHome, std::string_view exeDir, bool exeDirWritable,
                          bool installed, std::string_view userDir);

// The directory of the program's read-only data (the font files), with trailing
// "/": the environment variable OPTIGRAD_DATA when set; else the first that exists
// of HomeDir + "data/", the executable's "data/" (the build tree) and the
// executable's "../share/optigrad/" (an installed program); else HomeDir + "data/".
const std::string& DataDir();

// Starts fresh: HomeDir and DataDir from the environment or the program path,
// OpenFiles empty.
void FileUtilInit();

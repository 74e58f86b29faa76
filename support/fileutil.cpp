/*
 * Opens, closes, finds and deletes files through the DOS services, edits path strings, and settles
 * at start-up which folders the program uses. Failures travel through one pending result that
 * IOResult fetches and clears, so many functions here call it once to drop an old result and again
 * to read their own. FileUtilInit fills one shared state with the home and data folders; until it
 * has run, both are empty strings. OpenFile adds to the list of open files in that state and
 * CloseFile takes entries out. The write probe and the temporary names rest on exclusive creation.
 */
#include "support/fileutil.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/host.h"
#include "support/cp866.h"
#include "support/error.h"
#include "support/exitchain.h"
#include "support/strutil.h"

namespace {

struct FileUtilState {
    std::string homeDir;
    std::string dataDir;
    std::vector<OpenFileRec> openFiles;
};

// Built on the first call, so it is ready whatever order other static objects are constructed in.
FileUtilState& S() {
    static FileUtilState state;
    return state;
}

std::string Cut(std::string_view s, std::size_t max) {
    return std::string(s.substr(0, max));
}

// Changes a to z only and keeps the length, so a position found in the result is valid in the
// original text too; ExpandMotherDir depends on that.
std::string AsciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A trailing "/" goes unless the directory is the root.
std::string DropSlash(std::string_view dir) {
    std::string d(dir);
    // One slash goes, not a run of them: "a//" becomes "a/".
    if (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

// Names UniqueName passes over before it gives up (a folder filled by others).
constexpr std::uint64_t kMaxNamesTried = 100000;

// Eight random hexadecimal digits and ".TMP": a name nobody can plant beforehand.
std::string RandomProbeName() {
    std::uint32_t v = 0;
    if (getentropy(&v, sizeof v) != 0) {
        // Without system randomness the clock's nanoseconds and the process id are mixed, so that
        // two processes probing at once get different names.
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        v = static_cast<std::uint32_t>(ts.tv_nsec) ^ static_cast<std::uint32_t>(getpid() << 16);
    }
    char buf[16];
    // Eight digits, ".TMP" and the closing zero take 13 of the 16 bytes; 0x1A2B gives
    // "00001A2B.TMP".
    std::snprintf(buf, sizeof buf, "%08X.TMP", static_cast<unsigned>(v));
    return buf;
}

std::string DefaultTempDir() {
    return "/tmp";
}

void OpenForReading(DosFile& f, std::uint32_t mode) {
    if (!f.Text && mode == ofRead) {
        // Exactly ofRead: the record file is opened read-only.
        int saved = DosFileMode();
        // DosFileMode is shared by later openings, so the old value is put back right after the
        // reset. With a further flag, such as ofRead | ofPrivate, or with mode 0, this branch is
        // skipped and the mode in force applies.
        DosFileMode() = 0;
        DosReset(f);
        DosFileMode() = saved;
        return;
    }
    DosReset(f);
}

// A part of the host path longer than a file name may be, or the whole too long.
bool NameTooLong(const std::string& name) {
    const std::string host = HostPath(name);
    if (host.size() > MaxFileName) return true;
    // Measures each part between slashes: "/a/bb" gives lengths 0, 1 and 2. A last part without a
    // slash ends at the end of the string.
    for (std::size_t start = 0; start < host.size();) {
        std::size_t end = host.find('/', start);
        if (end == std::string::npos) end = host.size();
        if (end - start > MaxNameComponent) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

const std::vector<OpenFileRec>& OpenFiles() {
    return S().openFiles;
}

// The flags are tried in the order read, append, create, and the first match wins; mode 0 counts
// as reading. A mode with none of the three, such as ofText alone, opens nothing.
int OpenFile(DosFile& f, std::uint16_t recSize, std::string_view nameIn, std::uint32_t mode) {
    std::string name(nameIn);
    IOResult();  // a pending result is only provisional: the opening decides
    // A cut name would name another file: one that is too long is refused.
    if (name.size() > MaxFileName) {
        // The name is assigned even though the file is refused, so F carries it without being
        // open.
        DosAssign(f, name, (mode & ofText) != 0, recSize);
        return dosPathNotFound;
    }
    DosAssign(f, name, (mode & ofText) != 0, recSize);
    f.Private = (mode & ofPrivate) != 0;
    if (mode & ofMakeDir) {
        // The result is dropped because the opening below reports a folder that is still missing.
        MakePath(DirOf(name));
        IOResult();
    }
    if ((mode & ofRead) || mode == 0) {
        OpenForReading(f, mode);
    } else if (mode & ofAppend) {
        if (f.Text)
            DosAppend(f);
        else
            DosReset(f);
        // Fetching the result here also clears it, so after a failed append the final result is
        // that of DosRewrite alone. Whatever made the append fail leads here, not just a missing
        // file.
        if (IOResult() != 0) DosRewrite(f);
    } else if (mode & ofCreate) {
        DosRewrite(f);
    }
    int result = IOResult();
    // DosIsOpen keeps a mode that opened nothing out of the list, although its result is 0.
    if (result == 0 && DosIsOpen(f)) S().openFiles.push_back({f.Handle, mode, name});
    return result;
}

int CloseFile(DosFile& f) {
    if (int pending = IOResult(); pending != 0) return pending;
    auto& files = S().openFiles;
    for (auto it = files.begin(); it != files.end(); ++it) {
        // The handle alone is not enough: a closed F may still hold a number that now belongs to
        // another listed file.
        if (it->Handle == f.Handle && DosIsOpen(f)) {
            DosClose(f);
            // Erasing invalidates the iterator, so the loop has to end here.
            files.erase(it);
            break;
        }
    }
    return 0;
}

std::string WriteFailureReason(int code, const std::string& name) {
    switch (code) {
        case dosFileNotFound:
        case dosPathNotFound:
            // Both codes can also stem from the name's length, as when OpenFile refuses a long
            // name with dosPathNotFound, so the length is checked before the folder is blamed.
            if (NameTooLong(name)) return "Слишком длинное имя файла"_cp;
            return "Нет такой папки"_cp;
        case dosAccessDenied:
            return "Нет прав на запись"_cp;
        case ioWriteProtected:
            return "Диск только для чтения"_cp;
        case ioDiskWrite:
            return "Диск переполнен"_cp;
        case dosTooManyOpenFiles:
            return "Открыто слишком много файлов"_cp;
        default:
            return ErrorText(code);
    }
}

void OfferFileToUser(std::string_view name) {
    if (IsPrinterName(name)) return;
    if (host::Host* h = host::CurrentHost()) h->OfferFile(HostPath(name));
}

void NoteUnsavedWork(bool unsaved) {
    if (host::Host* h = host::CurrentHost()) h->NoteUnsavedWork(unsaved);
}

// Compares the title as it will be shown, without "~" and outer blanks, so "~F~ile" after "File"
// is not announced again.
void NoteTopTitle(std::string_view title) {
    static std::string said;
    std::string plain;
    for (char c : title)
        if (c != '~') plain += c;
    const std::string utf8 = cp866::ToUtf8(Trim(plain));
    if (utf8 == said) return;
    said = utf8;
    if (host::Host* h = host::CurrentHost()) h->ShowTitle(utf8);
}

bool CanOfferPicture() {
    const host::Host* h = host::CurrentHost();
    return h && h->CanOfferPicture();
}

void OfferPicture(int x1, int y1, int x2, int y2, std::string_view name) {
    // Asks the host again, so a caller that did not check CanOfferPicture first does no harm.
    if (host::Host* h = host::CurrentHost(); h && h->CanOfferPicture())
        h->OfferPicture(x1, y1, x2, y2, std::string(name));
}

// An existing file is emptied, since ofCreate truncates; a failure is passed over silently.
void CreateEmptyFile(std::string_view name) {
    DosFile f;
    if (OpenFile(f, 1, name, ofCreate) == 0) CloseFile(f);
}

// Tests by really opening the file read-only, so one the user may not read counts as absent.
// FileFound looks at the directory entry instead and needs no right to read.
bool FileExists(std::string_view name) {
    if (name.empty()) return false;
    DosFile f;
    if (OpenFile(f, 1, name, ofRead) != 0) return false;
    CloseFile(f);
    return true;
}

bool FileFound(std::string_view name) {
    SearchRec rec;
    // faDirectory is not in the mask, so the search does not ask for folders.
    return DosFindFirst(name, faReadOnly | faHidden | faSysFile | faArchive, rec) == 0;
}

int FindFirstFile(std::string_view path, std::uint16_t attr, SearchRec& rec) {
    return DosFindFirst(path, static_cast<std::uint8_t>(attr), rec);
}

int FindNextFile(SearchRec& rec) {
    return DosFindNext(rec);
}

int DeleteFileByName(std::string_view name) {
    IOResult();
    // The host deletes a read-only file as it is; clearing its attributes first
    // would change the file under its other names (a link, a second hard link).
    DosErase(name);
    return IOResult();
}

std::string DirOf(std::string_view path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    return std::string(path.substr(0, slash + 1));
}

std::string ExpandUserHome(std::string_view name) {
    // Only the user's own home is meant: "~other/x" comes back as it is.
    if (name != "~" && name.substr(0, 2) != "~/") return std::string(name);
    std::string home = DosGetEnv("HOME");
    if (home.empty()) return std::string(name);
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // Keeps the slash after "~": with HOME "/home/u/", "~/x" becomes "/home/u/x" and "~" becomes
    // "/home/u".
    return home + std::string(name.substr(1));
}

// Climbs one level per turn: for "/a/b/c.txt" it tries "/a/b/", then "/a/", then "/". A relative
// "x/y.txt" ends with "" once "x/" is found missing.
std::string ExistingFolderOf(std::string_view name) {
    std::string dir = DirOf(name);
    while (!dir.empty()) {
        std::error_code ec;
        // With the error code passed in, a folder that cannot be examined counts as missing
        // instead of raising an exception.
        if (std::filesystem::is_directory(HostPath(dir), ec)) return dir;
        if (dir == "/") return {};
        dir.pop_back();  // its "/"
        dir = DirOf(dir);
    }
    return {};
}

std::string ChangeExt(std::string_view path, std::string_view extIn) {
    // The cut comes before the dot is added, so ".HTML" becomes ".HTM" while "HTML" becomes
    // ".HTML". An empty extension removes the old one.
    std::string ext = Cut(extIn, 4);
    if (!ext.empty() && ext[0] != '.') ext = "." + ext;
    auto slash = path.find_last_of('/');
    std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view name = path.substr(nameStart);
    auto dot = name.find_last_of('.');
    // Only the last dot of the name counts: "d.x/a.b.txt" with "BAK" gives "d.x/a.b.BAK". A dot in
    // first place belongs to the name, so ".profile" keeps its whole name.
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(path.substr(0, nameStart)) + std::string(name) + ext;
}

std::string AddSlash(std::string_view dir) {
    std::string d(dir);
    // An empty directory means the current one; a slash added to it would name the root.
    if (!d.empty() && d.back() != '/') d.push_back('/');
    return d;
}

std::string CurrentDir() {
    return AddSlash(DosGetDir());
}

void ChDirNoSlash(std::string_view dir) {
    DosChDir(DropSlash(dir));
}

void ChDirOrMake(std::string_view dir) {
    ChDirNoSlash(dir);
    if (IOResult() == 0) return;
    // Makes the last level only; MakePath is the one that creates missing parents.
    DosMkDir(DropSlash(dir));
    if (IOResult() == 0) ChDirNoSlash(dir);
}

// Leaves no result pending, even when a level could not be made, so a caller that must know tests
// the folder afterwards, as FindHomeDir does.
void MakePath(std::string_view dirIn) {
    std::string current = DosGetDir();
    std::string dir = DropSlash(dirIn);
    // The walk changes into each level: a relative path is named from the
    // directory current at the call, so every prefix is made absolute first.
    if (!dir.empty() && dir.front() != '/') dir = AddSlash(current) + dir;
    std::size_t pos = 0;
    while (!dir.empty()) {
        auto slash = dir.find('/', pos);
        std::string prefix = slash == std::string::npos ? dir : dir.substr(0, slash);
        // The prefix is empty before a leading slash. For "a/b" called from "/w", the prefixes
        // entered are "/w", "/w/a" and "/w/a/b".
        if (!prefix.empty()) {
            ChDirNoSlash(prefix);
            // Changing into the level serves as the test of its existence; only a level that
            // cannot be entered is created.
            if (IOResult() != 0) {
                DosMkDir(prefix);
                if (IOResult() != 0) break;
                ChDirNoSlash(prefix);
                IOResult();
            }
        }
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    // Reached after a failure as well, so the walk does not leave the program in another
    // directory.
    DosChDir(current);
    IOResult();
}

std::string ExpandMotherDir(std::string_view sIn) {
    static constexpr std::string_view kPlaceholder = "%MOTHER_DIR";
    std::string s(sIn);
    auto p = AsciiUpper(s).find(kPlaceholder);
    if (p == std::string::npos) return s;
    s.erase(p, kPlaceholder.size());
    const std::string& home = HomeDir();
    // With the home "/h/", "%MOTHER_DIR/x" has become "/x" here; dropping that slash gives "/h/x"
    // rather than "/h//x".
    if (p < s.size() && s[p] == '/' && !home.empty() && home.back() == '/') s.erase(p, 1);
    s.insert(p, home);
    return s;
}

std::string GetTempDir() {
    IOResult();
    std::string candidate = DosGetEnv("TEMP");
    if (candidate.empty()) candidate = DosGetEnv("TMP");
    if (candidate.empty()) candidate = DefaultTempDir();
    std::string remembered = DosGetDir();
    // The limit on retries ends the loop when "/tmp" cannot be entered and the starting directory
    // is not writable; the two would otherwise replace each other forever.
    for (int retries = 0;; ++retries) {
        bool failed = candidate.empty();
        if (!failed) {
            ChDirOrMake(candidate);
            failed = IOResult() != 0;
        }
        if (failed) candidate = remembered;
        if (DirNotWritable(candidate) && DropSlash(candidate) != DefaultTempDir() && retries < 3) {
            candidate = DefaultTempDir();
            continue;
        }
        break;
    }
    // ChDirOrMake has moved into the candidate, so the caller's directory is restored.
    DosChDir(remembered);
    IOResult();
    return AddSlash(candidate);
}

// Returns the name without its folder and leaves the empty file in place, which keeps the name
// taken until the caller opens it.
std::string UniqueName(std::string_view dirIn, std::string_view baseIn, std::string_view extIn) {
    std::string dir = AddSlash(dirIn);
    std::string base = Cut(baseIn, 8);
    std::string ext = Cut(extIn, 4);
    std::size_t keep = base.size();
    std::uint64_t n = 0;
    std::string name;
    for (;;) {
        name = (base.substr(0, keep) + std::to_string(n)).substr(0, 8) + ext;
        ++n;
        // The base gives up a character once the counter needs more digits
        // than are left; until then, long bases repeat a name on purpose.
        std::uint64_t room = 1;
        // Room is the count of numbers that fit behind the kept base. With "ABCDEFGH" it is 1, so
        // numbers 0 and 1 both give "ABCDEFGH"; then the base shrinks and number 2 gives
        // "ABCDEFG2".
        for (std::size_t i = keep; i < 8; ++i) room *= 10;
        if (room < n && keep > 0) --keep;
        if (DosNameTaken(dir + name)) {
            if (n < kMaxNamesTried) continue;
            break;
        }
        // Reserved by exclusive creation: whatever appears under the name in the
        // meantime is not opened, and the next name is tried.
        DosFile f;
        DosAssign(f, dir + name, false, 1);
        DosCreateNew(f);
        if (IOResult() == 0) {
            DosClose(f);
            IOResult();
            break;
        }
        // When creation failed although the name is free, the folder itself refuses, and other
        // names would fail too.
        if (!DosNameTaken(dir + name) || n >= kMaxNamesTried) break;
    }
    return name;
}

// Only the name comes back, so a caller passing "" has to put GetTempDir in front of it. The empty
// base leaves all eight characters to the counter.
std::string TempFileName(std::string_view dir) {
    std::string d = dir.empty() ? GetTempDir() : std::string(dir);
    return UniqueName(d, "", ".TMP");
}

bool DirNotWritable(std::string_view dirIn) {
    IOResult();
    std::string dir = AddSlash(dirIn);
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = dir + RandomProbeName();
        DosFile f;
        DosAssign(f, name, false, 1);
        DosCreateNew(f);
        if (IOResult() == 0) {
            DosClose(f);
            IOResult();
            DeleteFileByName(name);
            return false;
        }
        // A free name that could not be created means the folder refuses new files. A taken one
        // was a chance collision, and another random name is tried, up to eight in all.
        if (!DosNameTaken(name)) return true;
    }
    return true;
}

const std::string& HomeDir() {
    return S().homeDir;
}

const std::string& DataDir() {
    return S().dataDir;
}

std::string UserDataHome() {
    std::string base = DosGetEnv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
    if (base.empty() || base[0] != '/') {
        std::string home = DosGetEnv("HOME");
        // The empty result tells ChooseHomeDir that there is no per-user folder, so the program's
        // own directory is used.
        if (home.empty()) return {};
        base = AddSlash(home) + ".local/share";
    }
    return AddSlash(base) + "optigrad/";
}

// Works from its arguments alone, without touching disk or environment. An installed program in
// "/usr/bin/" gets userDir, or "/usr/bin/" itself when userDir is empty.
std::string ChooseHomeDir(std::string_view envHome, std::string_view exeDir, bool exeDirWritable,
                          bool installed, std::string_view userDir) {
    std::string home;
    if (!envHome.empty())
        home = envHome;
    else if (!userDir.empty() && (installed || !exeDirWritable))
        home = userDir;
    else
        home = exeDir;
    // Not cut to a directory name's length: the host's paths are longer.
    return AddSlash(home);
}

namespace {

std::string ExecutableDir() {
    std::string path = ProgramPath();
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Start-up tests: a pending I/O result is dropped first.
bool IsDirectory(const std::string& dir) {
    IOResult();
    // An empty path stands for the current directory, which has to be named "." here. The result
    // is cleared afterwards because a missing folder is a normal answer.
    int attr = DosGetFAttr(dir.empty() ? std::string(".") : dir);
    IOResult();
    return attr >= 0 && (attr & faDirectory) != 0;
}

bool Writable(const std::string& dir) {
    return IsDirectory(dir) && DosCanWrite(dir.empty() ? std::string(".") : dir);
}

// "dir/../" written plainly: the parent of dir, with trailing "/".
std::string ParentDir(std::string_view dir) {
    std::string d = DropSlash(dir);
    auto slash = d.find_last_of('/');
    if (slash == std::string::npos || d == "/") return "/";
    return d.substr(0, slash + 1);
}

// "/usr/bin/" leads to "/usr/share/optigrad/".
std::string InstalledDataDir(std::string_view exeDir) {
    return ParentDir(exeDir) + "share/optigrad/";
}

std::string FindHomeDir(const std::string& exeDir) {
    std::string envHome = DosGetEnv("OPTIGRAD_HOME");
    // A relative folder is named from where the program was started, once: no
    // later change of the current directory moves it.
    if (!envHome.empty() && envHome.front() != '/') envHome = CurrentDir() + envHome;
    std::string home = ChooseHomeDir(envHome, exeDir, Writable(exeDir), InstalledLayout(exeDir),
                                     envHome.empty() ? UserDataHome() : std::string());
    if (home != AddSlash(exeDir)) {
        // Made now, before the first line of the error log is written there.
        MakePath(home);
        IOResult();
        // A per-user folder that cannot be made leaves the program where it was.
        if (envHome.empty() && !IsDirectory(home)) home = AddSlash(exeDir);
    }
    return home;
}

std::string FindDataDir(const std::string& home, const std::string& exeDir) {
    std::string env = DosGetEnv("OPTIGRAD_DATA");
    // Taken as given, without testing that the folder exists.
    if (!env.empty()) return AddSlash(env);
    const std::string candidates[] = {
        home + "data/",
        AddSlash(exeDir) + "data/",
        InstalledDataDir(exeDir),
    };
    for (const std::string& dir : candidates)
        if (IsDirectory(dir)) return dir;
    // With no folder found, the path under the home is still returned, so DataDir is not left
    // empty.
    return candidates[0];
}

}  // namespace

bool InstalledLayout(std::string_view exeDir) {
    return !IsDirectory(AddSlash(exeDir) + "data/") && IsDirectory(InstalledDataDir(exeDir));
}

void FileUtilInit() {
    NoteUnitStart("FileUtil");
    auto& s = S();
    s.openFiles.clear();
    std::string exeDir = ExecutableDir();
    // The home comes first because the search for the data folder starts in it. Clearing the list
    // above only forgets the files; it closes none.
    s.homeDir = FindHomeDir(exeDir);
    s.dataDir = FindDataDir(s.homeDir, exeDir);
}

#include "support/safefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <vector>

#include "support/dos.h"
#include "support/fileutil.h"
#include "support/strutil.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#define OPTIGRAD_LINUX_FILES 1
#endif

namespace {

#ifdef OPTIGRAD_LINUX_FILES
constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
#endif
// Bytes gathered before they go to the copy.
constexpr std::size_t kPiece = 64 * 1024;

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

#ifdef OPTIGRAD_LINUX_FILES
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string JoinShown(const std::vector<std::string>& dirs, bool absolute) {
    std::string out = absolute ? "/" : "";
    for (const std::string& d : dirs) out += d + "/";
    return out;
}

// The kernel's protected-symlinks rule: a link in a sticky folder that others may
// write is followed only when it belongs to the follower or to the folder's owner.
bool LinkMayBeFollowed(const struct stat& folder, const struct stat& link) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (!shared) return true;
    return link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

bool ReadLinkAt(int dirFd, const std::string& name, std::string& target) {
    std::vector<char> buf(4096);
    const ssize_t n = ::readlinkat(dirFd, name.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) return false;
    target.assign(buf.data(), static_cast<std::size_t>(n));
    return true;
}

#endif

std::string RandomHex() {
    std::uint64_t v = 0;
    if (::getentropy(&v, sizeof v) != 0) {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        v = static_cast<std::uint64_t>(ts.tv_nsec) * 0x9E3779B97F4A7C15ull ^
            static_cast<std::uint64_t>(::getpid());
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string ScratchName() {
    return std::string(ScratchPrefix) + std::to_string(::getpid()) + "-" + RandomHex();
}

// A name beside the file, as the folder's descriptor takes it: the name alone, or
// on a host without them (the place's leaf is then the whole path) with the folder.
std::string Beside(const FilePlace& place, const std::string& name) {
#ifdef OPTIGRAD_LINUX_FILES
    (void)place;
    return name;
#else
    const std::size_t slash = place.Leaf.find_last_of('/');
    return slash == std::string::npos ? name : place.Leaf.substr(0, slash + 1) + name;
#endif
}

// The permissions a new file gets, as open() would give them.
std::uint32_t NewFileMode() {
#ifdef OPTIGRAD_LINUX_FILES
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<std::uint32_t>(mask);
#else
    return 0644u;  // the browser's store reports a mask that shuts everything
#endif
}

// The list of folders where named copies were made, one "<pid> <folder>" a line.
std::string ScratchListPath() {
    const std::string home = UserDataHome();
    return home.empty() ? std::string() : HostPath(home) + "scratch-folders";
}

}  // namespace

// ---- FilePlace ------------------------------------------------------------------

FilePlace::FilePlace(FilePlace&& other) noexcept {
    *this = std::move(other);
}

FilePlace& FilePlace::operator=(FilePlace&& other) noexcept {
    if (this != &other) {
        CloseFd(DirFd);
        DirFd = other.DirFd;
        other.DirFd = -1;
        Leaf = std::move(other.Leaf);
        Path = std::move(other.Path);
        Exists = other.Exists;
        ViaLink = other.ViaLink;
        PlantedLink = std::move(other.PlantedLink);
    }
    return *this;
}

FilePlace::~FilePlace() {
    CloseFd(DirFd);
}

#ifndef OPTIGRAD_LINUX_FILES
// A host of one user (the browser's file store): no one else can plant a link, so
// the name is followed as it stands and the file is reached by its whole path.
int FindFilePlace(std::string_view name, FilePlace& place) {
    place = FilePlace{};
    std::string host = HostPath(name);
    if (host.empty()) return ioFileNotAssigned;
    if (host.back() == '/') return dosAccessDenied;
    struct stat st {};
    if (::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = ::realpath(host.c_str(), nullptr);
        if (real) {
            host = real;
            std::free(real);
            place.ViaLink = true;
        }
    }
    const std::size_t slash = host.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : host.substr(0, slash + 1);
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dosPathNotFound;
    const bool found = ::stat(host.c_str(), &st) == 0;
    if (found && S_ISDIR(st.st_mode)) return dosAccessDenied;
    place.DirFd = AT_FDCWD;
    place.Leaf = host;
    place.Exists = found;
    place.Path = SystemName(host);
    return 0;
}
#else
int FindFilePlace(std::string_view name, FilePlace& place) {
    place = FilePlace{};
    const std::string host = HostPath(name);
    if (host.empty()) return ioFileNotAssigned;
    if (host.back() == '/') return dosAccessDenied;  // a folder is no file
    bool absolute = host.front() == '/';
    int dir = ::open(absolute ? "/" : ".", kDirFlags);
    if (dir < 0) return dosPathNotFound;
    std::vector<std::string> shown;  // the folders walked, for the path shown
    std::deque<std::string> rest;
    for (std::string& part : SplitPath(host)) rest.push_back(std::move(part));
    int links = 0;
    auto fail = [&dir](int code) {
        CloseFd(dir);
        return code;
    };
    while (!rest.empty()) {
        std::string part = std::move(rest.front());
        rest.pop_front();
        if (part == ".") continue;
        const bool last = rest.empty();
        struct stat st {};
        const bool found = ::fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!found && errno != ENOENT) return fail(DosCodeFromErrno(errno));
        if (!found && !last) return fail(dosPathNotFound);
        if (found && S_ISLNK(st.st_mode)) {
            struct stat folder {};
            if (::fstat(dir, &folder) != 0) return fail(dosPathNotFound);
            if (!LinkMayBeFollowed(folder, st)) {
                place.PlantedLink = SystemName(JoinShown(shown, absolute) + part);
                return fail(dosAccessDenied);
            }
            std::string target;
            if (++links > kMaxLinks || !ReadLinkAt(dir, part, target) || target.empty())
                return fail(dosPathNotFound);
            place.ViaLink = true;
            std::vector<std::string> parts = SplitPath(target);
            for (auto it = parts.rbegin(); it != parts.rend(); ++it) rest.push_front(*it);
            if (target.back() == '/' && last) return fail(dosAccessDenied);
            if (target.front() == '/') {
                CloseFd(dir);
                dir = ::open("/", kDirFlags);
                if (dir < 0) return dosPathNotFound;
                shown.clear();
                absolute = true;
            }
            continue;
        }
        if (last) {
            if (found && S_ISDIR(st.st_mode)) return fail(dosAccessDenied);
            place.Exists = found;
            place.Leaf = part;
            break;
        }
        if (!S_ISDIR(st.st_mode)) return fail(dosPathNotFound);
        const int next = ::openat(dir, part.c_str(), kDirFlags | O_NOFOLLOW);
        if (next < 0) return fail(dosPathNotFound);
        CloseFd(dir);
        dir = next;
        if (part == "..") {
            if (!shown.empty() && shown.back() != "..")
                shown.pop_back();
            else if (!absolute)
                shown.push_back(part);
        } else {
            shown.push_back(part);
        }
    }
    if (place.Leaf.empty()) return fail(dosAccessDenied);
    place.DirFd = dir;
    place.Path = SystemName(JoinShown(shown, absolute) + place.Leaf);
    return 0;
}
#endif

// ---- SafeFile -------------------------------------------------------------------

SafeFile::~SafeFile() {
    Abort();
}

int SafeFile::Fail(int code) {
    if (error_ == 0) error_ = code;
    return error_;
}

int SafeFile::MakeCopy() {
#ifdef OPTIGRAD_LINUX_FILES
    // An unnamed file: nothing of it is left when the program is killed. It is put
    // in place through its /proc name, so /proc must be there.
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd_ = ::openat(place_.DirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0) return 0;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            return DosCodeFromErrno(errno, true);
    }
#endif
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = Beside(place_, ScratchName());
        if (attempt == 0) {
            char buf[4096];
            std::string dir;
#ifdef OPTIGRAD_LINUX_FILES
            const std::string self = StrCat("/proc/self/fd/", std::to_string(place_.DirFd));
            const ssize_t n = ::readlink(self.c_str(), buf, sizeof buf - 1);
            if (n > 0) dir.assign(buf, static_cast<std::size_t>(n));
#else
            (void)buf;
            dir = HostPath(DirOf(place_.Path));
            if (dir.empty()) dir = ".";
#endif
            if (!dir.empty()) NoteScratchFolder(dir);
        }
        fd_ = ::openat(place_.DirFd, name.c_str(),
                       O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            scratch_ = name;
            return 0;
        }
        if (errno != EEXIST) return DosCodeFromErrno(errno, true);
    }
    return dosAccessDenied;
}

int SafeFile::CopyOldContent() {
    const int old = ::openat(place_.DirFd, place_.Leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (old < 0) return DosCodeFromErrno(errno);
    std::vector<char> buf(kPiece);
    int result = 0;
    std::int64_t copied = 0;
    for (;;) {
        const ssize_t n = ::read(old, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = ioDiskRead;
            break;
        }
        if (n == 0) break;
        if ((result =
                 DosWriteHost(fd_, std::string_view(buf.data(), static_cast<std::size_t>(n)))) != 0)
            break;
        copied += n;
    }
    ::close(old);
    if (result != 0) return result;
    // A Ctrl-Z at the end of a text file is overwritten by what follows.
    char last = 0;
    if (copied > 0 && ::pread(fd_, &last, 1, copied - 1) == 1 && last == 26) {
        if (::ftruncate(fd_, copied - 1) != 0) return DosCodeFromErrno(errno, true);
        ::lseek(fd_, copied - 1, SEEK_SET);
    }
    return 0;
}

int SafeFile::Open(std::string_view name, Mode mode) {
    Abort();
    error_ = 0;
    mode_ = mode;
    inPlace_ = false;
    if (int rc = FindFilePlace(name, place_); rc != 0) return Fail(rc);
    fileMode_ = NewFileMode();
    if (place_.Exists) {
        struct stat st {};
        if (::fstatat(place_.DirFd, place_.Leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return Fail(DosCodeFromErrno(errno));
        // A device, pipe or folder under the file's name is never written.
        if (!S_ISREG(st.st_mode)) return Fail(dosAccessDenied);
        // A file the user may not write is reported, never replaced behind its
        // back (the folder may well allow the replacement).
        if (::faccessat(place_.DirFd, place_.Leaf.c_str(), W_OK, 0) != 0)
            return Fail(dosAccessDenied);
        fileMode_ = st.st_mode & 07777;
        if (mode == Mode::Append) {
            struct stat folder {};
            ::fstat(place_.DirFd, &folder);
            const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
            const bool ours = st.st_uid == ::geteuid();
            // What another user put in a shared folder is not written to (the
            // kernel's protected-regular rule).
            if (shared && !ours && st.st_uid != folder.st_uid) return Fail(dosAccessDenied);
            // A file of another user, or one with several names, stays that file:
            // a copy would take it over or part it from its other names. It is
            // appended to in place and cut back when that fails.
            if (!ours || st.st_nlink != 1) {
                inPlace_ = true;
                fd_ = ::openat(place_.DirFd, place_.Leaf.c_str(),
                               O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
                if (fd_ < 0) return Fail(DosCodeFromErrno(errno, true));
                oldSize_ = st.st_size;
                return 0;
            }
        }
    }
    if (int rc = MakeCopy(); rc != 0) return Fail(rc);
    if (place_.Exists && mode == Mode::Append) {
        if (int rc = CopyOldContent(); rc != 0) {
            const int code = Fail(rc);
            Abort();
            return code;
        }
    }
    return 0;
}

int SafeFile::Flush() {
    if (error_ != 0 || buffer_.empty()) return error_;
    const int rc = DosWriteHost(fd_, buffer_);
    buffer_.clear();
    return rc != 0 ? Fail(rc) : 0;
}

int SafeFile::Write(std::string_view bytes) {
    if (fd_ < 0) return Fail(ioFileNotOpen);
    if (error_ != 0) return error_;
    buffer_.append(bytes);
    if (buffer_.size() >= kPiece) return Flush();
    return 0;
}

int SafeFile::PutInPlace() {
    const char* leaf = place_.Leaf.c_str();
    if (!scratch_.empty()) {
        // A file that appeared under a new name meanwhile is not replaced.
        const bool replaces = place_.Exists;
        int rc = 0;
#ifdef OPTIGRAD_LINUX_FILES
        if (!replaces)
            rc = ::renameat2(place_.DirFd, scratch_.c_str(), place_.DirFd, leaf, RENAME_NOREPLACE);
        else
            rc = ::renameat(place_.DirFd, scratch_.c_str(), place_.DirFd, leaf);
        if (rc != 0 && !replaces && (errno == EINVAL || errno == ENOSYS)) {
            rc = ::linkat(place_.DirFd, scratch_.c_str(), place_.DirFd, leaf, 0);
            if (rc == 0) ::unlinkat(place_.DirFd, scratch_.c_str(), 0);
        }
#else
        // A host of one user (the browser): no one else can make the name meanwhile.
        (void)replaces;
        rc = ::renameat(place_.DirFd, scratch_.c_str(), place_.DirFd, leaf);
#endif
        if (rc != 0) return DosCodeFromErrno(errno, true);
        scratch_.clear();
        return 0;
    }
#ifdef OPTIGRAD_LINUX_FILES
    const std::string self = StrCat("/proc/self/fd/", std::to_string(fd_));
    if (!place_.Exists) {
        if (::linkat(AT_FDCWD, self.c_str(), place_.DirFd, leaf, AT_SYMLINK_FOLLOW) != 0)
            return DosCodeFromErrno(errno, true);
        return 0;
    }
    // Over an old file: a name of its own first, then the one-step rename.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = ScratchName();
        if (attempt == 0) {
            char buf[4096];
            const std::string dirSelf = StrCat("/proc/self/fd/", std::to_string(place_.DirFd));
            const ssize_t n = ::readlink(dirSelf.c_str(), buf, sizeof buf - 1);
            if (n > 0) NoteScratchFolder(std::string(buf, static_cast<std::size_t>(n)));
        }
        if (::linkat(AT_FDCWD, self.c_str(), place_.DirFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return DosCodeFromErrno(errno, true);
        }
        if (::renameat(place_.DirFd, name.c_str(), place_.DirFd, leaf) != 0) {
            const int err = errno;
            ::unlinkat(place_.DirFd, name.c_str(), 0);
            return DosCodeFromErrno(err, true);
        }
        return 0;
    }
#endif
    return dosAccessDenied;
}

int SafeFile::Commit() {
    if (fd_ < 0) return Fail(ioFileNotOpen);
    Flush();
    if (error_ == 0 && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        Fail(DosCodeFromErrno(errno, true));
    if (inPlace_) {
        // A failed append takes back what it added.
        if (error_ != 0 && ::ftruncate(fd_, static_cast<off_t>(oldSize_)) != 0) {
        }
        CloseFd(fd_);
        inPlace_ = false;
        return error_;
    }
    if (error_ == 0 && ::fchmod(fd_, static_cast<mode_t>(fileMode_)) != 0)
        Fail(DosCodeFromErrno(errno, true));
    if (error_ == 0)
        if (int rc = PutInPlace(); rc != 0) Fail(rc);
    const int result = error_;
    Abort();
    error_ = result;
    return result;
}

void SafeFile::Abort() {
    if (fd_ >= 0 && inPlace_) {
        if (::ftruncate(fd_, static_cast<off_t>(oldSize_)) != 0) {
        }
    }
    CloseFd(fd_);
    if (!scratch_.empty()) ::unlinkat(place_.DirFd, scratch_.c_str(), 0);
    scratch_.clear();
    buffer_.clear();
    inPlace_ = false;
}

// ---- Helpers ----------------------------------------------------------------------

int ReplaceFileWith(std::string_view name, std::string_view bytes) {
    SafeFile file;
    if (int rc = file.Open(name, SafeFile::Mode::Replace); rc != 0) return rc;
    if (int rc = file.Write(bytes); rc != 0) return rc;
    return file.Commit();
}

int ProbeCopyBeside(std::string_view name) {
    SafeFile file;
    return file.Open(name, SafeFile::Mode::Replace);
}

int ProbeNewFile(std::string_view name) {
    FilePlace place;
    if (int rc = FindFilePlace(name, place); rc != 0) return rc;
    if (place.Exists) return dosAccessDenied;
    const int fd = ::openat(place.DirFd, place.Leaf.c_str(),
                            O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return DosCodeFromErrno(errno, true);
    ::close(fd);
    ::unlinkat(place.DirFd, place.Leaf.c_str(), 0);
    return 0;
}

// ---- Leftovers --------------------------------------------------------------------

void NoteScratchFolder(const std::string& folder) {
    const std::string list = ScratchListPath();
    if (list.empty()) return;
    // Kept whole: a later start may run elsewhere.
    std::string hostDir = folder.empty() ? std::string(".") : folder;
    if (hostDir.front() != '/') {
        char* real = ::realpath(hostDir.c_str(), nullptr);
        if (!real) return;
        hostDir = real;
        std::free(real);
    }
    // Once per folder and process.
    static std::vector<std::string> noted;
    static pid_t notedBy = 0;
    if (notedBy != ::getpid()) {
        noted.clear();
        notedBy = ::getpid();
    }
    for (const std::string& dir : noted)
        if (dir == hostDir) return;
    noted.push_back(hostDir);
    MakePath(UserDataHome());
    IOResult();
    const int fd =
        ::open(list.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string line = std::to_string(::getpid()) + " " + hostDir + "\n";
    if (::write(fd, line.data(), line.size()) < 0) {
    }
    ::close(fd);
}

namespace {

// The scratch copies of a process that no longer runs, in one folder.
void RemoveScratchOf(const std::string& hostDir, long pid) {
    const int dir = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return;
    DIR* d = ::fdopendir(dir);
    if (!d) {
        ::close(dir);
        return;
    }
    const std::string prefix = std::string(ScratchPrefix) + std::to_string(pid) + "-";
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        if (std::string_view(e->d_name).substr(0, prefix.size()) == prefix)
            names.emplace_back(e->d_name);
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(dir, name.c_str(), 0);
    }
    ::closedir(d);
}

}  // namespace

void RemoveLeftovers() {
    const std::string list = ScratchListPath();
    if (list.empty()) return;
    const int fd = ::open(list.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::string keep;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const long pid = std::strtol(line.c_str(), nullptr, 10);
        if (ProcessStillRuns(pid)) {
            keep += line + "\n";
            continue;
        }
        RemoveScratchOf(line.substr(space + 1), pid);
    }
    if (keep.size() == text.size()) return;
    // The lines of processes still running stay. The list is this user's alone and
    // only a guide: it is cut and rewritten in place.
    const int out = ::open(list.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) return;
    if (!keep.empty() && ::write(out, keep.data(), keep.size()) < 0) {
    }
    ::close(out);
}

bool ProcessStillRuns(long pid) {
    if (pid <= 0) return true;  // not a number of ours: left alone
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long PidInName(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) return -1;
    long pid = 0;
    std::size_t i = prefix.size();
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        pid = pid * 10 + (name[i] - '0');
        if (pid > (1L << 30)) return -1;
    }
    if (i == prefix.size() || i >= name.size() || name[i] != '-') return -1;
    return pid;
}

/*
 * Carries DOS-style file, printer, directory, search, date and program calls out on a POSIX host.
 * One process-wide state holds a pending error code: file calls record a failure there, and those
 * that check it do nothing until IOResult reads and clears it. Names arrive in code page 866 and
 * are turned into UTF-8 before system calls. A file is assigned, opened, used and closed in that
 * order; text output gathers in a buffer until a flush, while block reads and writes go straight
 * to the descriptor. Printing feeds either a command's pipe or a scratch file handed to the host,
 * and finishes in the close.
 */
#include "support/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "platform/host.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/exitchain.h"

namespace {

// Shared by all the calls below. A nonzero inOutRes blocks file work, a diskFreeLimit of -1 means
// no limit, and args holds the program's own name at index 0.
struct DosState {
    int inOutRes = 0;
    int fileMode = 2;
    int dosError = 0;
    std::int64_t diskFreeLimit = -1;
    int printerWaitMs = DefaultPrinterWaitMs;
    HeapStatusFunc heapStatus = nullptr;
    std::vector<std::string> args;
};

// A function-local static is built on first use, so calls made before DosInit still find valid
// defaults.
DosState& S() {
    static DosState state;
    return state;
}

bool Pending() {
    return S().inOutRes != 0;
}

void Fail(int code) {
    SetIOResult(code);
}
// Reads errno at once, so it has to follow the failed call directly. The writing flag changes the
// outcome for EIO alone.
void FailErrno(bool writing = false) {
    Fail(DosCodeFromErrno(errno, writing));
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// For "a/b.txt" the part "a" is tested. A bare name or one directly under the root has a parent
// that surely exists, so the answer is false without a system call. The stat may overwrite errno,
// so callers save it first.
bool ParentMissing(const std::string& hostPath) {
    auto slash = hostPath.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return false;
    struct stat st {};
    return ::stat(hostPath.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

// ENOENT is "path not found" when the directory part is missing.
void FailOpen(const std::string& hostPath) {
    int err = errno;
    if (err == ENOENT && ParentMissing(hostPath))
        Fail(dosPathNotFound);
    else
        Fail(DosCodeFromErrno(err));
}

// The largest size_t value, kept apart from 0, which means the file ended before any byte was
// read.
constexpr std::size_t kReadFailed = static_cast<std::size_t>(-1);

// Reads up to len bytes at the file's position, or at byte `at` without moving it when
// `at` >= 0; gives the bytes read (fewer at the end of the file) or kReadFailed.
std::size_t ReadAllHost(int fd, char* data, std::size_t len, off_t at = -1) {
    std::size_t got = 0;
    // One read may give less than was asked for, so the loop goes on until len is reached or a
    // read gives 0. With 60 bytes left and 100 wanted, the result is 60. An error after a partial
    // read gives kReadFailed, and the count so far is lost.
    while (got < len) {
        ssize_t n = at >= 0 ? ::pread(fd, data + got, len - got, at + static_cast<off_t>(got))
                            : ::read(fd, data + got, len - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return kReadFailed;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Writes at the file's position, or at byte `at` without moving it when `at` >= 0.
bool WriteAllHost(int fd, const char* data, std::size_t len, off_t at = -1) {
    // Held by reference, so bytes written below are taken off the shared limit and later writes
    // see less room.
    auto& limit = S().diskFreeLimit;
    bool full = false;
    // Writes what still fits and then reports a full disk. With a limit of 100 and 150 bytes to
    // write, 100 go out, the limit falls to 0 and the result is false.
    if (limit >= 0 && static_cast<std::int64_t>(len) > limit) {
        len = static_cast<std::size_t>(limit);
        full = true;
    }
    while (len > 0) {
        ssize_t n = at >= 0 ? ::pwrite(fd, data, len, at) : ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (at >= 0) at += n;
        data += n;
        len -= static_cast<std::size_t>(n);
        if (limit >= 0) limit -= n;
    }
    if (full) {
        // No system call has failed here, so errno is set by hand; DosCodeFromErrno then gives
        // callers ioDiskWrite, as for a disk that is really full.
        errno = ENOSPC;
        return false;
    }
    return true;
}

// ---- The printer device ----

std::string PrinterCommand() {
    // A variable that is set but empty counts as unset. Its text goes to the shell unchanged, so
    // it may hold arguments.
    if (const char* cmd = std::getenv("OPTIGRAD_PRINTER"); cmd && *cmd) return cmd;
    // The first program that can be executed wins. The "exec" makes the shell become that program,
    // so the awaited process is the print command itself.
    for (const char* dir : {"/usr/bin/lp", "/bin/lp", "/usr/local/bin/lp"})
        if (::access(dir, X_OK) == 0) return std::string("exec ") + dir + " -o raw";
    return {};
}

// The host's own printing: the job is gathered in a private scratch file.
bool StartHostPrinter(DosFile& f) {
    // mkstemp fills in the X characters within this string and creates the file, so the string
    // afterwards holds the real name.
    std::string spool = "/tmp/optigrad-print-XXXXXX";
    const int fd = ::mkstemp(spool.data());
    if (fd < 0) return false;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // PrinterPid stays unset on this path: FlushWriteBuf then writes to the scratch file like any
    // file, and StopPrinter recognises the job by its nonempty PrinterSpool.
    f.Handle = fd;
    f.PrinterSpool = spool;
    return true;
}

// Runs after DosClose has flushed and closed the write descriptor, so the scratch file is
// complete. It is read back whole and unlinked even when reading failed; the job succeeds only if
// the host accepts the text.
bool StopHostPrinter(DosFile& f) {
    const std::string spool = f.PrinterSpool;
    f.PrinterSpool.clear();
    std::string job;
    const int fd = ::open(spool.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0;
    char buf[4096];
    // An interrupted read keeps ok true and is tried again; another error clears ok, which ends
    // the loop before the next read.
    for (ssize_t n; ok && (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        job.append(buf, static_cast<std::size_t>(n));
    }
    if (fd >= 0) ::close(fd);
    ::unlink(spool.c_str());
    host::Host* h = host::CurrentHost();
    return ok && h && h->PrintText(cp866::ToUtf8Glyphs(job));
}

bool StartPrinter(DosFile& f) {
    if (host::Host* h = host::CurrentHost(); h && h->CanPrint()) return StartHostPrinter(f);
#if defined(__EMSCRIPTEN__)
    return false;  // a page starts no commands: its printing is the browser's
#else
    std::string cmd = PrinterCommand();
    if (cmd.empty()) return false;
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    // The child reads the job as its standard input. It must close both original pipe ends: while
    // it held the write end itself, it would never see the end of the job. Exit code 127 is
    // reached only when the shell cannot be started, and StopPrinter takes it as a failed print.
    // Parent and child both call setpgid, so the group exists whichever runs first.
    if (pid == 0) {
        // A group of its own, so that a command that runs too long goes with all
        // it started.
        ::setpgid(0, 0);
#ifdef __linux__
        // When the program ends during the wait (its window closed), so does the command.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        ::dup2(fds[0], 0);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    ::close(fds[0]);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    // Written without blocking: a command that does not read is waited for only
    // until its time is up.
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    // A print command that stops reading must give a write error, not end us.
    std::signal(SIGPIPE, SIG_IGN);
    f.Handle = fds[1];
    f.PrinterPid = pid;
    // The time starts here and covers both feeding the command and waiting for it to finish. A
    // negative setting counts as 0, so the first wait is refused at once.
    f.PrinterDeadline = host::NowMs() + static_cast<std::uint64_t>(std::max(S().printerWaitMs, 0));
    return true;
#endif
}

// One step of waiting for the print command: the host's window keeps repainting
// and may be closed meanwhile. The step ends early when fd is ready (the command
// reads, or has ended); a step the command leaves unanswered is counted on the
// program's clock, so that its time runs out on a virtual clock too. False when
// the time is up or the program is to end.
bool WaitForPrinter(const DosFile& f, int fd, short events) {
    const std::uint64_t now = host::NowMs();
    if (now >= f.PrinterDeadline || host::EndRequested()) return false;
    host::PumpInput(0, false);
    // A step is at most 20 ms and does not pass the deadline: with 7 ms left, it lasts 7. The
    // check above makes sure the subtraction cannot wrap.
    const int step = static_cast<int>(std::min<std::uint64_t>(20, f.PrinterDeadline - now));
    bool answered = false;
    if (fd >= 0) {
        pollfd p{fd, events, 0};
        // A hangup or error on the descriptor also counts as an answer; the caller then repeats
        // its own call and learns the result there.
        answered = ::poll(&p, 1, step) > 0;
    } else {
        ::usleep(static_cast<useconds_t>(step) * 1000);
    }
    if (!answered) host::Waited(static_cast<std::uint64_t>(step));
    return true;
}

// A descriptor that turns readable when the child pid ends (-1 where the system
// has none: the wait then goes in whole steps).
int ChildEndFd(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
#else
    (void)pid;
    return -1;
#endif
}

// Writes all of data to the print command within its time.
bool WriteToPrinter(DosFile& f, const char* data, std::size_t len) {
    // The pipe takes as much as it has room for, so a partial write only moves data forward and
    // the loop goes on.
    while (len > 0) {
        const ssize_t n = ::write(f.Handle, data, len);
        if (n > 0) {
            data += n;
            len -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the pipe is full. Each wait is one short step, and the write fails once
        // WaitForPrinter says the time is up or the program is to end. A command that has gone
        // gives EPIPE, which fails at once.
        if (n < 0 && errno == EAGAIN && WaitForPrinter(f, f.Handle, POLLOUT)) continue;
        return false;
    }
    return true;
}

// The pipe's write end must be closed beforehand, as DosClose does, since the command may wait for
// the end of its input. True means the job was printed as far as the command's exit code tells.
bool StopPrinter(DosFile& f) {
    if (!f.PrinterSpool.empty()) return StopHostPrinter(f);
    int status = 0;
    pid_t pid = f.PrinterPid;
    // Forgotten before the wait, so a second call finds no process and does not wait for or signal
    // a number the system may have given to another.
    f.PrinterPid = -1;
    if (pid <= 0) return true;
    // The command is waited for until its time is up, then ended with all it
    // started: a command that never ends is a device that does not answer.
    const int endFd = ChildEndFd(pid);
    pid_t done = 0;
    do {
        // WNOHANG gives 0 while the command still runs. The loop then takes one waiting step and
        // asks again, so the window stays alive during a long job.
        done = ::waitpid(pid, &status, WNOHANG);
    } while ((done < 0 && errno == EINTR) || (done == 0 && WaitForPrinter(f, endFd, POLLIN)));
    if (endFd >= 0) ::close(endFd);
    // Only a normal exit with code 0 is success; a command ended by a signal has failed.
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return false;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    // After the kill signals this waits without a time limit, to collect the process and leave no
    // zombie behind.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
}

// ---- Text buffers ----

bool FlushWriteBuf(DosFile& f) {
    if (f.WriteBuf.empty()) return true;
    // A running print command takes the path with a deadline. Plain files and the host's scratch
    // file go through WriteAllHost and so count against the disk limit too.
    bool ok = f.Device && f.PrinterPid > 0
                  ? WriteToPrinter(f, f.WriteBuf.data(), f.WriteBuf.size())
                  : WriteAllHost(f.Handle, f.WriteBuf.data(), f.WriteBuf.size());
    // Emptied even after a failure: what could not be written is dropped and not sent again when
    // the file is closed.
    f.WriteBuf.clear();
    if (!ok) Fail(f.Device ? ioDeviceWriteFault : DosCodeFromErrno(errno, true));
    return ok;
}

// Fills the read buffer; false at the end of the host file or on error.
bool FillReadBuf(DosFile& f) {
    if (f.ReadPos < f.ReadBuf.size()) return true;
    // The end is remembered until ResetBuffers, so a file that grows meanwhile still reads as
    // finished.
    if (f.HostEof) return false;
    f.ReadBuf.assign(std::max<std::size_t>(f.BufSize, 128), '\0');
    f.ReadPos = 0;
    ssize_t n;
    do {
        n = ::read(f.Handle, f.ReadBuf.data(), f.ReadBuf.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        // An empty buffer with ReadPos at 0 keeps the rule that bytes are waiting only while
        // ReadPos is below the buffer's size.
        f.ReadBuf.clear();
        Fail(ioDiskRead);
        return false;
    }
    f.ReadBuf.resize(static_cast<std::size_t>(n));
    if (n == 0) {
        f.HostEof = true;
        return false;
    }
    return true;
}

int PeekChar(DosFile& f) {
    if (!FillReadBuf(f)) return -1;
    // Without the cast, bytes from 128 up could turn negative, and byte 255 would look like the -1
    // that means the end.
    unsigned char c = static_cast<unsigned char>(f.ReadBuf[f.ReadPos]);
    // The mark is not consumed, so each later peek stops at it again and the text behind it is not
    // reached.
    if (c == 26) return -1;  // Ctrl-Z ends a text file
    return c;
}

bool CheckOpen(const DosFile& f) {
    if (f.State == fmClosed) {
        Fail(ioFileNotOpen);
        return false;
    }
    return true;
}

// Throws away text not yet written, so a flush has to come first, as in DosClose.
void ResetBuffers(DosFile& f) {
    f.ReadBuf.clear();
    f.ReadPos = 0;
    f.HostEof = false;
    f.WriteBuf.clear();
}

void OpenHost(DosFile& f, int flags, int state) {
    if (Pending()) return;
    if (f.State != fmClosed) DosClose(f);
    // Closing the previous file may itself have failed; the new one is then left unopened and that
    // error stays for IOResult.
    if (Pending()) return;
    ResetBuffers(f);
    if (f.Name.empty()) {
        Fail(ioFileNotAssigned);
        return;
    }
    std::string host = HostPath(f.Name);
    // A private file is truncated only once it is known to be ours.
    const bool truncate = f.Private && (flags & O_TRUNC) != 0 && (flags & O_EXCL) == 0;
    // O_NOFOLLOW refuses a symbolic link as the last part of the name. With O_TRUNC taken out, a
    // rewrite of a private file empties it by ftruncate, after the owner and link checks below.
    if (f.Private) flags = (flags & ~O_TRUNC) | O_NOFOLLOW;
    // Without waiting: opening a pipe would wait for its other end.
    int fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK, f.Private ? 0600 : 0666);
    if (fd < 0) {
        FailOpen(host);
        return;
    }
    // Only plain files are files here (the printer is reached by its DOS name): a
    // directory, device or pipe under a file's name is refused as DOS refuses a
    // directory, so that no read waits or runs for ever.
    struct stat st {};
    // The checks ask the open descriptor, not the name, so they concern the very file that will be
    // used. A private file must belong to the effective user and have no second hard link.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (f.Private && (st.st_uid != ::geteuid() || st.st_nlink != 1))) {
        ::close(fd);
        Fail(dosAccessDenied);
        return;
    }
    if (truncate && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        FailErrno(true);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Set only after each check has passed; a refused open leaves the file closed with its
    // descriptor released.
    f.Handle = fd;
    f.State = state;
}

bool SameChar(char a, char b) {
    // Folds A to Z only and asks no locale, so code page 866 letters above 127 must match byte for
    // byte.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

// The DOS wildcards only: "*" any run of characters, "?" any one; every other
// character stands for itself ("[" and "\" too), ASCII letters in either case.
// With leadingPeriod a name's leading "." is matched only by a "." in the pattern.
bool WildMatch(std::string_view name, std::string_view pattern, bool leadingPeriod) {
    if (leadingPeriod && !name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.'))
        return false;
    constexpr std::size_t none = std::string_view::npos;
    // star is the place of the last "*", and resume is where the name goes on after the run it
    // covers. For "AAB" and "*AB", the first try fails at the second "A" against "B"; the star
    // then takes one character, and "AB" matches from position 1.
    std::size_t n = 0, p = 0, star = none, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || SameChar(pattern[p], name[n]))) {
            ++n;
            ++p;
        } else if (star != none) {
            // Lets the last star swallow one more character and tries the rest of the pattern
            // again. Earlier stars need no second try, since the last one can take up the
            // difference.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up, so the match holds only if nothing but stars was left in the pattern.
    return p == pattern.size();
}

bool MatchName(const std::string& name, const std::string& pattern) {
    // These two accept dot names as well, unlike other patterns, which need a leading "." of their
    // own for them.
    if (pattern == "*.*" || pattern == "*") return true;
    bool wild = pattern.find_first_of("*?") != std::string::npos;
    if (!wild) return name == pattern;
    // "NAME.*" also matches "NAME" as DOS did.
    if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        WildMatch(name, std::string_view(pattern).substr(0, pattern.size() - 2), false))
        return true;
    return WildMatch(name, pattern, true);
}

std::uint8_t AttrOf(const std::string& hostPath, const std::string& base, const struct stat& st) {
    std::uint8_t attr = 0;
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else
        attr |= faArchive;
    // A leading dot is what marks a file as hidden on the host. An unwritable ".profile" gets
    // archive, hidden and read-only together.
    if (!base.empty() && base[0] == '.' && base != "." && base != "..") attr |= faHidden;
    // Read-only is a file the user cannot write; a folder the user cannot write is
    // still a folder to list and enter (DosCanWrite tells whether it takes files).
    if (!S_ISDIR(st.st_mode) && ::access(hostPath.c_str(), W_OK) != 0) attr |= faReadOnly;
    return attr;
}

std::int32_t PackedTimeOf(time_t t) {
    struct tm lt {};
    localtime_r(&t, &lt);
    // The tm fields count years from 1900 and months from 0. The stamp is in local time.
    return PackDosDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                           lt.tm_sec);
}

// Hidden, system and directory entries need their bit in the mask.
bool AttrAccepted(std::uint8_t entry, std::uint8_t mask) {
    // A hidden file with a mask of faDirectory leaves faHidden uncovered and is rejected; with
    // faHidden in the mask it passes. Archive and read-only do not bar an entry.
    std::uint8_t special = entry & (faHidden | faSysFile | faDirectory);
    return (special & ~mask) == 0;
}

HeapStatus StandInHeapStatus() {
    return {640 * 1024, 640 * 1024};
}

}  // namespace

// ---- Codes --------------------------------------------------------------------

std::string DosErrorName(int code) {
    // A code without a case here is shown as its decimal number.
    switch (code) {
        case dosOk:
            return "dosOk";
        case dosInvalidFunction:
            return "dosInvalidFunction";
        case dosFileNotFound:
            return "dosFileNotFound";
        case dosPathNotFound:
            return "dosPathNotFound";
        case dosTooManyOpenFiles:
            return "dosTooManyOpenFiles";
        case dosAccessDenied:
            return "dosAccessDenied";
        case dosInvalidHandle:
            return "dosInvalidHandle";
        case dosInvalidAccessCode:
            return "dosInvalidAccessCode";
        case dosInvalidDrive:
            return "dosInvalidDrive";
        case dosCannotRemoveCurrentDir:
            return "dosCannotRemoveCurrentDir";
        case dosNotSameDevice:
            return "dosNotSameDevice";
        case dosNoMoreFiles:
            return "dosNoMoreFiles";
        case ioDiskRead:
            return "ioDiskRead";
        case ioDiskWrite:
            return "ioDiskWrite";
        case ioFileNotAssigned:
            return "ioFileNotAssigned";
        case ioFileNotOpen:
            return "ioFileNotOpen";
        case ioNotOpenForInput:
            return "ioNotOpenForInput";
        case ioNotOpenForOutput:
            return "ioNotOpenForOutput";
        case ioInvalidFormat:
            return "ioInvalidFormat";
        case ioWriteProtected:
            return "ioWriteProtected";
        case ioDriveNotReady:
            return "ioDriveNotReady";
        case ioDeviceWriteFault:
            return "ioDeviceWriteFault";
        case ioDeviceReadFault:
            return "ioDeviceReadFault";
        case ioHardwareFailure:
            return "ioHardwareFailure";
        default:
            return std::to_string(code);
    }
}

// Reading clears the code, and that is what lets the blocked file calls work again. Callers
// therefore keep the value if they need it twice.
int IOResult() {
    int r = S().inOutRes;
    S().inOutRes = 0;
    return r;
}

int PendingIOResult() {
    return S().inOutRes;
}

void SetIOResult(int code) {
    // The first error wins: follow-up failures do not hide the cause. Passing 0 clears nothing;
    // IOResult does that.
    if (S().inOutRes == 0) S().inOutRes = code;
}

// Several host errors share one DOS code. An existing name (EEXIST) and a folder that is not empty
// (ENOTEMPTY) both become dosAccessDenied. ENOENT always gives "file not found" here; callers that
// can tell a missing directory decide that themselves.
int DosCodeFromErrno(int err, bool writing) {
    switch (err) {
        case 0:
            return 0;
        case ENOENT:
            return dosFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return dosPathNotFound;
        case EMFILE:
        case ENFILE:
            return dosTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EEXIST:
        case ENOTEMPTY:
        case ETXTBSY:
            return dosAccessDenied;
        case EROFS:
            return ioWriteProtected;
        case EBADF:
            return dosInvalidHandle;
        case EBUSY:
            return dosCannotRemoveCurrentDir;
        case EXDEV:
            return dosNotSameDevice;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ioDiskWrite;
        case EPIPE:
            return ioDeviceWriteFault;
        case EIO:
            return writing ? ioDiskWrite : ioDiskRead;
        case ENXIO:
        case ENODEV:
            return ioDriveNotReady;
        case EINVAL:
            return dosInvalidFunction;
        default:
            return ioHardwareFailure;
    }
}

// ---- Files --------------------------------------------------------------------

int& DosFileMode() {
    return S().fileMode;
}

bool IsPrinterName(std::string_view name) {
    std::string up = Upper(name);
    // One trailing colon is dropped, so "lpt1:" is the printer just as "LPT1" is, while "PRN.TXT"
    // remains a plain file.
    if (!up.empty() && up.back() == ':') up.pop_back();
    return up == "PRN" || up == "LPT1";
}

// Asks in the same order as StartPrinter, but starts nothing.
bool PrinterAvailable() {
    if (host::Host* h = host::CurrentHost(); h && h->CanPrint()) return true;
    return !PrinterCommand().empty();
}

std::string PrinterCommandName() {
    if (host::Host* h = host::CurrentHost(); h && h->CanPrint()) return {};
    if (const char* cmd = std::getenv("OPTIGRAD_PRINTER"); cmd && *cmd) {
        std::string name = cp866::FromUtf8(cmd);
        // The result is at most 28 characters: a longer command keeps 25 and gets three dots.
        // Cutting after the conversion is harmless, as code page 866 uses one byte per character.
        if (name.size() > 28) name = name.substr(0, 25) + "...";
        return name;
    }
    return PrinterCommand().empty() ? std::string() : std::string("lp");
}

void DosAssign(DosFile& f, std::string_view name, bool text, std::uint16_t recSize) {
    if (f.State != fmClosed) {
        // Assigning an open file variable: the run time would lose the handle;
        // here the host descriptor is released instead of leaking.
        ::close(f.Handle);
    }
    // Puts all fields back to their defaults, so settings such as Private or a text buffer size
    // have to be made after the assign.
    f = DosFile{};
    f.Name = std::string(name);
    f.Text = text;
    // Positions and sizes are divided by RecSize later, so it must not be 0.
    f.RecSize = recSize == 0 ? 1 : recSize;
    f.Device = IsPrinterName(name);
}

void DosSetTextBuf(DosFile& f, std::size_t size) {
    // Takes effect at the next refill in FillReadBuf; bytes already buffered are still read.
    f.BufSize = size < 128 ? 128 : size;
}

void DosReset(DosFile& f) {
    if (f.Device) {
        if (Pending()) return;
        Fail(ioNotOpenForInput);
        return;
    }
    if (f.Text) {
        OpenHost(f, O_RDONLY, fmInput);
        return;
    }
    int mode = S().fileMode;
    // Mode 0 opens for reading, 1 for writing and other values for both. The state is fmInOut in
    // each case, so a write to a file opened with mode 0 is refused by the system and not by the
    // state check.
    int flags = mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR;
    OpenHost(f, flags, fmInOut);
}

void DosRewrite(DosFile& f) {
    if (f.Device) {
        if (Pending()) return;
        if (f.State != fmClosed) DosClose(f);
        if (Pending()) return;
        ResetBuffers(f);
        if (!StartPrinter(f)) {
            Fail(ioDeviceWriteFault);
            return;
        }
        f.State = fmOutput;
        return;
    }
    OpenHost(f, (f.Text ? O_WRONLY : O_RDWR) | O_CREAT | O_TRUNC, f.Text ? fmOutput : fmInOut);
}

void DosCreateNew(DosFile& f) {
    if (f.Device) {
        DosRewrite(f);
        return;
    }
    // Must be set before OpenHost, which then creates the file for its owner only. It stays set
    // until the next DosAssign, so later opens of the same variable are checked too.
    f.Private = true;
    // With O_EXCL an existing name makes the open fail, which is reported as dosAccessDenied.
    OpenHost(f, (f.Text ? O_WRONLY : O_RDWR) | O_CREAT | O_EXCL, f.Text ? fmOutput : fmInOut);
}

void DosAppend(DosFile& f) {
    if (f.Device) {
        DosRewrite(f);
        return;
    }
    // Without O_CREAT a missing file is an error and is not created.
    OpenHost(f, O_WRONLY | O_APPEND, fmOutput);
    if (f.State != fmOutput) return;
    // A Ctrl-Z at the end of a text file is overwritten by what follows.
    off_t size = ::lseek(f.Handle, 0, SEEK_END);
    if (size <= 0) return;
    // The file's own descriptor is open for writing only, so the last byte is read through a
    // second one. If that cannot be opened, the check is skipped and the append goes on.
    int rd = ::open(HostPath(f.Name).c_str(), O_RDONLY | O_CLOEXEC);
    if (rd < 0) return;
    char last = 0;
    bool ctrlZ = ::pread(rd, &last, 1, size - 1) == 1 && last == 26;
    ::close(rd);
    // A file of 100 bytes ending in Ctrl-Z is cut to 99, and the next text lands at byte 99. Left
    // in place, the mark would hide the added text from PeekChar.
    if (ctrlZ && ::ftruncate(f.Handle, size - 1) != 0) FailErrno(true);
}

bool DosIsOpen(const DosFile& f) {
    return f.State != fmClosed;
}

void DosClose(DosFile& f) {
    if (Pending()) return;
    if (!CheckOpen(f)) return;
    // Must come before the close. If it fails, closing continues, and because the first code is
    // kept, the write error is the one reported.
    if (f.State == fmOutput) FlushWriteBuf(f);
    bool printed = true;
    // Closed before StopPrinter, since this is the print command's end of input; otherwise it
    // could wait for more until its time ran out.
    int rc = ::close(f.Handle);
    int err = errno;
    if (f.Device) printed = StopPrinter(f);
    // Marked closed even when something failed, so the variable can be opened again once IOResult
    // has been read.
    f.Handle = -1;
    f.State = fmClosed;
    ResetBuffers(f);
    if (rc != 0) Fail(DosCodeFromErrno(err, true));
    if (!printed) Fail(ioDeviceWriteFault);
}

std::string DosReadLn(DosFile& f) {
    std::string line;
    if (Pending() || !CheckOpen(f)) return line;
    if (f.State != fmInput) {
        Fail(ioNotOpenForInput);
        return line;
    }
    for (;;) {
        int c = PeekChar(f);
        // At the end of the file the characters gathered so far are returned, so a last line
        // without a line end is not lost.
        if (c < 0) return line;
        ++f.ReadPos;
        if (c == '\n') return line;
        if (c == '\r') {
            // CR LF, a lone CR and a lone LF each end one line. The peek may refill the buffer, so
            // a pair split between two reads still counts as one.
            if (PeekChar(f) == '\n') ++f.ReadPos;
            return line;
        }
        // Characters past 255 are read but dropped: a line of 300 gives its first 255, and the
        // next call starts on the following line.
        if (line.size() < 255) line.push_back(static_cast<char>(c));
    }
}

bool DosEof(DosFile& f) {
    // Answers true on an error, so that a loop reading until the end stops.
    if (Pending() || !CheckOpen(f)) return true;
    if (f.State != fmInput) {
        // Compares whole records: with 10-byte records in a 25-byte file, position 20 is record 2
        // of 2 and counts as the end, although 5 bytes remain.
        if (!f.Text) return DosFilePos(f) >= DosFileSize(f);
        Fail(ioNotOpenForInput);
        return true;
    }
    return PeekChar(f) < 0;
}

void DosWrite(DosFile& f, std::string_view text) {
    if (Pending() || !CheckOpen(f)) return;
    if (f.State != fmOutput) {
        Fail(ioNotOpenForOutput);
        return;
    }
    f.WriteBuf.append(text);
    // Small writes are gathered into blocks of about 4096 bytes, so a write error may show up only
    // in a later call, a flush or the close.
    if (f.WriteBuf.size() >= 4096) FlushWriteBuf(f);
}

void DosWriteLn(DosFile& f, std::string_view text) {
    DosWrite(f, text);
    DosWrite(f, "\r\n");
}

void DosFlush(DosFile& f) {
    if (Pending() || !CheckOpen(f)) return;
    if (f.State == fmOutput && !FlushWriteBuf(f)) return;
    // A printer's pipe or scratch file is not synced. EINVAL and EROFS mean that the file cannot
    // be synced at all, which is not taken as a failure.
    if (!f.Device && ::fsync(f.Handle) != 0 && errno != EINVAL && errno != EROFS) FailErrno(true);
}

void DosBlockRead(DosFile& f, void* buf, std::uint32_t count, std::uint32_t* done) {
    // Set before the checks, so a refused call also reports 0 records.
    if (done) *done = 0;
    if (Pending() || !CheckOpen(f)) return;
    if (f.Text || f.State != fmInOut) {
        Fail(ioNotOpenForInput);
        return;
    }
    std::size_t want = std::size_t{count} * f.RecSize;
    const std::size_t got = ReadAllHost(f.Handle, static_cast<char*>(buf), want);
    if (got == kReadFailed) {
        Fail(ioDiskRead);
        return;
    }
    if (done)
        *done = static_cast<std::uint32_t>(got / f.RecSize);
    else if (got < want)
        Fail(ioDiskRead);
}

void DosBlockWrite(DosFile& f, const void* buf, std::uint32_t count, std::uint32_t* done) {
    if (done) *done = 0;
    if (Pending() || !CheckOpen(f)) return;
    if (f.Text || f.State != fmInOut) {
        Fail(ioNotOpenForOutput);
        return;
    }
    std::size_t want = std::size_t{count} * f.RecSize;
    // WriteAllHost tells only success or failure, so the amount written is measured by how far the
    // file position moved.
    off_t before = ::lseek(f.Handle, 0, SEEK_CUR);
    bool ok = WriteAllHost(f.Handle, static_cast<const char*>(buf), want);
    // Saved because the lseek that follows may change errno.
    int err = errno;
    off_t after = ::lseek(f.Handle, 0, SEEK_CUR);
    std::size_t wrote = after >= before ? static_cast<std::size_t>(after - before) : 0;
    // A caller with a done pointer sees a full disk as a count below the one asked for, with no
    // error recorded; without the pointer the error code is set.
    if (done)
        *done = static_cast<std::uint32_t>(wrote / f.RecSize);
    else if (!ok)
        Fail(DosCodeFromErrno(err, true));
}

namespace {

// Common gate for the two calls that work at a given record. The caller supplies the code for a
// file in the wrong state, since reading and writing report different ones.
bool CheckRecordsAt(DosFile& f, std::int64_t record, int notOpenCode) {
    if (Pending() || !CheckOpen(f)) return false;
    if (f.Text || f.State != fmInOut) {
        Fail(notOpenCode);
        return false;
    }
    if (record < 0) {
        Fail(ioSeekError);
        return false;
    }
    return true;
}

}  // namespace

void DosBlockReadAt(DosFile& f, std::int64_t record, void* buf, std::uint32_t count) {
    if (!CheckRecordsAt(f, record, ioNotOpenForInput)) return;
    std::size_t want = std::size_t{count} * f.RecSize;
    // The byte offset is the record number times its size: record 3 of 128 bytes starts at 384.
    // The file's own position does not move, so sequential reads are undisturbed.
    const std::size_t got = ReadAllHost(f.Handle, static_cast<char*>(buf), want,
                                        static_cast<off_t>(record * f.RecSize));
    if (got == kReadFailed || got < want) Fail(ioDiskRead);
}

void DosBlockWriteAt(DosFile& f, std::int64_t record, const void* buf, std::uint32_t count) {
    if (!CheckRecordsAt(f, record, ioNotOpenForOutput)) return;
    std::size_t want = std::size_t{count} * f.RecSize;
    if (!WriteAllHost(f.Handle, static_cast<const char*>(buf), want,
                      static_cast<off_t>(record * f.RecSize)))
        Fail(DosCodeFromErrno(errno, true));
}

void DosSeek(DosFile& f, std::int64_t record) {
    if (Pending() || !CheckOpen(f)) return;
    if (f.Text || record < 0) {
        Fail(ioSeekError);
        return;
    }
    // Going beyond the end is allowed; the file grows only when something is written there.
    if (::lseek(f.Handle, static_cast<off_t>(record * f.RecSize), SEEK_SET) < 0) Fail(ioSeekError);
}

std::int64_t DosFilePos(DosFile& f) {
    if (Pending() || !CheckOpen(f)) return 0;
    off_t pos = ::lseek(f.Handle, 0, SEEK_CUR);
    if (pos < 0) {
        FailErrno();
        return 0;
    }
    return pos / f.RecSize;
}

std::int64_t DosFileSize(DosFile& f) {
    if (Pending() || !CheckOpen(f)) return 0;
    struct stat st {};
    if (::fstat(f.Handle, &st) != 0) {
        FailErrno();
        return 0;
    }
    // Only whole records are counted, and text still waiting in WriteBuf is not included.
    return st.st_size / f.RecSize;
}

void DosTruncate(DosFile& f) {
    if (Pending() || !CheckOpen(f)) return;
    // Buffered text has to reach the file first, or the position used for the cut would lie before
    // it.
    if (f.State == fmOutput) FlushWriteBuf(f);
    off_t pos = ::lseek(f.Handle, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f.Handle, pos) != 0) FailErrno(true);
}

bool DosNameTaken(std::string_view name) {
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link whose target is gone also counts as
    // taken. The pending error is neither checked nor changed.
    return ::lstat(HostPath(name).c_str(), &st) == 0;
}

void DosCutFile(std::string_view name, std::int64_t size) {
    if (Pending()) return;
    const std::string host = HostPath(name);
    struct stat st {};
    // The old size must be taken before the cut. With a limit of 100, cutting 500 bytes to 200
    // raises the limit to 400.
    const bool known = ::stat(host.c_str(), &st) == 0;
    if (::truncate(host.c_str(), static_cast<off_t>(size)) != 0) {
        FailErrno(true);
        return;
    }
    // What is cut off is free again, under the disk-full seam too.
    if (auto& limit = S().diskFreeLimit; limit >= 0 && known && st.st_size > size)
        limit += st.st_size - size;
}

void DosErase(std::string_view name) {
    if (Pending()) return;
    std::string host = HostPath(name);
    struct stat st {};
    // Uses lstat so that a link to a directory is treated as a link: the unlink removes the link
    // and leaves the directory alone.
    if (::lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        Fail(dosAccessDenied);
        return;
    }
    if (::unlink(host.c_str()) != 0) FailOpen(host);
}

void DosRename(std::string_view from, std::string_view to) {
    if (Pending()) return;
    std::string a = HostPath(from), b = HostPath(to);
    // An existing target file is replaced, as rename does on POSIX systems. The source path
    // decides between "file" and "path not found".
    if (::rename(a.c_str(), b.c_str()) != 0) FailOpen(a);
}

std::string DosResolveLink(std::string_view name) {
    std::string host = HostPath(name);
    struct stat st {};
    // A name that is no link, or whose target cannot be resolved, comes back unchanged and records
    // no error.
    if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::string(name);
    char* real = ::realpath(host.c_str(), nullptr);
    if (!real) return std::string(name);
    std::string out = SystemName(real);
    // realpath allocates its result when given no buffer, so it is freed here once the name is
    // copied.
    std::free(real);
    return out;
}

void DosReplaceFile(std::string_view from, std::string_view to) {
    if (Pending()) return;
    std::string a = HostPath(from), b = HostPath(to);
    struct stat st {};
    // A device, pipe or directory under the target's name is never replaced.
    if (::stat(b.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        Fail(dosAccessDenied);
        return;
    }
    // The new file takes over the old one's permissions before it takes its place, so there is no
    // moment when the target has the wrong ones. A failed chmod does not stop the replacement.
    if (::stat(b.c_str(), &st) == 0) ::chmod(a.c_str(), st.st_mode & 07777);
    if (::rename(a.c_str(), b.c_str()) != 0) FailOpen(b);
}

// Returns the code without recording it, so it works even while another error is pending. The disk
// limit applies here too.
int DosWriteHost(int fd, std::string_view bytes) {
    if (WriteAllHost(fd, bytes.data(), bytes.size())) return 0;
    return DosCodeFromErrno(errno, true);
}

void DosSetFAttr(std::string_view name, std::uint8_t attr) {
    if (Pending()) return;
    std::string host = HostPath(name);
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) {
        FailOpen(host);
        return;
    }
    mode_t mode = st.st_mode & 07777;
    // Read-only removes the write bit for everyone, but clearing it gives the bit back to the
    // owner alone: 0664 becomes 0444 and then 0644. Other attribute bits have no effect.
    if (attr & faReadOnly)
        mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else
        mode |= S_IWUSR;
    // Skipped when nothing would change, so setting the attribute a file already has succeeds even
    // on a file the user may not change.
    if (mode != (st.st_mode & 07777) && ::chmod(host.c_str(), mode) != 0) FailErrno(true);
}

int DosGetFAttr(std::string_view name) {
    if (Pending()) return -1;
    std::string host = HostPath(name);
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) {
        FailOpen(host);
        return -1;
    }
    auto slash = host.find_last_of('/');
    return AttrOf(host, slash == std::string::npos ? host : host.substr(slash + 1), st);
}

bool DosCanWrite(std::string_view name) {
    const std::string host = HostPath(name);
    return !host.empty() && ::access(host.c_str(), W_OK) == 0;
}

// ---- Directory search -----------------------------------------------------------

int& DosError() {
    // Separate from the code IOResult returns: the search calls report here and run even while a
    // file error is pending.
    return S().dosError;
}

// Collects all matches at once and keeps them in rec.Pending, from which DosFindNext hands them
// out. No directory stays open between calls, so a search may be abandoned or files deleted during
// it.
int DosFindFirst(std::string_view path, std::uint8_t attr, SearchRec& rec) {
    rec = SearchRec{};
    std::string host = HostPath(path);
    std::string dir = ".", pattern = host;
    if (auto slash = host.find_last_of('/'); slash != std::string::npos) {
        // "/X*" splits into the directory "/" and the pattern "X*"; a name without a slash is
        // looked up in the current directory.
        dir = slash == 0 ? "/" : host.substr(0, slash);
        pattern = host.substr(slash + 1);
    }
    std::vector<SearchRec> found;
    // A name without wildcards is asked for directly. An empty pattern, from a path ending in a
    // slash, goes to the scan and matches nothing.
    if (pattern.find_first_of("*?") == std::string::npos && !pattern.empty()) {
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0) {
            // ParentMissing makes a system call of its own, so errno is saved first.
            int err = errno;
            DosError() = (err == ENOENT && !ParentMissing(host)) ? dosFileNotFound
                         : err == ENOENT                         ? dosPathNotFound
                                                                 : DosCodeFromErrno(err);
            return DosError();
        }
        SearchRec r;
        r.Attr = AttrOf(host, pattern, st);
        r.Time = PackedTimeOf(st.st_mtime);
        // The size field has 32 bits, so larger files are shown as INT32_MAX and not as a wrapped
        // or negative size.
        r.Size = static_cast<std::int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
        r.Name = SystemName(pattern);
        if (AttrAccepted(r.Attr, attr)) found.push_back(r);
    } else {
        DIR* d = ::opendir(dir.c_str());
        if (!d) {
            DosError() =
                errno == ENOENT || errno == ENOTDIR ? dosPathNotFound : DosCodeFromErrno(errno);
            return DosError();
        }
        while (dirent* e = ::readdir(d)) {
            std::string base = e->d_name;
            if (base == "." || (base == ".." && dir == "/")) continue;
            std::string full = dir == "/" ? "/" + base : dir + "/" + base;
            struct stat st {};
            // A link whose target is gone, or a file deleted since it was listed, is left out.
            if (::stat(full.c_str(), &st) != 0) continue;
            std::string name = SystemName(base);
            // A host name that code page 866 cannot spell (characters outside it,
            // invalid or overlong UTF-8) would come back as another file's name.
            if (HostPath(name) != base) continue;
            bool all = pattern == "*.*" || pattern == "*";
            // ".." appears only for the patterns that match everything. The pattern is converted
            // back to code page 866 so that "?" stands for one character, not one byte of a UTF-8
            // sequence.
            if (base == ".." ? !all : !MatchName(name, SystemName(pattern))) continue;
            SearchRec r;
            r.Attr = AttrOf(full, base, st);
            r.Time = PackedTimeOf(st.st_mtime);
            r.Size = static_cast<std::int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
            r.Name = name;
            if (AttrAccepted(r.Attr, attr)) found.push_back(r);
        }
        ::closedir(d);
        // readdir gives no fixed order, so sorting makes the result the same from run to run.
        std::sort(found.begin(), found.end(),
                  [](const SearchRec& a, const SearchRec& b) { return a.Name < b.Name; });
    }
    if (found.empty()) {
        DosError() = dosNoMoreFiles;
        return DosError();
    }
    // Entries are taken from the back, so reversing gives them out in ascending order with a cheap
    // pop_back.
    std::reverse(found.begin(), found.end());
    rec.Pending = std::move(found);
    return DosFindNext(rec);
}

int DosFindNext(SearchRec& rec) {
    // At the end the other fields keep the last entry found, so callers must go by the returned
    // code.
    if (rec.Pending.empty()) {
        DosError() = dosNoMoreFiles;
        return DosError();
    }
    SearchRec next = std::move(rec.Pending.back());
    rec.Pending.pop_back();
    rec.Attr = next.Attr;
    rec.Time = next.Time;
    rec.Size = next.Size;
    rec.Name = std::move(next.Name);
    DosError() = 0;
    return 0;
}

// ---- Directories -------------------------------------------------------------------

std::string DosGetDir() {
    std::vector<char> buf(4096);
    if (!::getcwd(buf.data(), buf.size())) return "/";
    return SystemName(buf.data());
}

void DosChDir(std::string_view dir) {
    if (Pending()) return;
    std::string host = HostPath(dir);
    if (host.empty() || ::chdir(host.c_str()) != 0) {
        // The empty name is tested first because chdir was not called then and errno says nothing
        // about it.
        if (host.empty() || errno == ENOENT || errno == ENOTDIR)
            Fail(dosPathNotFound);
        else
            FailErrno();
    }
}

void DosMkDir(std::string_view dir) {
    if (Pending()) return;
    std::string host = HostPath(dir);
    // The process's umask narrows the 0777. A name that already exists is reported as
    // dosAccessDenied.
    if (host.empty() || ::mkdir(host.c_str(), 0777) != 0) {
        if (host.empty() || errno == ENOENT)
            Fail(dosPathNotFound);
        else
            FailErrno(true);
    }
}

void DosRmDir(std::string_view dir) {
    if (Pending()) return;
    std::string host = HostPath(dir);
    if (::rmdir(host.c_str()) != 0) {
        if (errno == ENOENT)
            Fail(dosPathNotFound);
        else
            FailErrno();
    }
}

std::int64_t DosDiskFree(std::string_view path) {
    std::string host = path.empty() ? "." : HostPath(path);
    struct statvfs vfs {};
    std::int64_t free = -1;
    if (::statvfs(host.c_str(), &vfs) == 0)
        free = static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
    std::int64_t limit = S().diskFreeLimit;
    // The smaller of real space and limit is given: 500 free with a limit of 100 gives 100. If the
    // host cannot tell, the limit alone is used, and without one the answer is -1.
    if (limit >= 0 && (free < 0 || limit < free)) free = limit;
    return free;
}

// ---- Environment, program, date and time ---------------------------------------------

std::string DosGetEnv(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    return v ? cp866::FromUtf8(v) : std::string();
}

void SetProgramArgs(int argc, const char* const* argv) {
    auto& args = S().args;
    args.clear();
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    // Keeps index 0 present even when the system passed no arguments, so ParamCount gives 0.
    if (args.empty()) args.emplace_back();
}

std::string ProgramPath() {
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    // readlink adds no terminating zero, so the length it returns is used. Where the link does not
    // exist, the first argument serves instead.
    if (n > 0) return SystemName(std::string(buf.data(), static_cast<std::size_t>(n)));
    if (!S().args.empty()) return SystemName(S().args[0]);
    return {};
}

int ParamCount() {
    return S().args.empty() ? 0 : static_cast<int>(S().args.size()) - 1;
}

std::string ParamStr(int index) {
    if (index == 0) return ProgramPath();
    // An index out of range gives an empty string and no error.
    if (index < 0 || index > ParamCount()) return {};
    return SystemName(S().args[static_cast<std::size_t>(index)]);
}

DosDate DosGetDate() {
    time_t now = ::time(nullptr);
    struct tm lt {};
    localtime_r(&now, &lt);
    return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_wday};
}

DosTime DosGetTime() {
    struct timeval tv {};
    ::gettimeofday(&tv, nullptr);
    struct tm lt {};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &lt);
    // Microseconds become hundredths of a second: 570000 gives 57.
    return {lt.tm_hour, lt.tm_min, lt.tm_sec, static_cast<int>(tv.tv_usec / 10000)};
}

std::int32_t PackDosDateTime(int year, int month, int day, int hour, int minute, int second) {
    // The year field has 7 bits counted from 1980, so years are held within 1980 to 2107. 5 March
    // 2024 gives 44 * 512 + 3 * 32 + 5 = 22629. From 2044 on the top bit is set and the packed
    // value is negative.
    std::uint32_t date = (static_cast<std::uint32_t>(std::clamp(year - 1980, 0, 127)) << 9) |
                         (static_cast<std::uint32_t>(month & 15) << 5) |
                         static_cast<std::uint32_t>(day & 31);
    // Seconds are kept in steps of two: 14:30:20 and 14:30:21 both give 14 * 2048 + 30 * 32 + 10 =
    // 29642.
    std::uint32_t time = (static_cast<std::uint32_t>(hour & 31) << 11) |
                         (static_cast<std::uint32_t>(minute & 63) << 5) |
                         static_cast<std::uint32_t>((second / 2) & 31);
    return static_cast<std::int32_t>((date << 16) | time);
}

void DosExit(int code) {
    // _Exit runs no exit handlers or destructors and flushes no streams, so the standard ones are
    // flushed by hand. Open DosFile variables have to be closed before this call.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

// ---- Seams ------------------------------------------------------------------------

std::string HostPath(std::string_view name) {
    return cp866::ToUtf8(name);
}
std::string SystemName(std::string_view hostPath) {
    return cp866::FromUtf8(hostPath);
}

int& PrinterWaitMs() {
    // Read when a print command starts, so a change applies to the next job and not to one already
    // running.
    return S().printerWaitMs;
}

void SetDiskFreeLimit(std::int64_t bytes) {
    // Each negative value is stored as -1, no limit; 0 acts as a disk that is already full.
    S().diskFreeLimit = bytes < 0 ? -1 : bytes;
}

void SetHeapStatusFunc(HeapStatusFunc func) {
    S().heapStatus = func;
}

HeapStatus CurrentHeapStatus() {
    return S().heapStatus ? S().heapStatus() : StandInHeapStatus();
}

void DosInit() {
    NoteUnitStart("Dos");
    // Restores the defaults before the environment is read. The program arguments and the heap
    // function are left alone, so they may be set before this call.
    auto& s = S();
    s.inOutRes = 0;
    s.fileMode = 2;
    s.dosError = 0;
    s.diskFreeLimit = -1;
    s.printerWaitMs = DefaultPrinterWaitMs;
    if (const char* v = std::getenv("OPTIGRAD_PRINT_WAIT"); v && *v) {
        char* end = nullptr;
        const long seconds = std::strtol(v, &end, 10);
        // The whole text must be a number from 0 to 86400 seconds: "30" gives 30000 ms, while
        // "30s" is ignored and the default stays. The upper bound also keeps the product within an
        // int.
        if (end && *end == '\0' && seconds >= 0 && seconds <= 24 * 3600)
            s.printerWaitMs = static_cast<int>(seconds * 1000);
    }
    if (const char* v = std::getenv("OPTIGRAD_DISK_FREE"); v && *v) {
        char* end = nullptr;
        long long n = std::strtoll(v, &end, 10);
        // Text that is not wholly a number, or is negative, leaves the limit off.
        if (end && *end == '\0' && n >= 0) s.diskFreeLimit = n;
    }
}

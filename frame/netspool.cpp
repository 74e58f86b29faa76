#include "frame/netspool.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "support/cp866.h"

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW;
constexpr std::string_view kMagic = "OGNET1";
constexpr std::size_t kMaxRecord = 64;
// Work bounds against a spool or mailbox that others have filled: the entries a
// poll of the mailbox looks at, and the entries a look through the spool reads.
constexpr std::size_t kMaxEntriesPerPoll = 256;
// Entries of the mailbox that cannot be thrown away before it is renewed.
constexpr std::size_t kMaxStuckEntries = 64;
// Numbers one user may hold before another user who finds none free may take one
// of them over (under a second name).
constexpr int kFairShare = 32;
// Steps of DropFrom, each one look into the mailbox.
constexpr int kMaxDropSteps = 64;
constexpr std::size_t kMaxSpoolEntries = 65536;
// A message file still being written (its name begins with ".") is junk after this.
constexpr time_t kUnfinishedMessageSeconds = 60;
// The spool lock is waited for this long (in steps of 10 ms) before a copy joins
// without it, taking only a number whose own record name is free.
constexpr int kSpoolLockTries = 200;

// Opens a directory only to reach into it: a sender may not read the recipient's
// mailbox, only drop files in it.
#ifdef O_PATH
constexpr int kReachOnly = O_PATH;
#else
constexpr int kReachOnly = O_RDONLY;
#endif

std::string Hex64(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string RandomToken() {
    std::uint64_t v = 0;
    if (getentropy(&v, sizeof v) != 0) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        v = (static_cast<std::uint64_t>(ts.tv_nsec) << 20) ^ static_cast<std::uint64_t>(getpid()) ^
            reinterpret_cast<std::uintptr_t>(&v);
    }
    return Hex64(v);
}

bool IsToken(std::string_view t) {
    return t.size() == 16 && std::all_of(t.begin(), t.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string RecordName(int conn) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "conn.%03d", conn);
    return buf;
}

// The second name a number can be held under when its own record name is taken
// by a stale record that this user may not remove (another user's).
std::string AlternateRecordName(int conn, std::string_view token) {
    return RecordName(conn) + "." + std::string(token);
}

// The connection an alternate record name stands for; 0 for any other name.
int AlternateConnection(std::string_view name) {
    if (name.size() != 9 + 16 || name.substr(0, 5) != "conn." || name[8] != '.' ||
        !IsToken(name.substr(9)))
        return 0;
    int conn = 0;
    for (char c : name.substr(5, 3)) {
        if (c < '0' || c > '9') return 0;
        conn = conn * 10 + (c - '0');
    }
    return conn >= 1 && conn <= MaxNetConnection ? conn : 0;
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string BoxName(std::string_view token) {
    return "box." + std::string(token);
}

// Reads at most limit bytes; false when the file holds more.
bool ReadSmall(int fd, std::size_t limit, std::string& out) {
    out.clear();
    char buf[256];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > limit) return false;
    }
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Puts a finished message under its name; a message already there is never replaced.
bool RenameNoReplace(int dirFd, const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    return ::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0;
#else
    (void)dirFd;
    (void)from;
    (void)to;
    return false;  // without the no-replace rename no message is sent
#endif
}

bool ParseInt(std::string_view s, long& v) {
    if (s.empty() || s.size() > 9) return false;
    v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    return true;
}

struct Record {
    std::string token;
    uid_t uid = 0;
    bool live = false;
};

// Parses "pid token\n".
bool ParseRecord(const std::string& text, std::string& token) {
    const auto blank = text.find(' ');
    if (blank == std::string::npos) return false;
    long pid = 0;
    if (!ParseInt(std::string_view(text).substr(0, blank), pid)) return false;
    std::string_view rest = std::string_view(text).substr(blank + 1);
    if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
    if (!IsToken(rest)) return false;
    token = rest;
    return true;
}

// A record under its name: who holds it and whether the holder still runs (it keeps
// an exclusive lock on it, so a shared lock that we can take means nobody does).
bool ReadRecordNamed(int dirFd, const std::string& name, Record& rec) {
    rec = Record{};
    if (dirFd < 0) return false;
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | kOpenFlags);
    if (fd < 0) return false;
    struct stat st {};
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
              ReadSmall(fd, kMaxRecord, text) && ParseRecord(text, rec.token);
    if (ok) {
        rec.uid = st.st_uid;
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            rec.live = false;
        } else {
            rec.live = errno == EWOULDBLOCK;
        }
    }
    ::close(fd);
    return ok;
}

// Calls visit(name) for at most kMaxSpoolEntries entries of the spool.
template <typename Visit>
void ForSpoolEntries(int dirFd, Visit visit) {
    const int listFd = ::dup(dirFd);
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        return;
    }
    ::rewinddir(d);
    std::size_t seen = 0;
    while (dirent* e = ::readdir(d)) {
        if (++seen > kMaxSpoolEntries) break;
        visit(std::string(e->d_name));
    }
    ::closedir(d);
}

// A live record: the number it holds, the name it is linked under, what it says.
struct Holder {
    int conn = 0;
    bool alternate = false;
    std::string name;
    Record rec;
};

// Every live record of the spool, own names first (1 ... 250), then the alternate
// names in name order.
std::vector<Holder> LiveHolders(int dirFd) {
    std::vector<Holder> holders;
    for (int n = 1; n <= MaxNetConnection; ++n) {
        Holder h{n, false, RecordName(n), {}};
        if (ReadRecordNamed(dirFd, h.name, h.rec) && h.rec.live) holders.push_back(h);
    }
    std::vector<Holder> alternates;
    ForSpoolEntries(dirFd, [&](const std::string& name) {
        Holder h{AlternateConnection(name), true, name, {}};
        if (h.conn != 0 && ReadRecordNamed(dirFd, name, h.rec) && h.rec.live)
            alternates.push_back(h);
    });
    std::sort(alternates.begin(), alternates.end(),
              [](const Holder& x, const Holder& y) { return x.name < y.name; });
    holders.insert(holders.end(), alternates.begin(), alternates.end());
    return holders;
}

// How many live records one user holds.
int HeldBy(const std::vector<Holder>& holders, uid_t uid) {
    return static_cast<int>(std::count_if(holders.begin(), holders.end(),
                                          [&](const Holder& h) { return h.rec.uid == uid; }));
}

// Who a number belongs to among its live records: the record under its own name,
// unless its owner holds more than a fair share of the numbers and another user
// within the share holds the number under a second name. So nobody can keep
// another user off the service by holding every number.
const Holder* Resolve(const std::vector<Holder>& holders, int conn) {
    const Holder* own = nullptr;
    std::vector<const Holder*> alternates;
    for (const Holder& h : holders) {
        if (h.conn != conn) continue;
        if (!h.alternate && !own)
            own = &h;
        else if (h.alternate)
            alternates.push_back(&h);
    }
    if (!own) return alternates.empty() ? nullptr : alternates.front();
    if (alternates.empty() || HeldBy(holders, own->rec.uid) <= kFairShare) return own;
    for (const Holder* alt : alternates)
        if (alt->rec.uid != own->rec.uid && HeldBy(holders, alt->rec.uid) <= kFairShare) return alt;
    return own;
}

// The record of conn: under the number's own name, or else under an alternate name,
// as Resolve decides when both are live. False when the number has no record; a
// stale record under the own name is given (not live) when nothing else holds it.
bool ReadRecord(int dirFd, int conn, Record& rec) {
    rec = Record{};
    if (conn < 1 || conn > MaxNetConnection || dirFd < 0) return false;
    const bool own = ReadRecordNamed(dirFd, RecordName(conn), rec);
    const Record ownRec = rec;
    bool contested = false;
    ForSpoolEntries(dirFd, [&](const std::string& name) {
        Record alt;
        if (!contested && AlternateConnection(name) == conn && ReadRecordNamed(dirFd, name, alt) &&
            alt.live)
            contested = true;
    });
    if (!contested) return own;
    const std::vector<Holder> holders = LiveHolders(dirFd);
    if (const Holder* h = Resolve(holders, conn)) {
        rec = h->rec;
        return true;
    }
    rec = ownRec;
    return own;
}

// Removes the entries of a directory (not below it: a folder somebody else made
// and filled in it cannot be emptied by us) and the directory itself, when it is
// ours. False when the directory is still there.
bool RemoveBox(int dirFd, const std::string& name) {
    const int boxFd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags);
    if (boxFd < 0) return errno == ENOENT;
    struct stat st {};
    if (::fstat(boxFd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(boxFd);
        return false;
    }
    const int listFd = ::dup(boxFd);
    if (DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
        std::vector<std::string> names;
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(std::move(n));
        }
        ::closedir(d);
        for (const auto& n : names)
            if (::unlinkat(boxFd, n.c_str(), 0) != 0 && errno == EISDIR)
                ::unlinkat(boxFd, n.c_str(), AT_REMOVEDIR);
    } else if (listFd >= 0) {
        ::close(listFd);
    }
    ::close(boxFd);
    return ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0;
}

// A mailbox that cannot be removed (another user left a filled folder in it) is
// put out of reach under a name of its own that no sender looks for; a later
// copy of the same user removes it once it can.
void RetireBox(int dirFd, const std::string& name, std::string_view token) {
    if (RemoveBox(dirFd, name)) return;
    const std::string retired = ".gone." + std::string(token);
    ::renameat(dirFd, name.c_str(), dirFd, retired.c_str());
}

// A record of ours whose holder has gone is removed, together with its mailbox.
// A record of another user is never reclaimed (whatever mailbox it names): it
// stays, and the number is taken under an alternate name instead. Taking the
// lock and then checking that the name still leads to the locked file keeps two
// copies that reclaim at once from removing a fresh record.
bool ReclaimStale(int dirFd, const std::string& name) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | kOpenFlags);
    if (fd < 0) return errno == ENOENT;
    bool removed = false;
    struct stat held {
    }, now{};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        held.st_uid == ::geteuid() &&
        ::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
        std::string text, token;
        if (S_ISREG(held.st_mode) && ReadSmall(fd, kMaxRecord, text) && ParseRecord(text, token))
            RetireBox(dirFd, BoxName(token), token);
        removed = ::unlinkat(dirFd, name.c_str(), 0) == 0;
    }
    ::close(fd);
    return removed;
}

// A spool directory we may use: ours and private when it is the default one; one
// that another ordinary user owns is refused (its owner could remove everybody's
// records); a directory that others may write must have the sticky bit, so that
// nobody removes or replaces what another copy put there.
NetJoinFailure CheckDir(int fd, bool isDefault, unsigned& owner) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return NetJoinFailure::NoFolder;
    owner = st.st_uid;
    if (!S_ISDIR(st.st_mode)) return NetJoinFailure::NotAFolder;
    if (isDefault && (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0))
        return NetJoinFailure::NotPrivate;
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return NetJoinFailure::OwnedByAnotherUser;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return NetJoinFailure::OpenWithoutSticky;
    return NetJoinFailure::None;
}

std::string MessageName() {
    static std::atomic<std::uint32_t> counter{0};
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const auto ns = static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull +
                    static_cast<std::uint64_t>(ts.tv_nsec);
    char seq[9];
    std::snprintf(seq, sizeof seq, "%08x", static_cast<unsigned>(counter++));
    return Hex64(ns) + "." + seq + "." + RandomToken() + ".msg";
}

// Takes an entry out of the own mailbox: a file, or an empty folder. False when it
// is still there (a folder somebody else filled).
bool Discard(int boxFd, const std::string& name) {
    if (::unlinkat(boxFd, name.c_str(), 0) == 0 || errno == ENOENT) return true;
    if (errno != EISDIR && errno != EPERM) return false;
    return ::unlinkat(boxFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// An entry of the mailbox that may be a message: its name and the owner of its file.
struct Waiting {
    std::string name;
    uid_t uid = 0;
};

// One bounded look into a mailbox: the entries that may be messages, oldest first,
// junk thrown away on the way; at most kMaxEntriesPerPoll entries are looked at.
// Entries that cannot be thrown away, and files still being written, are counted in
// `stuck` and not against that bound; the look stops when there are
// kMaxStuckEntries of them.
std::vector<Waiting> LookIntoBox(int boxFd, std::size_t& stuck) {
    std::vector<Waiting> found;
    stuck = 0;
    const time_t now = ::time(nullptr);
    const int listFd = ::dup(boxFd);
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0) ::close(listFd);
        return found;
    }
    std::size_t seen = 0;
    while (seen < kMaxEntriesPerPoll) {
        const dirent* e = ::readdir(d);
        if (!e) break;
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        struct stat st {};
        const bool there = ::fstatat(boxFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!there) continue;
        bool gone = false;
        if (n[0] == '.') {
            // Still being written, unless for too long.
            if (now - st.st_mtime > kUnfinishedMessageSeconds) gone = Discard(boxFd, n);
        } else if (!S_ISREG(st.st_mode) || !EndsWith(n, ".msg")) {
            gone = Discard(boxFd, n);
        } else {
            found.push_back({n, st.st_uid});
            ++seen;
            continue;
        }
        if (gone)
            ++seen;
        else if (++stuck >= kMaxStuckEntries)
            break;
    }
    ::closedir(d);
    std::sort(found.begin(), found.end(),
              [](const Waiting& a, const Waiting& b) { return a.name < b.name; });
    return found;
}

// Splits "OGNET1\nconn\ntoken\ntext".
bool ParseMessage(const std::string& data, long& conn, std::string& token, std::string& text) {
    std::string_view rest = data;
    std::string_view parts[3];
    for (auto& part : parts) {
        const auto nl = rest.find('\n');
        if (nl == std::string_view::npos) return false;
        part = rest.substr(0, nl);
        rest.remove_prefix(nl + 1);
    }
    if (parts[0] != kMagic || !ParseInt(parts[1], conn) || !IsToken(parts[2])) return false;
    if (rest.size() > MaxNetText) return false;
    token = parts[2];
    text = rest;
    return true;
}

// What copies of this user left when they were killed: stale records (with their
// mailboxes), claims nobody holds, given-up mailboxes that can now go, and
// mailboxes that no record or claim names any more. Run under the spool's lock.
// A mailbox is kept while its claim exists (checked first) or a live record names
// it (checked after): a copy that is joining links its record before it removes
// its claim, so one of the two is always seen.
void SweepOwnLeftovers(int dirFd) {
    std::vector<std::string> boxes;
    ForSpoolEntries(dirFd, [&](const std::string& name) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_uid != ::geteuid())
            return;
        if (name.rfind("conn.", 0) == 0 || name.rfind(".claim.", 0) == 0) {
            if (S_ISREG(st.st_mode)) ReclaimStale(dirFd, name);
        } else if (name.rfind(".gone.", 0) == 0) {
            RemoveBox(dirFd, name);
        } else if (name.rfind("box.", 0) == 0 && IsToken(std::string_view(name).substr(4))) {
            boxes.push_back(name.substr(4));
        }
    });
    std::vector<std::string> unclaimed;
    for (const std::string& token : boxes) {
        struct stat st {};
        if (::fstatat(dirFd, (".claim." + token).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            unclaimed.push_back(token);
    }
    if (unclaimed.empty()) return;
    std::vector<std::string> live;
    ForSpoolEntries(dirFd, [&](const std::string& name) {
        Record rec;
        if ((name.rfind("conn.", 0) == 0 || name.rfind(".claim.", 0) == 0) &&
            ReadRecordNamed(dirFd, name, rec) && rec.live)
            live.push_back(rec.token);
    });
    for (const std::string& token : unclaimed)
        if (std::find(live.begin(), live.end(), token) == live.end())
            RetireBox(dirFd, BoxName(token), token);
}

// Makes a mailbox under the token's name, mode 1733.
bool MakeBox(int dirFd, const std::string& token) {
    const std::string name = BoxName(token);
    if (::mkdirat(dirFd, name.c_str(), 0700) != 0) return false;
    const int boxFd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags);
    const bool ok = boxFd >= 0 && ::fchmod(boxFd, 01733) == 0;
    if (boxFd >= 0) ::close(boxFd);
    if (!ok) ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
    return ok;
}

// A record of this copy under a name of its own, locked and written: its
// descriptor, -1 when it cannot be made.
int MakeRecord(int dirFd, const std::string& name, const std::string& token) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0644);
    if (fd < 0) return -1;
    if (::fchmod(fd, 0644) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        WriteAll(fd, std::to_string(::getpid()) + " " + token + "\n"))
        return fd;
    ::close(fd);
    ::unlinkat(dirFd, name.c_str(), 0);
    return -1;
}

}  // namespace

std::string NetUserName(unsigned uid) {
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buf(4096);
    if (::getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name) {
        std::string name = cp866::FromUtf8(found->pw_name);
        if (name.size() > MaxNetUserName) name.resize(MaxNetUserName);
        return name;
    }
    return std::to_string(uid);
}

NetSpool::~NetSpool() {
    Close();
}

std::string NetSpool::DefaultDir() {
    return "/tmp/optigrad-net-" + std::to_string(::geteuid());
}

std::string NetSpool::DirFromEnvironment() {
#ifdef __EMSCRIPTEN__
    return {};  // a browser tab has no other copies to talk to
#endif
    const char* v = std::getenv("OPTIGRAD_NET");
    if (v == nullptr || *v == 0) return DefaultDir();
    std::string value = v;
    std::string lower = value;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "off" ? std::string() : value;
}

bool NetSpool::Open(const std::string& dir) {
    Close();
    failure_ = NetJoinFailure::NoFolder;
    folderOwner_ = 0;
    holders_.clear();
    if (dir.empty()) return false;
    const bool isDefault = dir == DefaultDir();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    dirFd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isDefault ? O_NOFOLLOW : 0));
    if (dirFd_ < 0) {
        struct stat st {};
        if (errno == ENOTDIR || errno == ELOOP ||
            (::lstat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))) {
            failure_ = NetJoinFailure::NotAFolder;
            if (::lstat(dir.c_str(), &st) == 0) folderOwner_ = st.st_uid;
        }
        return false;
    }
    const NetJoinFailure why = CheckDir(dirFd_, isDefault, folderOwner_);
    if (why != NetJoinFailure::None) {
        const unsigned owner = folderOwner_;
        Close();
        failure_ = why;
        folderOwner_ = owner;
        return false;
    }

    // The record is made under a name of its own, locked, and then linked to the
    // first free number: a record is never seen unlocked.
    token_ = RandomToken();
    boxName_ = BoxName(token_);
    const std::string claim = ".claim." + token_;
    recordFd_ = MakeRecord(dirFd_, claim, token_);
    const bool ok = recordFd_ >= 0 && MakeBox(dirFd_, token_);
    if (!ok) boxName_.clear();
    if (ok) ClaimNumber(claim);
    if (dirFd_ >= 0) ::unlinkat(dirFd_, claim.c_str(), 0);
    if (conn_ == 0) {
        std::vector<std::string> holders;
        if (ok) {
            // Who holds the numbers, most first: the log names them.
            std::vector<std::pair<int, std::string>> count;
            for (const auto& entry : Users()) {
                const std::string& user = entry.second;
                auto it = std::find_if(count.begin(), count.end(),
                                       [&](const auto& c) { return c.second == user; });
                if (it == count.end())
                    count.emplace_back(1, user);
                else
                    ++it->first;
            }
            std::stable_sort(count.begin(), count.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            for (const auto& c : count) holders.push_back(c.second);
        }
        const unsigned owner = folderOwner_;
        Close();
        failure_ = ok ? NetJoinFailure::NoFreeNumber : NetJoinFailure::NoMailbox;
        folderOwner_ = owner;
        holders_ = std::move(holders);
        return false;
    }
    failure_ = NetJoinFailure::None;
    return true;
}

// Numbers are handed out under the spool's lock, so that a number taken under an
// alternate name is never taken twice. Without the lock (somebody holds it for
// too long) only numbers whose own record name is free or reclaimable are taken:
// linking a name is atomic by itself.
void NetSpool::ClaimNumber(const std::string& claim) {
    bool locked = false;
    for (int i = 0; i < kSpoolLockTries && !locked; ++i) {
        locked = ::flock(dirFd_, LOCK_EX | LOCK_NB) == 0;
        if (!locked) ::usleep(10000);
    }
    if (locked) SweepOwnLeftovers(dirFd_);
    // The numbers held under alternate names.
    bool held[MaxNetConnection + 1] = {};
    ForSpoolEntries(dirFd_, [&](const std::string& name) {
        Record rec;
        if (const int n = AlternateConnection(name);
            n && ReadRecordNamed(dirFd_, name, rec) && rec.live)
            held[n] = true;
    });
    for (int n = 1; conn_ == 0 && n <= MaxNetConnection; ++n) {
        if (held[n]) continue;
        const std::string name = RecordName(n);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (::linkat(dirFd_, claim.c_str(), dirFd_, name.c_str(), 0) == 0) {
                conn_ = n;
                recordName_ = name;
                break;
            }
            if (errno != EEXIST) break;
            if (ReclaimStale(dirFd_, name)) continue;  // ours and stale: try again
            // Taken: by a running copy, or by a stale record of another user, which
            // only its owner may remove; then the number is held under a second name.
            Record rec;
            if (locked && ReadRecordNamed(dirFd_, name, rec) && !rec.live) {
                const std::string alt = AlternateRecordName(n, token_);
                if (::linkat(dirFd_, claim.c_str(), dirFd_, alt.c_str(), 0) == 0) {
                    conn_ = n;
                    recordName_ = alt;
                }
            }
            break;
        }
    }
    if (conn_ == 0 && locked) ClaimOverShare(claim);
    if (locked) ::flock(dirFd_, LOCK_UN);
}

// Every number is held by a running copy: one of a user who holds more than the
// fair share is taken over under a second name, when this user holds no more than
// the share.
void NetSpool::ClaimOverShare(const std::string& claim) {
    const std::vector<Holder> holders = LiveHolders(dirFd_);
    if (HeldBy(holders, ::geteuid()) >= kFairShare) return;
    for (int n = 1; n <= MaxNetConnection && conn_ == 0; ++n) {
        const Holder* h = Resolve(holders, n);
        if (!h || h->alternate || h->rec.uid == ::geteuid() ||
            HeldBy(holders, h->rec.uid) <= kFairShare)
            continue;
        const std::string alt = AlternateRecordName(n, token_);
        if (::linkat(dirFd_, claim.c_str(), dirFd_, alt.c_str(), 0) == 0) {
            conn_ = n;
            recordName_ = alt;
        }
    }
}

void NetSpool::Close() {
    if (dirFd_ >= 0 && !boxName_.empty()) RetireBox(dirFd_, boxName_, token_);
    if (recordFd_ >= 0 && conn_ != 0) {
        struct stat held {
        }, now{};
        if (::fstat(recordFd_, &held) == 0 &&
            ::fstatat(dirFd_, recordName_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == now.st_dev && held.st_ino == now.st_ino)
            ::unlinkat(dirFd_, recordName_.c_str(), 0);
    }
    if (recordFd_ >= 0) ::close(recordFd_);
    if (dirFd_ >= 0) ::close(dirFd_);
    recordFd_ = dirFd_ = -1;
    conn_ = 0;
    token_.clear();
    boxName_.clear();
    recordName_.clear();
}

std::string NetSpool::UserOf(int conn) const {
    Record rec;
    if (!ReadRecord(dirFd_, conn, rec) || !rec.live) return std::string();
    return NetUserName(rec.uid);
}

std::vector<std::pair<int, std::string>> NetSpool::Users() const {
    std::vector<std::pair<int, std::string>> users;
    if (dirFd_ < 0) return users;
    const std::vector<Holder> holders = LiveHolders(dirFd_);
    std::vector<int> conns;
    for (const Holder& h : holders) conns.push_back(h.conn);
    std::sort(conns.begin(), conns.end());
    conns.erase(std::unique(conns.begin(), conns.end()), conns.end());
    for (int conn : conns)
        if (const Holder* h = Resolve(holders, conn))
            users.emplace_back(conn, NetUserName(h->rec.uid));
    return users;
}

int NetSpool::OtherOwnConnection() const {
    if (!IsOpen()) return 0;
    for (const auto& [conn, user] : Users()) {
        (void)user;
        Record rec;
        if (conn != conn_ && ReadRecord(dirFd_, conn, rec) && rec.live && rec.uid == ::geteuid())
            return conn;
    }
    return 0;
}

int NetSpool::Send(int conn, std::string_view text) const {
    if (!IsOpen()) return NetFailed;
    return SendWith(conn_, token_, conn, text);
}

int NetSpool::SendAs(int from, int conn, std::string_view text) const {
    if (!IsOpen()) return NetFailed;
    if (from == conn_) return Send(conn, text);
    // Only a live connection of this same user can be spoken for (the receiver
    // checks the same thing: the file's owner must be the record's).
    Record own;
    if (!ReadRecord(dirFd_, from, own) || !own.live || own.uid != ::geteuid())
        return NetNoSuchConnection;
    return SendWith(from, own.token, conn, text);
}

int NetSpool::SendWith(int from, const std::string& fromToken, int conn,
                       std::string_view text) const {
    Record rec;
    if (!ReadRecord(dirFd_, conn, rec) || !rec.live) return NetNoSuchConnection;
    // The recipient's mailbox is only reached into: another user may not read it.
    const int boxFd =
        ::openat(dirFd_, BoxName(rec.token).c_str(), kReachOnly | O_DIRECTORY | kOpenFlags);
    if (boxFd < 0) return NetFailed;
    struct stat st {};
    if (::fstat(boxFd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != rec.uid) {
        ::close(boxFd);
        return NetFailed;
    }
    const std::string name = MessageName();
    const std::string part = "." + name;
    std::string data = std::string(kMagic) + "\n" + std::to_string(from) + "\n" + fromToken + "\n";
    data += text.substr(0, MaxNetText);
    const int fd = ::openat(boxFd, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0644);
    bool ok = fd >= 0 && ::fchmod(fd, 0644) == 0 && WriteAll(fd, data);
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    ok = ok && RenameNoReplace(boxFd, part, name);
    if (!ok && fd >= 0) ::unlinkat(boxFd, part.c_str(), 0);
    ::close(boxFd);
    return ok ? NetOk : NetFailed;
}

// Reads one message file of the mailbox and takes it out; false (and msg empty)
// when it breaks the rules.
static bool TakeMessage(int dirFd, int boxFd, const std::string& name, NetMessage& msg);

bool NetSpool::Receive(NetMessage& msg) {
    msg = NetMessage{};
    if (!IsOpen()) return false;
    const int boxFd = ::openat(dirFd_, boxName_.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags);
    if (boxFd < 0) return false;
    std::size_t stuck = 0;
    const std::vector<Waiting> waiting = LookIntoBox(boxFd, stuck);
    bool got = false;
    for (std::size_t i = 0; i < waiting.size() && !got; ++i) {
        got = TakeMessage(dirFd_, boxFd, waiting[i].name, msg);
        if (got)
            msg.moreFromSender = static_cast<std::size_t>(
                std::count_if(waiting.begin() + static_cast<std::ptrdiff_t>(i) + 1, waiting.end(),
                              [&](const Waiting& w) { return w.uid == msg.senderUid; }));
    }
    ::close(boxFd);
    if (stuck >= kMaxStuckEntries) RenewBox();
    return got;
}

std::size_t NetSpool::DropFrom(unsigned uid, bool (*keep)(const std::string& text),
                               std::vector<NetMessage>& kept) {
    std::size_t dropped = 0;
    if (!IsOpen()) return 0;
    for (int step = 0; step < kMaxDropSteps; ++step) {
        const int boxFd = ::openat(dirFd_, boxName_.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags);
        if (boxFd < 0) break;
        std::size_t stuck = 0;
        bool took = false;
        for (const Waiting& w : LookIntoBox(boxFd, stuck)) {
            if (w.uid != uid) continue;
            NetMessage msg;
            if (!TakeMessage(dirFd_, boxFd, w.name, msg) || msg.senderUid != uid) continue;
            took = true;
            if (keep && keep(msg.text))
                kept.push_back(std::move(msg));
            else
                ++dropped;
        }
        ::close(boxFd);
        if (stuck >= kMaxStuckEntries) RenewBox();
        if (!took) break;
    }
    return dropped;
}

static bool TakeMessage(int dirFd, int boxFd, const std::string& name, NetMessage& msg) {
    msg = NetMessage{};
    const int fd = ::openat(boxFd, name.c_str(), O_RDONLY | O_NONBLOCK | kOpenFlags);
    struct stat st {};
    const bool plain = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       st.st_nlink == 1 && static_cast<std::size_t>(st.st_size) <= MaxNetFile;
    // Taken out of the mailbox whatever it holds.
    Discard(boxFd, name);
    std::string data, token;
    long conn = 0;
    bool got = false;
    if (plain && ReadSmall(fd, MaxNetFile, data) && ParseMessage(data, conn, token, msg.text)) {
        Record rec;
        if (ReadRecord(dirFd, static_cast<int>(conn), rec) && rec.live && rec.token == token &&
            rec.uid == st.st_uid)
            msg.senderConn = static_cast<int>(conn);
        msg.senderUid = st.st_uid;
        msg.senderUser = NetUserName(st.st_uid);
        got = true;
    }
    if (fd >= 0) ::close(fd);
    if (!got) msg = NetMessage{};
    return got;
}

// Moves the messages of a mailbox into another one (both ours). Done once, when a
// stuffed mailbox is given up, so it reads through what the polls would stop at.
static void MoveMessages(int dirFd, const std::string& from, const std::string& to) {
    const int fromFd = ::openat(dirFd, from.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags);
    const int toFd = ::openat(dirFd, to.c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags);
    const int listFd = fromFd >= 0 && toFd >= 0 ? ::dup(fromFd) : -1;
    if (DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
        std::vector<std::string> names;
        std::size_t seen = 0;
        while (const dirent* e = ::readdir(d)) {
            if (++seen > kMaxSpoolEntries) break;
            const std::string n = e->d_name;
            struct stat st {};
            if (n[0] != '.' && EndsWith(n, ".msg") &&
                ::fstatat(fromFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                names.push_back(n);
        }
        ::closedir(d);
        for (const std::string& n : names) ::renameat(fromFd, n.c_str(), toFd, n.c_str());
    } else if (listFd >= 0) {
        ::close(listFd);
    }
    if (fromFd >= 0) ::close(fromFd);
    if (toFd >= 0) ::close(toFd);
}

// A mailbox that others have stuffed with what cannot be thrown away is put aside:
// a fresh one under a new token, a fresh record naming it put over the own record
// in one rename (so that the number is held throughout), the waiting messages moved
// over, and the old mailbox retired.
void NetSpool::RenewBox() {
    const std::string token = RandomToken();
    if (!MakeBox(dirFd_, token)) return;
    const std::string claim = ".claim." + token;
    const int fd = MakeRecord(dirFd_, claim, token);
    if (fd < 0 || ::renameat(dirFd_, claim.c_str(), dirFd_, recordName_.c_str()) != 0) {
        if (fd >= 0) {
            ::unlinkat(dirFd_, claim.c_str(), 0);
            ::close(fd);
        }
        ::unlinkat(dirFd_, BoxName(token).c_str(), AT_REMOVEDIR);
        return;
    }
    const std::string oldBox = boxName_, oldToken = token_;
    ::close(recordFd_);
    recordFd_ = fd;
    token_ = token;
    boxName_ = BoxName(token);
    MoveMessages(dirFd_, oldBox, boxName_);
    RetireBox(dirFd_, oldBox, oldToken);
}

// Why the spool could not be joined, in the user's words.
std::string NetJoinFailureText(const NetSpool& spool) {
    const std::string owner = NetUserName(spool.FolderOwner());
    switch (spool.Failure()) {
        case NetJoinFailure::NotAFolder:
            return "под этим именем не папка (владелец "_cp + owner + ")";
        case NetJoinFailure::NotPrivate:
            return "папка не личная (владелец "_cp + owner + ", открыта и другим)"_cp;
        case NetJoinFailure::OpenWithoutSticky:
            return "писать в папку могут все, а флага sticky нет"_cp;
        case NetJoinFailure::OwnedByAnotherUser:
            return "владелец папки - другой пользователь "_cp + owner;
        case NetJoinFailure::NoMailbox:
            return "в папке нельзя создать запись и почтовый ящик"_cp;
        case NetJoinFailure::NoFreeNumber: {
            std::string who;
            for (const std::string& u : spool.NumberHolders()) who += (who.empty() ? "" : ", ") + u;
            return "все номера подключений заняты: "_cp + who;
        }
        case NetJoinFailure::NoFolder:
        case NetJoinFailure::None:
            break;
    }
    return "папку нельзя открыть или создать"_cp;
}

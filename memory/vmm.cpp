#include "memory/vmm.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "memory/heap.h"
#include "memory/xms.h"
#include "support/cp866.h"
#include "support/error.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/safefile.h"
#include "support/strutil.h"

VMMState& VMM() {
    static VMMState state;
    return state;
}

namespace {

std::uint32_t ReserveSize() {
    return VMM().ReservedMemory & 0xFFFF;
}

bool InReserve(std::uintptr_t address) {
    auto start = reinterpret_cast<std::uintptr_t>(VMM().ReserveBlock);
    return VMM().ReserveBlock != nullptr && address >= start && address < start + ReserveSize();
}

std::uint16_t KilobytesFor(std::uint16_t size) {
    return static_cast<std::uint16_t>((std::uint32_t{size} + 1023) / 1024);
}

constexpr std::uint64_t kHashK1 = 0x9E3779B185EBCA87ull, kHashK2 = 0xC2B2AE3D27D4EB4Full;

// One step of a hash lane: one-to-one in the word it takes, so a change of any one
// word always changes the lane.
inline std::uint64_t HashStep(std::uint64_t h, std::uint64_t w) {
    h ^= w;
    return ((h << 31) | (h >> 33)) * kHashK2;
}

// The lanes: 64-byte group g of a block goes to row g % kHashRows, eight bytes to each of
// the row's eight lanes. Rows that do not wait for each other keep the multiplier busy.
constexpr int kHashRows = 8;
constexpr int kHashLanes = 8 * kHashRows;

// Every lane over the whole 64-byte groups of the block; gives the bytes taken.
std::size_t HashLanes(const unsigned char* bytes, std::size_t size, std::uint64_t lane[]) {
    std::size_t i = 0;
    for (int row = 0; i + 64 <= size; i += 64, row = (row + 1) % kHashRows)
        for (int k = 0; k < 8; ++k) {
            std::uint64_t w;
            std::memcpy(&w, bytes + i + 8 * k, 8);
            lane[8 * row + k] = HashStep(lane[8 * row + k], w);
        }
    return i;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same lanes, a row to a register, each step three instructions for 64 bytes.
// (GCC 12's AVX-512 headers trip its own uninitialised-value warning.)
#pragma GCC diagnostic push
#if !defined(__clang__)  // GCC's own warning; clang does not know it
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f,avx512dq"), always_inline)) inline __m512i HashStepWide(
    __m512i h, const unsigned char* at) {
    const __m512i k2 = _mm512_set1_epi64(static_cast<long long>(kHashK2));
    h = _mm512_xor_si512(h, _mm512_loadu_si512(at));
    return _mm512_mullo_epi64(_mm512_rol_epi64(h, 31), k2);
}

__attribute__((target("avx512f,avx512dq"))) std::size_t HashLanesWide(const unsigned char* bytes,
                                                                      std::size_t size,
                                                                      std::uint64_t lane[]) {
    __m512i h[kHashRows];
    for (int row = 0; row < kHashRows; ++row) h[row] = _mm512_loadu_si512(lane + 8 * row);
    std::size_t i = 0;
    for (; i + 64 * kHashRows <= size; i += 64 * kHashRows)
        for (int row = 0; row < kHashRows; ++row)
            h[row] = HashStepWide(h[row], bytes + i + 64 * row);
    for (int row = 0; i + 64 <= size; i += 64, ++row) h[row] = HashStepWide(h[row], bytes + i);
    for (int row = 0; row < kHashRows; ++row) _mm512_storeu_si512(lane + 8 * row, h[row]);
    return i;
}
#pragma GCC diagnostic pop
const bool kWideHash = [] {
    __builtin_cpu_init();  // this runs among the static initialisers
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}();
#else
const bool kWideHash = false;
#endif

struct FaultRule {
    SwapOp op;
    std::uint32_t count;
    int code;
};

// Swap files stay open while their blocks live, so that a transfer costs a seek and a
// read or a write rather than an open and a close as well. At most kOpenSwapFiles are
// open; beyond that the one used longest ago is closed (its file stays on disk). A file
// in use by a transfer is pinned: what the transfer may run meanwhile (an error dialog
// that swaps other blocks out) never closes it.
constexpr std::size_t kOpenSwapFiles = 16;
struct OpenSwapFile {
    std::uint32_t handle = 0, dir = 0;
    std::uint64_t used = 0;
    bool pinned = false;
    DosFile file;
};

// What only the manager uses: the live blocks, the kept swap files, the fault rules,
// the hash's switch and the process's own swap folder.
struct VMMRecord {
    std::vector<TMemDesc*> handles;  // in order of allocation
    bool running = false;            // started and not yet ended
    TSwapFaultFunc swapFault = nullptr;
    std::vector<FaultRule> faultRules;
    bool wideHash = kWideHash;  // the hash with the wide registers
    std::vector<std::unique_ptr<OpenSwapFile>> openSwapFiles;
    std::uint64_t swapUses = 0;  // the clock of the kept files' last uses
    // The swap folder of this process (see MakePrivateSwapDir), empty when there is none.
    std::string privateSwapDir;
    pid_t privateSwapDirOwner = 0;
};

// Made once and never destroyed: the swap folder's removal at the process's end and
// whatever another unit's clean-up still frees then read it whole, in whichever order
// the end runs them.
VMMRecord& S() {
    static VMMRecord& record = *new VMMRecord;
    return record;
}

// A 64-bit hash of every byte of a block. Many lanes take eight bytes each per step,
// so that their multiplications overlap instead of each waiting for the last; where the
// processor has them, eight go in each wide register, with the same result.
std::uint64_t ContentHash(const void* p, std::size_t size) {
    auto mix = [](std::uint64_t h, std::uint64_t w) {
        h ^= w * kHashK1;
        return ((h << 31) | (h >> 33)) * kHashK2;
    };
    auto word = [](const unsigned char* at) {
        std::uint64_t w;
        std::memcpy(&w, at, 8);
        return w;
    };
    const auto* bytes = static_cast<const unsigned char*>(p);
    std::uint64_t lane[kHashLanes];
    for (int k = 0; k < kHashLanes; ++k) lane[k] = (kHashK1 * (2 * k + 1)) ^ (size * kHashK2);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    std::size_t i = S().wideHash ? HashLanesWide(bytes, size, lane) : HashLanes(bytes, size, lane);
#else
    std::size_t i = HashLanes(bytes, size, lane);
#endif
    // The rows fold into the first, eight chains side by side, and that row into one.
    for (int row = 1; row < kHashRows; ++row)
        for (int k = 0; k < 8; ++k) lane[k] = mix(lane[k], lane[8 * row + k]);
    std::uint64_t h = lane[0];
    for (int k = 1; k < 8; ++k) h = mix(h, lane[k]);
    for (; i + 8 <= size; i += 8) h = mix(h, word(bytes + i));
    std::uint64_t tail = 0;
    for (std::size_t j = 0; i + j < size; ++j) tail |= std::uint64_t{bytes[i + j]} << (8 * j);
    h ^= tail * kHashK1;
    h ^= h >> 29;
    h *= kHashK2;
    h ^= h >> 32;
    return h;
}

int RuleFault(SwapOp op, std::uint32_t) {
    for (FaultRule& rule : S().faultRules) {
        if (rule.op != op || rule.count == 0) continue;
        --rule.count;
        return rule.code;
    }
    return 0;
}

void Busy(bool on) {
    if (VMM().MemBusyProc != nullptr) VMM().MemBusyProc(on);
}

// One swap-file operation under the I/O protocol: after it, MemIOErrorFunc says
// go on, ignore, retry or give up. Returns the I/O code the operation ended with
// (0 = it succeeded). An ignored failure is still returned, so that the caller
// keeps the data where it is instead of trusting a file that was not written.
template <class Operation>
int Protected(SwapOp kind, std::uint32_t handle, Operation operation) {
    for (;;) {
        int injected = S().swapFault != nullptr ? S().swapFault(kind, handle) : 0;
        if (injected != 0)
            SetIOResult(injected);
        else
            operation();
        int failure = PendingIOResult();
        // Once the program is ending (the user may have chosen to stop it) nobody
        // is asked again: a failure then gets the manager's own answer.
        const TMemIOErrorFunc ask = Exit().Running ? &VMMIOErrorFunc : VMM().MemIOErrorFunc;
        int answer = ask != nullptr ? ask() : -1;
        IOResult();  // whatever the function left pending
        if (answer == 2 && failure != 0) continue;
        if (failure != 0) VMM().VMMError = static_cast<std::uint16_t>(failure);
        if (answer == 0) RunError(VMM().VMMError != 0 ? VMM().VMMError : vmeNothingToMove);
        return failure;
    }
}

// The open swap file of handle in directory dir, or nullptr.
OpenSwapFile* OpenedSwapFile(std::uint32_t handle, std::uint32_t dir) {
    for (auto& o : S().openSwapFiles)
        if (o->handle == handle && o->dir == dir) {
            o->used = ++S().swapUses;
            return o.get();
        }
    return nullptr;
}

void CloseKept(OpenSwapFile& o) {
    if (DosIsOpen(o.file)) DosClose(o.file);
    IOResult();
}

// Keeps f, open, as the swap file of handle in dir; gives it in its new place.
OpenSwapFile& KeepSwapFile(std::uint32_t handle, std::uint32_t dir, DosFile& f) {
    if (S().openSwapFiles.size() >= kOpenSwapFiles) {
        auto oldest = S().openSwapFiles.end();
        for (auto it = S().openSwapFiles.begin(); it != S().openSwapFiles.end(); ++it)
            if (!(*it)->pinned &&
                (oldest == S().openSwapFiles.end() || (*it)->used < (*oldest)->used))
                oldest = it;
        if (oldest != S().openSwapFiles.end()) {
            CloseKept(**oldest);
            S().openSwapFiles.erase(oldest);
        }
    }
    auto kept = std::make_unique<OpenSwapFile>();
    kept->handle = handle;
    kept->dir = dir;
    kept->used = ++S().swapUses;
    kept->file = std::move(f);
    f = DosFile{};
    S().openSwapFiles.push_back(std::move(kept));
    return *S().openSwapFiles.back();
}

// Closes the kept swap file of handle in dir, if there is one.
void CloseSwapFileOf(std::uint32_t handle, std::uint32_t dir) {
    for (auto it = S().openSwapFiles.begin(); it != S().openSwapFiles.end(); ++it)
        if ((*it)->handle == handle && (*it)->dir == dir) {
            CloseKept(**it);
            S().openSwapFiles.erase(it);
            return;
        }
}

void CloseAllSwapFiles() {
    for (auto& o : S().openSwapFiles) CloseKept(*o);
    S().openSwapFiles.clear();
}

// Pins a kept file for the length of one transfer.
class PinnedSwapFile {
  public:
    explicit PinnedSwapFile(OpenSwapFile& o) : kept_(o) { kept_.pinned = true; }
    ~PinnedSwapFile() { kept_.pinned = false; }
    PinnedSwapFile(const PinnedSwapFile&) = delete;
    PinnedSwapFile& operator=(const PinnedSwapFile&) = delete;
    DosFile& File() { return kept_.file; }

  private:
    OpenSwapFile& kept_;
};

void DeleteSwapFile(std::uint32_t handle, std::uint32_t dirIndex) {
    CloseSwapFileOf(handle, dirIndex);
    DeleteFileByName(SwapFileName(handle, dirIndex));
    IOResult();
}

// Creates the swap file of handle in directory dirIndex for reading and writing.
int CreateSwapFile(DosFile& f, std::uint32_t handle, std::uint32_t dirIndex) {
    DosAssign(f, SwapFileName(handle, dirIndex), false, 1);
    f.Private = true;  // the temporary folder may be shared
    return Protected(SwapOp::Create, handle, [&] { DosRewrite(f); });
}

// Opens the block's earlier swap file, already of its full size, for reading and
// writing in place: rewriting it costs no truncation and no new disk blocks.
void OpenSwapFileInPlace(DosFile& f, std::uint32_t handle, std::uint32_t dirIndex) {
    DosAssign(f, SwapFileName(handle, dirIndex), false, 1);
    f.Private = true;  // the temporary folder may be shared
    int savedMode = DosFileMode();
    DosFileMode() = 2;
    DosReset(f);
    DosFileMode() = savedMode;
}

// The block's earlier swap file, kept open or opened again; nullptr when it cannot be
// opened (then it is created afresh).
OpenSwapFile* ReopenSwapFile(std::uint32_t handle, std::uint32_t dirIndex) {
    if (OpenSwapFile* kept = OpenedSwapFile(handle, dirIndex)) return kept;
    DosFile f;
    OpenSwapFileInPlace(f, handle, dirIndex);
    if (IOResult() != 0) return nullptr;
    return &KeepSwapFile(handle, dirIndex, f);
}

void CloseQuietly(DosFile& f) {
    if (DosIsOpen(f)) DosClose(f);
    IOResult();
}

// A new disk block: the swap file created and grown to its full size now, so
// that a full disk shows at allocation.
bool CreateDiskBlock(TMemDesc& d, std::uint32_t handle, std::uint16_t size) {
    IOResult();
    DosFile f;
    int code = CreateSwapFile(f, handle, VMM().SwapDirIndex);
    if (code == 0) code = Protected(SwapOp::Extend, handle, [&] { ExtendFile(f, size); });
    if (code != 0) {
        CloseQuietly(f);
        DeleteSwapFile(handle, VMM().SwapDirIndex);
        return false;
    }
    KeepSwapFile(handle, VMM().SwapDirIndex, f);
    d.Data = VMM().SwapDirIndex;
    return true;
}

void Register(TMemDesc* d, std::uint8_t kind, std::uint16_t size, std::uint32_t handle) {
    d->Size = size;
    d->Kind = kind;
    d->Checksum = 0;
    d->NextBlock = 0;
    d->Flags |= 1;
    d->SwapDir = kind == mkDisk ? static_cast<std::uint32_t>(d->Data) : 0;
    d->Handle = handle;
    S().handles.push_back(d);
    VMM().VMMError = 0;
}

void ReleaseDescriptor(TMemDesc* d) {
    d->~TMemDesc();
    FreeMem(d, sizeof(TMemDesc));
}

// ---- Moving a block --------------------------------------------------------------

std::uint16_t LoadFromXMS(TMemDesc& d) {
    void* p = nullptr;
    GetMemVMM(p, d.Size);
    if (p == nullptr) {
        ConWriteLn("Can't unload 2 load!");
        return VMM().VMMError != 0 ? VMM().VMMError : vmeOutOfMemory;
    }
    auto xmsHandle = static_cast<std::uint16_t>(d.Data);
    if (!CopyFromXMS(d.Size, p, xmsHandle, 0)) {
        VMM().VMMError = vmeXMS;
        RunError(vmeXMS);
    }
    std::uint16_t code = XMSFree(xmsHandle) ? 0 : vmeXMS;
    d.Data = reinterpret_cast<std::uintptr_t>(p);
    d.Kind = mkHeap;
    return code;
}

std::uint16_t LoadFromDisk(TMemDesc& d) {
    IOResult();
    const auto dir = static_cast<std::uint32_t>(d.Data);
    OpenSwapFile* kept = OpenedSwapFile(d.Handle, dir);
    if (kept == nullptr) {
        DosFile f;
        int code =
            Protected(SwapOp::Open, d.Handle, [&] { OpenSwapFileInPlace(f, d.Handle, dir); });
        if (code != 0) {
            CloseQuietly(f);
            return static_cast<std::uint16_t>(code);
        }
        kept = &KeepSwapFile(d.Handle, dir, f);
    }
    PinnedSwapFile file(*kept);
    void* p = nullptr;
    GetMemVMM(p, d.Size);
    if (p == nullptr) {
        ConWriteLn("Can't unload 2 load!");
        return VMM().VMMError != 0 ? VMM().VMMError : vmeOutOfMemory;
    }
    Busy(true);
    int code =
        Protected(SwapOp::Read, d.Handle, [&] { DosBlockReadAt(file.File(), 0, p, d.Size); });
    Busy(false);
    if (code != 0) {
        FreeMemVMM(p, d.Size);
        return static_cast<std::uint16_t>(code);
    }
    d.Data = reinterpret_cast<std::uintptr_t>(p);
    d.Kind = mkHeap;  // the checksum stays: it is the hash of what the file holds
    return 0;
}

bool UnloadToXMS(TMemDesc& d) {
    std::uint16_t xmsHandle = 0;
    if (!XMSAlloc(KilobytesFor(d.Size), xmsHandle)) {
        VMM().VMMError = vmeXMS;
        return false;
    }
    void* p = reinterpret_cast<void*>(d.Data);
    if (!CopyToXMS(d.Size, p, xmsHandle, 0)) {
        VMM().VMMError = vmeXMS;
        RunError(vmeXMS);
    }
    FreeMemVMM(p, d.Size);
    d.Data = xmsHandle;
    d.Kind = mkXMS;
    return true;
}

void UnloadToDisk(TMemDesc& d) {
    void* p = reinterpret_cast<void*>(d.Data);
    const std::uint64_t hash = ContentHash(p, d.Size);
    bool unchanged = d.SwapDir != 0 && hash == d.Checksum;
    if (!unchanged) {
        if (d.SwapDir != 0 && d.SwapDir != VMM().SwapDirIndex) DeleteSwapFile(d.Handle, d.SwapDir);
        IOResult();
        Busy(true);
        OpenSwapFile* kept = d.SwapDir == VMM().SwapDirIndex
                                 ? ReopenSwapFile(d.Handle, VMM().SwapDirIndex)
                                 : nullptr;
        int code = 0;
        if (kept == nullptr) {
            DosFile f;
            code = CreateSwapFile(f, d.Handle, VMM().SwapDirIndex);
            if (code == 0)
                kept = &KeepSwapFile(d.Handle, VMM().SwapDirIndex, f);
            else
                CloseQuietly(f);
        }
        if (code == 0) {
            PinnedSwapFile file(*kept);
            code = Protected(SwapOp::Write, d.Handle,
                             [&] { DosBlockWriteAt(file.File(), 0, p, d.Size); });
        }
        Busy(false);
        if (code != 0) {
            // The file may hold anything now: the block stays in the heap.
            DeleteSwapFile(d.Handle, VMM().SwapDirIndex);
            d.SwapDir = 0;
            d.Checksum = 0;
            VMM().VMMError = static_cast<std::uint16_t>(code);
            return;
        }
        d.SwapDir = VMM().SwapDirIndex;
        d.Checksum = hash;
    }
    FreeMemVMM(p, d.Size);
    d.Data = d.SwapDir;
    d.Kind = mkDisk;
    VMM().VMMError = 0;
}

// Lookup failures of a caller are not failures of the stores.
bool IsStoreFailure(std::uint16_t code) {
    switch (code) {
        case 0:
        case vmeNothingToMove:
        case vmeInternalNil:
        case vmeNil:
        case vmeBadHandle:
        case vmeBadKind:
            return false;
        default:
            return true;
    }
}

}  // namespace

std::uint64_t BlockContentHash(const void* p, std::size_t size, bool wide) {
    const bool was = S().wideHash;
    S().wideHash = wide && kWideHash;
    const std::uint64_t h = ContentHash(p, size);
    S().wideHash = was;
    return h;
}

void WaitForEnterOnTerminal() {
    if (!isatty(STDIN_FILENO)) return;
    char line[256];
    if (std::fgets(line, sizeof line, stdin) == nullptr) clearerr(stdin);
}

const std::vector<TMemDesc*>& HandleList() {
    return S().handles;
}

void ResetVMMSettings() {
    VMM().MinReserve = DefaultMinReserve;
    VMM().ReservedMemory = DefaultReservedMemory;
    VMM().HaltOnMemError = true;
    VMM().MsgOnMemError = true;
    VMM().MemMode = mmXMS;
}

int VMMIOErrorFunc() {
    int code = IOResult();
    VMM().VMMError = static_cast<std::uint16_t>(code);
    if (code == 0) return -1;
    LogError(code, "", "MemIOErrorFunc from module VMM", 0);
    return 1;
}

// ---- Start and end ---------------------------------------------------------------------

namespace {

// Swap files live in a folder of this process's own inside the temporary directory:
// several copies of the program (and parallel tests) share the temporary directory,
// and "<handle>.mem" names alone would make one copy overwrite another's blocks.
// The folder is made with mode 0700 under a unique name; when it cannot be made,
// the temporary directory itself is used. A second start without an end in between
// (tests start the units again and again) and the end of the process without the exit
// chain remove the folder when it is empty; a forked copy leaves its parent's alone.
void RemovePrivateSwapDir() {
    if (S().privateSwapDir.empty()) return;
    // only when empty: blocks kept after a failure stay
    if (::getpid() == S().privateSwapDirOwner) rmdir(S().privateSwapDir.c_str());
    S().privateSwapDir.clear();
}

// Swap folders carry the number of the process that made them, so that a later
// start can tell the folders of copies that were ended on the way (killed, the
// emergency key) from those of copies still running.
constexpr std::string_view kSwapDirPrefix = "optigrad-swap-";

// The swap folders in temp that this user's ended processes left, with their
// swap files; a folder of another user or of a running process is not touched.
void RemoveEndedSwapDirs(const std::string& hostTemp) {
    const int temp = ::open(hostTemp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (temp < 0) return;
    std::vector<std::string> ended;
    if (DIR* d = ::fdopendir(::dup(temp))) {
        while (dirent* e = ::readdir(d)) {
            const long pid = PidInName(e->d_name, kSwapDirPrefix);
            if (pid > 0 && !ProcessStillRuns(pid)) ended.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    for (const std::string& name : ended) {
        const int dir =
            ::openat(temp, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) continue;
        struct stat st {};
        DIR* d = ::fstat(dir, &st) == 0 && st.st_uid == ::geteuid() ? ::fdopendir(dir) : nullptr;
        if (!d) {
            ::close(dir);
            continue;
        }
        std::vector<std::string> files;
        while (dirent* e = ::readdir(d))
            if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..")
                files.emplace_back(e->d_name);
        for (const std::string& file : files) {
            struct stat f {};
            if (::fstatat(dir, file.c_str(), &f, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(f.st_mode))
                ::unlinkat(dir, file.c_str(), 0);
        }
        ::closedir(d);
        ::unlinkat(temp, name.c_str(), AT_REMOVEDIR);
    }
    ::close(temp);
}

std::string MakePrivateSwapDir() {
    static const bool removedAtExit = std::atexit([] { RemovePrivateSwapDir(); }) == 0;
    (void)removedAtExit;
    RemovePrivateSwapDir();
    std::string temp = GetTempDir();
    RemoveEndedSwapDirs(HostPath(temp));
    std::string pattern = HostPath(AddSlash(temp)) + std::string(kSwapDirPrefix) +
                          std::to_string(::getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return temp;
    S().privateSwapDir = pattern;
    S().privateSwapDirOwner = ::getpid();
    return AddSlash(SystemName(pattern));
}

}  // namespace

void VMMInit() {
    NoteUnitStart("VMM");
    // What an earlier start left: its kept files closed, its folder gone when empty.
    CloseAllSwapFiles();
    RemovePrivateSwapDir();
    S() = VMMRecord{};
    VMM().MemIOErrorFunc = &VMMIOErrorFunc;
    Heap().HeapError = &HeapErrorVMM;
    VMM().LastHandle = 0;
    VMM().VMMError = 0;
    VMM().ReserveBlock = nullptr;
    VMM().ReserveInUse = false;

    std::uint64_t wanted = std::uint64_t{VMM().MinReserve} + VMM().ReservedMemory;
    if (wanted > MaxAvail())
        OutOfMemory(static_cast<std::uint32_t>(wanted - MaxAvail()));
    else
        VMM().ReserveBlock = GetMem(ReserveSize());

    if (VMM().SwapDirs != nullptr) ListDispose(VMM().SwapDirs);
    ListNew(VMM().SwapDirs);
    ListAddStr(VMM().SwapDirs, MakePrivateSwapDir());
    VMM().SwapDirIndex = 1;

    if (const char* rules = std::getenv("OPTIGRAD_SWAP_FAIL")) SetSwapFaultRules(rules);

    S().running = true;
    InsertExitProc(&VMMDone, 1, "VMM");
}

void VMMDone() {
    if (!S().running) return;
    int code = Exit().ExitCode;
    if ((code >= 1000 && code <= 1099) || IsStoreFailure(VMM().VMMError)) return;
    while (!S().handles.empty()) {
        std::size_t before = S().handles.size();
        std::uint32_t h = S().handles.front()->Handle;
        FreeChainVMM(h);
        if (S().handles.size() == before) break;  // cannot happen; never loop for ever
    }
    CloseAllSwapFiles();
    RemovePrivateSwapDir();
    ListDispose(VMM().SwapDirs);
    VMM().SwapDirIndex = 0;
    if (VMM().ReserveBlock != nullptr) FreeMem(VMM().ReserveBlock, ReserveSize());
    VMM().ReserveBlock = nullptr;
    VMM().ReserveInUse = false;
    S().running = false;
}

// ---- Heap with the reserve ---------------------------------------------------------------

std::uint32_t MaxAvailVMM() {
    std::uint32_t largest = MaxAvail();
    if (VMM().ReserveBlock != nullptr && !VMM().ReserveInUse)
        largest = std::max(largest, ReserveSize());
    return largest;
}

void GetMemVMM(void*& p, std::uint16_t size) {
    p = nullptr;
    if (size == 0) return;
    if (VMM().ReserveBlock != nullptr && !VMM().ReserveInUse && size <= ReserveSize() &&
        MaxAvail() < std::uint32_t{VMM().MinReserve} + size) {
        p = VMM().ReserveBlock;
        VMM().ReserveInUse = true;
        return;
    }
    p = GetMem(size);
}

void FreeMemVMM(void*& p, std::uint16_t size) {
    if (p == nullptr) return;
    if (p == VMM().ReserveBlock)
        VMM().ReserveInUse = false;
    else if (IsHeapBlock(p, size))
        FreeMem(p, size);
    else
        ConWriteLn("Invalid Ptr in FreeMemVMM!");
    p = nullptr;
}

int HeapErrorVMM(std::uint32_t size) {
    std::uint64_t wanted = std::uint64_t{VMM().MinReserve} + size;
    if (MaxAvail() < wanted) UnloadAllVMM();
    if (MaxAvail() >= wanted) return 2;
    OutOfMemory(size);
    return 1;
}

void OutOfMemory(std::uint32_t need) {
    VMM().VMMError = vmeOutOfMemory;
    if (!VMM().MsgOnMemError) return;
    ConWriteLn("");
    ConWriteLn("Недостаточно памяти для работы модуля VMM!"_cp);
    if (need != 0)
        ConWriteLn("Требуется еще "_cp + NumStr(static_cast<Real>(need), 2) + " байт"_cp);
    LogError(0, "OutOfMemory", "reported from module VMM", 0);
    ConWriteLn("Нажмите <ВВОД> ..."_cp);
    if (VMM().MemWaitProc != nullptr) VMM().MemWaitProc();
    // The shortage ends the program as the failure it is, with the manager's code.
    if (VMM().HaltOnMemError) Halt(vmeOutOfMemory);
}

// ---- Blocks --------------------------------------------------------------------------

TMemDesc* FindVMM(std::uint32_t& h) {
    if (h > 0 && h <= VMM().LastHandle) {
        for (auto it = S().handles.rbegin(); it != S().handles.rend(); ++it) {
            if ((*it)->Handle == h) {
                VMM().VMMError = 0;
                return *it;
            }
        }
    }
    h = 0;
    VMM().VMMError = vmeBadHandle;
    return nullptr;
}

void AllocVMM(std::uint32_t& h, std::uint16_t size, std::uint32_t tag) {
    h = 0;
    void* memory = GetMem(sizeof(TMemDesc));
    VMM().VMMError = vmeNil;
    if (memory == nullptr) return;
    auto* d = new (memory) TMemDesc{};
    d->Flags = 1;
    d->Tag = tag;

    enum class Place { Heap, XMS, Disk } place = Place::Disk;
    std::int64_t freeHeap = std::int64_t{MaxAvailVMM()} - VMM().ReservedMemory;
    if (size <= freeHeap)
        place = Place::Heap;
    else if (VMM().MemMode == mmXMS && size < XMSFreeBytes())
        place = Place::XMS;

    // The number is held here: a swap failure asks the user, and the question's
    // window allocates blocks of its own before this one is registered.
    std::uint32_t handle = 0;
    bool registered = false;
    if (place == Place::Heap) {
        void* p = nullptr;
        GetMemVMM(p, size);
        handle = ++VMM().LastHandle;
        if (p != nullptr) {
            d->Data = reinterpret_cast<std::uintptr_t>(p);
            Register(d, mkHeap, size, handle);
            registered = true;
        }
    }
    if (place == Place::XMS) {
        handle = ++VMM().LastHandle;
        std::uint16_t xmsHandle = 0;
        if (XMSAlloc(KilobytesFor(size), xmsHandle)) {
            d->Data = xmsHandle;
            Register(d, mkXMS, size, handle);
            registered = true;
        } else {
            d->Data = 0;
            VMM().VMMError = vmeXMS;
            place = Place::Disk;
        }
    }
    if (place == Place::Disk) {
        handle = ++VMM().LastHandle;
        if (CreateDiskBlock(*d, handle, size)) {
            Register(d, mkDisk, size, handle);
            registered = true;
        }
    }
    if (registered)
        h = handle;
    else
        ReleaseDescriptor(d);
}

void AllocChainVMM(std::uint32_t& h, std::uint32_t size, std::uint32_t tag) {
    h = 0;
    std::uint32_t done = 0, head = 0, previous = 0;
    while (done < size) {
        std::int64_t part = std::min<std::int64_t>(size - done, MaxVMMBlock);
        std::int64_t room = std::int64_t{MaxAvailVMM()} - VMM().MinReserve;
        if (room < part) part = room;
        std::uint32_t added = 0;
        if (part <= 0)
            OutOfMemory(size);
        else
            AllocVMM(added, static_cast<std::uint16_t>(part), tag);
        if (added == 0) {
            // Nothing of a failed chain stays allocated; the failure code stays.
            std::uint16_t code = VMM().VMMError;
            FreeChainVMM(head);
            VMM().VMMError = code;
            return;
        }
        if (head == 0)
            head = added;
        else
            LinkVMM(previous, added);
        previous = added;
        done += static_cast<std::uint32_t>(part);
    }
    h = head;
}

void LinkVMM(std::uint32_t head, std::uint32_t added) {
    TMemDesc* d = FindVMM(head);
    if (d == nullptr) return;
    TMemDesc* first = d;
    for (std::size_t steps = 0; d->NextBlock != 0 && steps < S().handles.size(); ++steps) {
        std::uint32_t next = d->NextBlock;
        TMemDesc* nd = FindVMM(next);
        if (nd == nullptr) {
            d->NextBlock = 0;  // a link to no block ends the chain here
            break;
        }
        if (nd == first) break;  // a ring: d is its last block
        d = nd;
    }
    d->NextBlock = added;
    VMM().VMMError = 0;
}

void FreeVMM(std::uint32_t& h) {
    TMemDesc* d = FindVMM(h);
    if (d == nullptr) {
        VMM().VMMError = vmeInternalNil;
        return;
    }
    VMM().VMMError = vmeInternalNil;
    switch (d->Kind) {
        case mkHeap: {
            void* p = reinterpret_cast<void*>(d->Data);
            FreeMemVMM(p, d->Size);
            break;
        }
        case mkXMS:
            if (!XMSFree(static_cast<std::uint16_t>(d->Data))) VMM().VMMError = vmeXMS;
            break;
        case mkDisk:
            DeleteSwapFile(d->Handle, static_cast<std::uint32_t>(d->Data));
            if (d->SwapDir == d->Data) d->SwapDir = 0;
            break;
        default:
            break;
    }
    // An older swap file of a block now in the heap or in XMS goes as well.
    if (d->SwapDir != 0) DeleteSwapFile(d->Handle, d->SwapDir);
    S().handles.erase(std::find(S().handles.begin(), S().handles.end(), d));
    h = 0;
    ReleaseDescriptor(d);
    VMM().VMMError = 0;
}

void FreeChainVMM(std::uint32_t& h) {
    bool freedAny = false;
    for (;;) {
        TMemDesc* d = FindVMM(h);
        if (d == nullptr) break;
        std::uint32_t next = d->NextBlock;
        std::uint32_t freed = h;
        FreeVMM(h);
        freedAny = true;
        h = next;
        if (h == 0 || h == freed) break;
    }
    if (freedAny) VMM().VMMError = 0;  // a ring ends at its freed first block
    h = 0;
}

void LoadVMM(std::uint32_t h) {
    TMemDesc* d = FindVMM(h);
    if (d == nullptr) {
        VMM().VMMError = vmeNil;
        return;
    }
    if (d->Kind == mkEmpty) {
        VMM().VMMError = vmeBadKind;
        return;
    }
    VMM().VMMError = 0;
    if (d->Kind == mkHeap) return;
    if (std::int64_t{d->Size} > std::int64_t{MaxAvailVMM()} - VMM().MinReserve) UnloadAllVMM();
    if (std::int64_t{d->Size} > std::int64_t{MaxAvailVMM()} - 512) {
        OutOfMemory(static_cast<std::uint32_t>(d->Size + 512 - std::int64_t{MaxAvailVMM()}));
        return;
    }
    // The result is this block's own; moves of other blocks made on the way
    // (the heap may swap them out) do not leak into it.
    std::uint16_t code = d->Kind == mkXMS ? LoadFromXMS(*d) : LoadFromDisk(*d);
    VMM().VMMError = code;
}

void UnloadVMM(std::uint32_t h) {
    TMemDesc* d = FindVMM(h);
    if (d == nullptr || d->Kind == mkEmpty || d->Size == 0 || d->Data == 0) {
        VMM().VMMError = vmeNothingToMove;
        return;
    }
    VMM().VMMError = 0;
    if ((d->Flags & 1) == 0 || d->Kind != mkHeap) return;
    if (VMM().MemMode == mmXMS && d->Size < XMSFreeBytes() && UnloadToXMS(*d)) return;
    // Locked while it is written: a swap failure asks the user, and the heap the
    // question needs must not push this very block out under the writer's feet.
    d->Flags &= static_cast<std::uint8_t>(~1u);
    UnloadToDisk(*d);
    d->Flags |= 1;
}

void UnloadAllVMM() {
    std::size_t n = S().handles.size();
    for (std::size_t i = 0; i < n && i < S().handles.size(); ++i) UnloadVMM(S().handles[i]->Handle);
}

void GetPtrVMM(void*& p, std::uint32_t h) {
    LoadVMM(h);
    p = nullptr;
    if (h == 0 || VMM().VMMError != 0) return;
    TMemDesc* d = FindVMM(h);
    if (d != nullptr) p = reinterpret_cast<void*>(d->Data);
}

std::uint16_t LockVMM(std::uint32_t h) {
    TMemDesc* d = FindVMM(h);
    if (d == nullptr) return vmeInternalNil;
    if (d->Kind == mkHeap && InReserve(d->Data)) return vmeInternalNil;
    d->Flags &= static_cast<std::uint8_t>(~1u);
    return 0;
}

void UnlockVMM(std::uint32_t h) {
    if (TMemDesc* d = FindVMM(h)) d->Flags |= 1;
}

bool IsUnlockedVMM(std::uint32_t h) {
    TMemDesc* d = FindVMM(h);
    return d != nullptr && (d->Flags & 1) != 0;
}

// ---- Swap files ---------------------------------------------------------------------------

std::string SwapFileName(std::uint32_t h, std::uint32_t dirIndex) {
    return AddSlash(ListGetStr(VMM().SwapDirs, static_cast<std::int32_t>(dirIndex))) +
           std::to_string(h) + ".mem";
}

int ExtendFile(DosFile& f, std::uint32_t size) {
    int result = 0;
    if (f.State != fmInOut) {
        result = ioFileNotOpen;
    } else {
        std::int64_t current = DosFileSize(f);
        std::int64_t diskFree = DosDiskFree(DirOf(f.Name));
        if (diskFree >= 0 && std::int64_t{size} - 1 - current > diskFree) result = ioDiskWrite;
    }
    if (result == 0) result = PendingIOResult();
    if (result == 0 && size != 0) {
        DosSeek(f, std::int64_t{size} - 1);
        const char zero = 0;
        DosBlockWrite(f, &zero, 1);
        result = PendingIOResult();
    }
    if (result != 0 && PendingIOResult() == 0) SetIOResult(result);
    return result;
}

void SetSwapFaultFunc(TSwapFaultFunc func) {
    S().swapFault = func;
}

bool SetSwapFaultRules(std::string_view rules) {
    std::vector<FaultRule> parsed;
    while (!rules.empty()) {
        std::size_t comma = rules.find(',');
        std::string item(rules.substr(0, comma));
        rules = comma == std::string_view::npos ? std::string_view{} : rules.substr(comma + 1);
        if (item.empty()) continue;
        char name[16] = {};
        unsigned count = 0;
        int code = 0;
        int fields = std::sscanf(item.c_str(), "%15[a-z]:%u:%d", name, &count, &code);
        if (fields < 2) return false;
        struct {
            const char* name;
            SwapOp op;
            int code;
        } const kinds[] = {
            {"create", SwapOp::Create, dosAccessDenied}, {"open", SwapOp::Open, dosAccessDenied},
            {"extend", SwapOp::Extend, ioDiskWrite},     {"read", SwapOp::Read, ioDiskRead},
            {"write", SwapOp::Write, ioDiskWrite},       {"close", SwapOp::Close, dosAccessDenied},
        };
        bool known = false;
        for (const auto& k : kinds) {
            if (std::strcmp(k.name, name) != 0) continue;
            parsed.push_back({k.op, count, fields == 3 && code != 0 ? code : k.code});
            known = true;
        }
        if (!known) return false;
    }
    S().faultRules = std::move(parsed);
    S().swapFault = S().faultRules.empty() ? nullptr : &RuleFault;
    return true;
}

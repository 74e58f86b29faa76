// DOS services over POSIX: the run time's pending I/O result, files (text and
// record files, the printer device), directory search, directories, environment,
// program path and parameters, date and time. Names are code page 866; on disk
// they are UTF-8 and are converted here. Paths are the host's ("/" separates).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Error codes of DOS and of the run time's file operations.
enum DosErrorCode : int {
    dosOk = 0,
    dosInvalidFunction = 1,
    dosFileNotFound = 2,
    dosPathNotFound = 3,
    dosTooManyOpenFiles = 4,
    dosAccessDenied = 5,
    dosInvalidHandle = 6,
    dosInvalidAccessCode = 12,
    dosInvalidDrive = 15,
    dosCannotRemoveCurrentDir = 16,
    dosNotSameDevice = 17,
    dosNoMoreFiles = 18,
    ioDiskRead = 100,
    ioDiskWrite = 101,  // also "disk full"
    ioFileNotAssigned = 102,
    ioFileNotOpen = 103,
    ioNotOpenForInput = 104,
    ioNotOpenForOutput = 105,
    ioInvalidFormat = 106,
    ioWriteProtected = 150,
    ioDriveNotReady = 152,
    ioCrcError = 154,
    ioSeekError = 156,
    ioUnknownMedia = 157,
    ioSectorNotFound = 158,
    ioPrinterOutOfPaper = 159,
    ioDeviceWriteFault = 160,
    ioDeviceReadFault = 161,
    ioHardwareFailure = 162,
};

// Name of a code for test output ("dosFileNotFound"); the number for others.
std::string DosErrorName(int code);

// ---- The pending I/O result -------------------------------------------------
// Every file operation sets it on failure. While a result is pending, further
// file operations do nothing (as the run time did with I/O checks off) until
// somebody reads it with IOResult.
int IOResult();              // returns the pending result and clears it
int PendingIOResult();       // looks without clearing
void SetIOResult(int code);  // records a failure unless one is pending already

// DOS or run-time code for an errno value; writing selects ioDiskWrite for EIO.
int DosCodeFromErrno(int err, bool writing = false);

// ---- Files --------------------------------------------------------------------
enum DosFileState : int {
    fmClosed = 0xD7B0,
    fmInput = 0xD7B1,
    fmOutput = 0xD7B2,
    fmInOut = 0xD7B3
};

// A file variable: a text file (lines) or a file of records of RecSize bytes.
// The printer names "PRN" and "LPT1" (any case) are the printer device: opening
// for output starts the print command (environment OPTIGRAD_PRINTER run by the
// shell, else `lp` when installed) and the bytes go to its standard input; a host
// with a printing service of its own (the browser's) takes the text instead.
struct DosFile {
    int Handle = -1;  // the host descriptor; -1 when closed
    int State = fmClosed;
    bool Text = true;
    std::uint16_t RecSize = 128;
    std::string Name;     // as assigned, code page 866
    bool Device = false;  // the printer
    // Run-time buffers (text files); callers leave them alone.
    std::string ReadBuf;
    std::size_t ReadPos = 0;
    bool HostEof = false;
    std::string WriteBuf;
    std::size_t BufSize = 128;
    int PrinterPid = -1;
    std::uint64_t PrinterDeadline = 0;  // the program's clock (host::NowMs): its time is up
    // A host that prints by itself (the browser): the job gathers in this file
    // and goes to the host, as UTF-8 text, when the printer is closed.
    std::string PrinterSpool;
    // A file of the program's own in a folder others may write (swap files,
    // scratch files): opened without following a link, made with mode 0600, and
    // an existing entry is only opened when it is a plain file of this user with
    // one link (else access denied). Set after DosAssign.
    bool Private = false;
};

// File-open mode for record files opened by DosReset: 0 read-only, 1 write-only,
// 2 read-write (the default).
int& DosFileMode();

bool IsPrinterName(std::string_view name);  // "PRN", "LPT1"
// Whether "PRN" can reach a printer: the host prints itself, OPTIGRAD_PRINTER
// names a command, or the system's lp is installed.
bool PrinterAvailable();
// What prints, for telling the user (code page 866): the OPTIGRAD_PRINTER command
// (its first 25 characters and "..." when longer than 28), "lp", or empty when the host prints
// itself or nothing does.
std::string PrinterCommandName();

void DosAssign(DosFile& f, std::string_view name, bool text, std::uint16_t recSize = 128);
void DosSetTextBuf(DosFile& f, std::size_t size);  // input buffer size of a text file
void DosReset(DosFile& f);    // open an existing file: text read-only, records per DosFileMode
void DosRewrite(DosFile& f);  // create or truncate; text write-only, records read-write
void DosAppend(DosFile& f);   // text: open an existing file for appending
// Creates the file only when nothing of that name exists, a link included (a
// private file, see DosFile::Private); records read-write, text write-only.
void DosCreateNew(DosFile& f);
void DosClose(DosFile& f);
bool DosIsOpen(const DosFile& f);

// Text files. A line ends at CR LF, LF or CR; Ctrl-Z ends the file; longer lines
// than 255 characters are cut (the rest of the line is skipped).
std::string DosReadLn(DosFile& f);
bool DosEof(DosFile& f);
void DosWrite(DosFile& f, std::string_view text);
void DosWriteLn(DosFile& f, std::string_view text);  // text + CR LF
void DosFlush(DosFile& f);                           // text output buffer to the host, then fsync
// Record files: counts in records; a short read/write sets no error when
// `done` is given, else ioDiskRead / ioDiskWrite.
void DosBlockRead(DosFile& f, void* buf, std::uint32_t count, std::uint32_t* done = nullptr);
void DosBlockWrite(DosFile& f, const void* buf, std::uint32_t count, std::uint32_t* done = nullptr);
void DosSeek(DosFile& f, std::int64_t record);
// The same as a seek to `record` and a block read or write without `done`, in one host
// call, leaving the file's position where it was.
void DosBlockReadAt(DosFile& f, std::int64_t record, void* buf, std::uint32_t count);
void DosBlockWriteAt(DosFile& f, std::int64_t record, const void* buf, std::uint32_t count);
std::int64_t DosFilePos(DosFile& f);   // in records
std::int64_t DosFileSize(DosFile& f);  // in records
void DosTruncate(DosFile& f);          // at the current position

// By name (the file must be closed).
bool DosNameTaken(std::string_view name);  // any entry, a dangling link too
void DosErase(std::string_view name);
void DosCutFile(std::string_view name, std::int64_t size);   // back to size bytes
void DosRename(std::string_view from, std::string_view to);  // replaces `to` when it exists

// The file a name finally refers to when it is a symbolic link; the name itself
// otherwise (a replacement then lands on the real file, not over the link).
std::string DosResolveLink(std::string_view name);
// Moves `from` over `to` in one step, giving it the permission bits `to` had;
// sets the I/O result on failure (then `to` is unchanged).
void DosReplaceFile(std::string_view from, std::string_view to);

// All of bytes to a host descriptor at its position, under the disk-full seam;
// 0 or the DOS code of the failure (nothing pending is set).
int DosWriteHost(int fd, std::string_view bytes);

// Attribute bits of the directory search.
enum DosAttr : std::uint8_t {
    faReadOnly = 0x01,  // a file the user cannot write (never set on a directory)
    faHidden = 0x02,    // the name begins with "."
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,  // a regular file
    faAnyFile = 0x3F,
};
// Sets read-only (clears the owner's write bit) or clears it; the other bits
// have no host meaning and are ignored.
void DosSetFAttr(std::string_view name, std::uint8_t attr);
int DosGetFAttr(std::string_view name);  // -1 with the I/O result set when absent
// Whether the user may write the file or create files in the folder.
bool DosCanWrite(std::string_view name);

// ---- Directory search -----------------------------------------------------------
struct SearchRec {
    std::uint8_t Attr = 0;
    std::int32_t Time = 0;  // packed date and time of the last change
    std::int32_t Size = 0;
    std::string Name;  // code page 866; host names may be longer than 12
    // Search state; callers leave it alone.
    std::vector<SearchRec> Pending;
};
// Wildcards "*" and "?" in the last component; "*.*" matches every name.
// Plain names and the wildcard matching of ASCII letters ignore case only in
// patterns. Returns and sets DosError(): 0, 2/3 for a bad path, 18 no more files.
int DosFindFirst(std::string_view path, std::uint8_t attr, SearchRec& rec);
int DosFindNext(SearchRec& rec);
int& DosError();

// ---- Directories -------------------------------------------------------------------
std::string DosGetDir();  // the current directory, without trailing "/" ("/" at the root)
void DosChDir(std::string_view dir);  // sets the I/O result on failure
void DosMkDir(std::string_view dir);
void DosRmDir(std::string_view dir);
// Bytes free on the file system holding path (the current directory when
// empty); -1 when unknown. The disk-full seam limits it.
std::int64_t DosDiskFree(std::string_view path = {});

// ---- Environment, program, date and time ---------------------------------------------
std::string DosGetEnv(std::string_view name);  // code page 866; empty when unset
// Program path and parameters: set once by main (and by tests).
void SetProgramArgs(int argc, const char* const* argv);
std::string ProgramPath();  // absolute, code page 866 (ParamStr(0))
int ParamCount();
std::string ParamStr(int index);  // 0 = program path

struct DosDate {
    int Year, Month, Day, DayOfWeek;
};
struct DosTime {
    int Hour, Minute, Second, Hundredths;
};
DosDate DosGetDate();
DosTime DosGetTime();
// Packs into the DOS form: date in the high word, time (2-second steps) low.
std::int32_t PackDosDateTime(int year, int month, int day, int hour, int minute, int second);

// Ends the process with the code at once (no exit chain): DOS function 4Ch.
[[noreturn]] void DosExit(int code);

// ---- Seams ------------------------------------------------------------------------
// Host path (UTF-8) of a code page 866 name and back.
std::string HostPath(std::string_view name);
std::string SystemName(std::string_view hostPath);

// How long the print command may take to take the text and finish, in ms: 30 s
// unless the environment's OPTIGRAD_PRINT_WAIT (seconds) says otherwise at DosInit.
// Meanwhile the host's window keeps repainting and may be closed; a command still
// running then is ended with all it started, and the printing fails with
// ioDeviceWriteFault.
inline constexpr int DefaultPrinterWaitMs = 30000;
int& PrinterWaitMs();

// The disk-full seam: bytes that writes may still add in total before they fail
// with ioDiskWrite; -1 = no limit. Environment OPTIGRAD_DISK_FREE sets it at
// DosInit.
void SetDiskFreeLimit(std::int64_t bytes);

// Heap figures of the conventional heap as the system reports them (the error
// log's memory line, text-buffer thresholds). The memory layer installs its own;
// until then a stand-in reports a roomy heap.
struct HeapStatus {
    std::int64_t MemAvail;  // total free bytes
    std::int64_t MaxAvail;  // largest free block
};
using HeapStatusFunc = HeapStatus (*)();
void SetHeapStatusFunc(HeapStatusFunc func);  // nullptr restores the stand-in
HeapStatus CurrentHeapStatus();

// Starts fresh: no pending result, file mode 2, no disk-full limit (or the
// environment's), DosError 0.
void DosInit();

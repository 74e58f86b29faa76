/*
 * Runs the program headless as a child process in a temporary home folder, then reads back its
 * exit code, output, files and screenshots. Command writes the script and builds one shell line;
 * Run executes it and waits, while Start and Finish split that in two so that a test can look at
 * the process in between, through ProgramPid and Running. Program settles once per test process
 * which binary and data are used, and has to do so before root rights are given up. Screenshots
 * become palette indices in LoadPicture, and text is found in them by comparing pixels with the
 * 8x8 font, so the text searched for must be in the font's own encoding.
 */
#include "tests/e2e/e2e_harness.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/png_writer.h"
#include "support/cp866.h"
#include "support/strutil.h"

namespace graph::fontdata {
// One byte per pixel row, the high bit leftmost, indexed by the character's byte value.
extern const std::uint8_t kBitmapFont8x8[256][8];
}

namespace e2e {

namespace fs = std::filesystem;

namespace {

// The standard 16 colours as the device presents them.
constexpr uint32_t Palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Makes one shell word of any text. A quote inside closes the word, adds an escaped quote and
// opens it again: a'b becomes 'a'\''b'. The result can be quoted once more, as Command does for
// the printer.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a replacement that contains the mark is not
    // expanded again. The mark must not be empty: it would be found at every position and the loop
    // would not end.
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

int StatusOf(int raw) {
    // -1 covers a failed launch or wait as well as a process ended by a signal, so it can't be
    // mistaken for a real exit code, which is 0 to 255.
    if (raw == -1 || !WIFEXITED(raw)) return -1;
    return WEXITSTATUS(raw);
}

// The user the program runs as: with E2E_AS_USER=UID in the environment and the
// tests running as root, the program is started as that user (CI runs as root,
// users do not). 0 = as the tests run.
unsigned AsUser() {
    const char* uid = std::getenv("E2E_AS_USER");
    // Without root the ids can't be changed, so the variable is then ignored. Text that is not a
    // number gives 0 too, the same as unset.
    if (!uid || !*uid || ::geteuid() != 0) return 0;
    return static_cast<unsigned>(std::strtoul(uid, nullptr, 10));
}

// Hands the home folder and everything in it to the user, so that the program
// can write there as it would in the user's own folder.
void GiveHomeTo(const std::string& home, unsigned uid) {
    auto own = [uid](const fs::path& p) {
        // lchown changes a symlink itself, not its target; otherwise the built data folder behind
        // the home's link would change hands.
        if (::lchown(p.c_str(), uid, uid) != 0) std::perror(p.c_str());
    };
    // The iterator below yields the contents but not the folder it starts from.
    own(home);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(home, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        own(it->path());
    }
}

std::string Trimmed(const std::string& s) {
    const char* blanks = " \t\r\n";
    std::size_t a = s.find_first_not_of(blanks);
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

}  // namespace

namespace {

// Whether the user can reach a path with the access `mode`: a child takes the user's
// ids and asks.
bool UserCanReach(unsigned uid, const char* path, int mode) {
    // Taking another user's ids can't be undone, so a child does it. It leaves by _exit, which
    // skips the exit handlers and buffered output copied from the parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first: once the user id is no longer root, setgid would be refused.
        if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
        ::_exit(::access(path, mode) == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

struct ProgramFiles {
    std::string program, data;
};

// The program and its data where the user the scenarios run as can reach them: where
// they were built when that user can (a checkout under /tmp), else copies in a folder
// of the temporary directory, removed when the tests end (a checkout under /root).
const ProgramFiles& Program() {
    // The lambda runs on the first call and later calls return the same paths, so the files are
    // copied at most once per test process.
    static const ProgramFiles files = [] {
        ProgramFiles f{OPTIGRAD_PATH, OPTIGRAD_DATA_DIR};
        const unsigned uid = AsUser();
        // A folder needs X_OK besides R_OK, since listing it is not enough to open the files in
        // it.
        if (uid == 0 || (UserCanReach(uid, OPTIGRAD_PATH, X_OK) &&
                         UserCanReach(uid, OPTIGRAD_DATA_DIR, R_OK | X_OK)))
            return f;
        std::string pattern = (fs::temp_directory_path() / "optigrad-e2e-bin-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return f;
        // Static, so that the captureless exit handler can name it. It is constructed before the
        // handler is registered, hence destroyed after the handler has run.
        static std::string staged = pattern;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(staged, ec);
        });
        const fs::path dir = staged;
        std::error_code ec;
        fs::copy_file(OPTIGRAD_PATH, dir / "optigrad", ec);
        fs::copy(OPTIGRAD_DATA_DIR, dir / "data", fs::copy_options::recursive, ec);
        // mkdtemp makes the folder with mode 0700, which would keep the other user out.
        fs::permissions(dir, fs::perms(0755), ec);
        fs::permissions(dir / "optigrad", fs::perms(0755), ec);
        for (auto it = fs::recursive_directory_iterator(dir / "data", ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            fs::permissions(it->path(), fs::perms(it->is_directory() ? 0755 : 0644), ec);
        }
        // The loop above does not visit the data folder itself.
        fs::permissions(dir / "data", fs::perms(0755), ec);
        return ProgramFiles{(dir / "optigrad").string(), (dir / "data").string()};
    }();
    return files;
}

}  // namespace

// If no temporary folder can be made, home_ stays empty and the destructor has nothing to remove.
Session::Session(DataFolder data) {
    std::string pattern = (fs::temp_directory_path() / "optigrad-e2e-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    home_ = made ? made : "";
    if (home_.empty()) return;
    std::error_code ec;
    const fs::path folder = fs::path(home_) / "data";
    // The built data is linked as a whole. Otherwise the folder is a real one with a link per
    // entry except optigrad.hlp, which gives a program without its help file while the built
    // folder stays untouched.
    if (data == DataFolder::Built) {
        fs::create_symlink(Program().data, folder, ec);
        return;
    }
    fs::create_directory(folder, ec);
    for (const fs::directory_entry& e : fs::directory_iterator(Program().data, ec))
        if (e.path().filename() != "optigrad.hlp")
            fs::create_symlink(e.path(), folder / e.path().filename(), ec);
}

Session::~Session() {
    if (home_.empty()) return;
    if (std::getenv("E2E_KEEP")) {
        std::fprintf(stderr, "e2e: kept %s\n", home_.c_str());
        return;
    }
    std::error_code ec;
    // remove_all deletes symlinks without following them, so the data they point to survives.
    fs::remove_all(home_, ec);
}

// Besides building the command it writes the script file, so a further run in the same session
// replaces the earlier script and output files, while other files in the home remain.
std::string Session::Command(const std::string& script, const std::vector<std::string>& args,
                             const std::vector<std::string>& env,
                             const std::vector<std::pair<std::string, std::string>>& marks) {
    const std::string scriptFile = home_ + "/script.txt";
    // @HOME@ is expanded before the caller's marks, so a mark's value that contains @HOME@ is left
    // as it is.
    std::string text = ReplaceAll(script, "@HOME@", home_);
    for (const auto& [mark, value] : marks) text = ReplaceAll(text, mark, value);
    std::ofstream(scriptFile, std::ios::binary) << text;
    // The exec lets env take over the shell's process, which keeps the pid that Start returned;
    // ProgramPid depends on that.
    std::string command = "cd " + Quote(home_) +
                          " && exec env OPTIGRAD_HOST=headless OPTIGRAD_MOUSE=0 " +
                          "OPTIGRAD_NET=off OPTIGRAD_SCRIPT=" + Quote(scriptFile) +
                          " OPTIGRAD_SHOTS=" + Quote(Shots()) + " OPTIGRAD_HOME=" + Quote(home_) +
                          " OPTIGRAD_PRINTER=" + Quote("cat >> " + Quote(PrinterFile()));
    // These follow the fixed settings, and env lets the later assignment win, so a test can
    // override, say, OPTIGRAD_NET.
    for (const std::string& e : env) command += StrCat(" ", Quote(e));
    // A hung program is killed after 120 seconds; KILL can't be caught or ignored.
    command += " timeout -s KILL 120 ";
    if (const unsigned uid = AsUser()) {
        // Done after the script is written, so that the script changes hands as well.
        GiveHomeTo(home_, uid);
        command += "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(uid) +
                   " --clear-groups env HOME=" + Quote(home_) + " ";
    }
    command += Quote(Program().program);
    for (const std::string& a : args) command += StrCat(" ", Quote(a));
    command += " >" + Quote(home_ + "/stdout.txt") + " 2>" + Quote(home_ + "/stderr.txt");
    return command;
}

RunResult Session::Collect(int status) {
    RunResult r;
    r.exitCode = StatusOf(status);
    r.outText = ReadFile(home_ + "/stdout.txt");
    r.errText = ReadFile(home_ + "/stderr.txt");
    return r;
}

RunResult Session::Run(const std::string& script, const std::vector<std::string>& args,
                       const std::vector<std::string>& env,
                       const std::vector<std::pair<std::string, std::string>>& marks) {
    return Collect(std::system(Command(script, args, env, marks).c_str()));
}

int Session::Start(const std::string& script, const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
    // Built before the fork, leaving the child nothing to do but exec.
    const std::string command = Command(script, args, env, {});
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return static_cast<int>(pid);
}

RunResult Session::Finish(int pid) {
    int status = -1;
    struct rusage usage {};
    // A failed fork arrives here as -1 and is not waited for: passed to wait4, it would mean any
    // child. The result then has exit code -1.
    if (pid <= 0 || wait4(static_cast<pid_t>(pid), &status, 0, &usage) != pid) status = -1;
    RunResult r = Collect(status);
    // The started process waits for the program, so its figure includes the program's.
    if (status != -1) r.maxRssKb = usage.ru_maxrss;
    return r;
}

// Polls for 500 rounds with 10 ms pauses, about 5 seconds at least, and returns 0 if no child
// turns up. The child may still be passing through setpriv and env when it is found, but its pid
// stays the same across those execs.
int Session::ProgramPid(int startedPid) {
    // sh execs env, env execs timeout, whose one child is the program.
    for (int tries = 0; tries < 500; ++tries) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string stat = ReadFile(entry.path().string() + "/stat");
            // The line reads like "123 (name) S 45 ...". The name may itself hold spaces or
            // brackets, so parsing starts after the last closing one. Entries that are not
            // processes have no such line and are skipped.
            const std::size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            int ppid = 0;
            char state = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
                ppid == startedPid)
                return std::atoi(entry.path().filename().c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Tells that the file exists, not that its writer has finished. The check after the loop gives
// even a zero timeout one look.
bool WaitForFile(const std::string& path, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return fs::exists(path);
}

bool Running(int pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    // The state letter stands two characters after the bracket. Z is a process that has ended but
    // has not been waited for, which counts as not running; a pid that is gone reads as empty
    // text.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

void AsTheProgramsUser(const std::function<void()>& body) {
    const unsigned uid = AsUser();
    if (uid == 0) {
        body();
        return;
    }
    Program();  // staged, where it must be, while this is still root
    // Text still in the buffer would be copied by the fork and printed twice.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (::setgid(uid) != 0 || ::setuid(uid) != 0) _exit(120);
        body();
        std::fflush(stdout);
        // Failures recorded in the child stay in its memory, so the exit code carries them to the
        // parent. One recorded before the fork was copied along and counts too.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(StatusOf(status), 0) << "the body failed as user " << uid << " (see above)";
}

bool ProgramRunsAsRoot() {
    return ::geteuid() == 0 && AsUser() == 0;
}

// A file that can't be opened gives an empty string, the same as an empty file. Binary mode keeps
// the CR of CRLF line ends.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool FileExists(const std::string& path) {
    return fs::exists(path);
}

// The exit status is not looked at; a run that writes no table shows as empty text.
std::string GradtableOutput(const std::vector<std::string>& args) {
    std::string pattern = (fs::temp_directory_path() / "optigrad-table-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made) return "";
    const std::string file = std::string(made) + "/table.txt";
    std::string command = Quote(GRADTABLE_PATH);
    for (const std::string& a : args) command += StrCat(" ", Quote(a));
    command += " --output " + Quote(file) + " >/dev/null 2>&1";
    std::system(command.c_str());
    std::string text = ReadFile(file);
    std::error_code ec;
    fs::remove_all(made, ec);
    return text;
}

// Drops the CR of each line and the empty lines at the end, but keeps those in between: "a", "",
// "b", "" gives three lines.
std::vector<std::string> GradtableLines(const std::vector<std::string>& args) {
    std::vector<std::string> lines;
    std::istringstream in(GradtableOutput(args));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

bool LoadPicture(const std::string& path, Picture& picture) {
    std::vector<std::uint32_t> rgb;
    if (!fs::exists(path) || !host::ReadPng(path, picture.width, picture.height, rgb)) return false;
    // 255 marks a colour outside the palette, so such a pixel never equals an ink from 0 to 15.
    picture.pixels.assign(rgb.size(), 255);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        for (uint8_t c = 0; c < 16; ++c)
            if ((rgb[i] & 0xFFFFFF) == Palette[c]) {
                picture.pixels[i] = c;
                break;
            }
    return true;
}

// Pixels of the glyph must have the ink and all others must not, whatever their colour, so the
// background may be mixed. A blank glyph therefore matches any cell free of the ink.
bool CellShows(const Picture& p, int x, int y, unsigned char c, uint8_t ink) {
    if (x < 0 || y < 0 || x + 8 > p.width || y + 8 > p.height) return false;
    const std::uint8_t* rows = graph::fontdata::kBitmapFont8x8[c];
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k) {
            // A row of 0x18, for instance, has ink at k = 3 and 4.
            const bool glyphInk = rows[r] & (0x80 >> k);
            if (glyphInk != (p.At(x + k, y + r) == ink)) return false;
        }
    return true;
}

// Counts the leading characters that match, one cell per 8 pixels, and stops at the first mismatch
// or at the picture's edge.
int MatchingCells(const Picture& p, int x, int y, const std::string& text, uint8_t ink) {
    int n = 0;
    while (n < static_cast<int>(text.size()) &&
           CellShows(p, x + 8 * n, y, static_cast<unsigned char>(text[static_cast<std::size_t>(n)]),
                     ink))
        ++n;
    return n;
}

// Tries every pixel offset, not just multiples of 8, from the top row down and left to right. On
// success x and y hold the first match's top left corner; after a failure they are leftover loop
// values. For 10 characters in a picture 640 wide, x runs from 0 to 560.
bool FindText(const Picture& p, const std::string& text, uint8_t ink, int& x, int& y) {
    if (text.empty()) return false;
    for (y = 0; y + 8 <= p.height; ++y)
        for (x = 0; x + 8 * static_cast<int>(text.size()) <= p.width; ++x)
            if (CellShows(p, x, y, static_cast<unsigned char>(text[0]), ink) &&
                MatchingCells(p, x, y, text, ink) == static_cast<int>(text.size()))
                return true;
    return false;
}

bool FindTextInAnyColour(const Picture& p, const std::string& text, int& x, int& y, uint8_t& ink) {
    // The lowest matching colour wins; ink is left at 16 when none does.
    for (ink = 0; ink < 16; ++ink)
        if (FindText(p, text, ink, x, y)) return true;
    return false;
}

// Lists keys in file order with repeats kept, each with its section, which is empty before the
// first heading. Comment lines are included whole, so a test can check them too.
std::vector<std::pair<std::string, std::string>> IniKeys(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> keys;
    std::istringstream in(text);
    std::string section;
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = Trimmed(cp866::ToUtf8(raw));
        if (line.empty()) continue;
        if (line[0] == '[') {
            // For "[ab]" the bracket is at 3, so 2 characters are taken from position 1.
            section = line.substr(1, line.find(']') - 1);
        } else if (line[0] == ';') {
            keys.emplace_back(section, line);
        } else if (std::size_t eq = line.find('='); eq != std::string::npos) {
            keys.emplace_back(section, line.substr(0, eq));
        }
    }
    return keys;
}

// Returns the first match, and "" both for a missing key and for an empty value. The key must
// equal all the text before the first '=', so "a=b=c" gives "b=c" for a.
std::string IniValue(const std::string& text, const std::string& section, const std::string& key) {
    std::istringstream in(text);
    std::string current;
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = Trimmed(cp866::ToUtf8(raw));
        if (!line.empty() && line[0] == '[') {
            current = line.substr(1, line.find(']') - 1);
            continue;
        }
        std::size_t eq = line.find('=');
        if (current == section && eq != std::string::npos && line.substr(0, eq) == key)
            return Trimmed(line.substr(eq + 1));
    }
    return "";
}

}  // namespace e2e

// gradtable's files under kills and in little memory: an appended table and a
// picture are there whole or not at all, whenever the tool is killed, and a run
// that streams a long table keeps its memory small.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/safefile.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::ReadAll;
using testfiles::TempDir;
using testfiles::WriteAll;

// Starts gradtable with its output to /dev/null.
pid_t StartGradtable(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string path = GRADTABLE_PATH;
    argv.push_back(path.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// How long one whole run takes here, in microseconds: the kills are spread over it.
long RunMicros(const std::vector<std::string>& args) {
    timespec a{}, b{};
    ::clock_gettime(CLOCK_MONOTONIC, &a);
    WaitFor(StartGradtable(args));
    ::clock_gettime(CLOCK_MONOTONIC, &b);
    return (b.tv_sec - a.tv_sec) * 1000000L + (b.tv_nsec - a.tv_nsec) / 1000;
}

struct KillCase {
    const char* what;
    std::vector<std::string> args;  // "@FILE@" is the file
    std::string old;                // the file before each run
    int kills;
};

std::vector<std::string> WithFile(std::vector<std::string> args, const std::string& file) {
    for (std::string& a : args)
        if (a == "@FILE@") a = file;
    return args;
}

// A kill at any moment leaves the old file, or the old file and the whole new
// part: never a part of the table, never a torn picture.
TEST(GradtableFiles, AKillAtAnyMomentLeavesTheOldFileOrTheWholeNewOne) {
    const KillCase cases[] = {
        {"an appended table",
         {"F=x1^2+x2^2", "--min", "--step", "0.0005", "--eps", "0.001", "--output", "@FILE@"},
         "old table\r\n",
         240},
        {"a picture", {"--plot", "@FILE@", "--plot-size", "1024x768"}, "an old picture", 80},
    };
    for (const KillCase& c : cases) {
        TempDir dir;
        const std::string file = dir / "out";
        WriteAll(file, c.old);
        const std::vector<std::string> args = WithFile(c.args, file);
        ASSERT_EQ(WaitFor(StartGradtable(args)), 0) << c.what;
        const std::string after = ReadAll(file);
        ASSERT_GT(after.size(), c.old.size()) << c.what;
        // The shortest of three runs: a busy machine makes every later run slower.
        const long span = std::min({RunMicros(args), RunMicros(args), RunMicros(args)}) + 2000;
        int killed = 0;
        for (int i = 0; i < c.kills; ++i) {
            WriteAll(file, c.old);
            const pid_t pid = StartGradtable(args);
            ::usleep(static_cast<useconds_t>(span * i / c.kills));
            ::kill(pid, SIGKILL);
            if (WaitFor(pid) == 128 + SIGKILL) ++killed;
            const std::string now = ReadAll(file);
            EXPECT_TRUE(now == c.old || now == after)
                << c.what << ": " << now.size() << " bytes after a kill at " << span * i / c.kills
                << " us (old " << c.old.size() << ", whole " << after.size() << ")";
            // Only the killed run's own scratch copy may stay, until the next start.
            const std::string own = std::string(ScratchPrefix) + std::to_string(pid) + "-";
            for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
                const std::string name = e.path().filename();
                EXPECT_TRUE(name == "out" || name.rfind(own, 0) == 0)
                    << c.what << ": " << name << " was left";
            }
        }
        EXPECT_GT(killed, c.kills / 8) << c.what << ": too few runs were killed on the way";
        // A run that ends well removes what the killed runs left.
        ASSERT_EQ(WaitFor(StartGradtable(args)), 0) << c.what;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_EQ(e.path().filename(), "out") << c.what << ": left after a later start";
    }
}

// Peak resident memory of a running process, in kilobytes (its VmHWM).
long PeakKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The largest regular file the process has open for writing, in bytes.
long long LargestOpenFile(pid_t pid) {
    long long largest = 0;
    std::error_code ec;
    for (const auto& e :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        struct stat st {};
        if (::stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            largest = std::max<long long>(largest, st.st_size);
    }
    return largest;
}

// A table of any length streams through a small memory: the run is watched until it
// has written well over 64 MB (to standard output or to the file's copy), and its
// peak memory is read then.
TEST(GradtableFiles, AnEndlessTableStreamsInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory a while: no figure to read here";
#endif
    constexpr long long kWritten = 120LL << 20;
    constexpr long kLimitKb = 64 * 1024;
    for (const bool toFile : {false, true}) {
        TempDir dir;
        std::vector<std::string> args = {"F=x1", "--max-rows", "2000000000"};
        if (toFile) args.insert(args.end(), {"--output", dir / "table.txt"});
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::vector<char*> argv;
        std::string path = GRADTABLE_PATH;
        argv.push_back(path.data());
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execv(path.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        long long seen = 0;
        char buf[65536];
        while (seen < kWritten) {
            if (toFile) {
                seen = LargestOpenFile(pid);
                ::usleep(10000);  // a pause between looks, not a measure
                int status = 0;
                if (::waitpid(pid, &status, WNOHANG) == pid) break;
                continue;
            }
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            seen += n;
        }
        const long peak = PeakKilobytes(pid);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(fds[0]);
        EXPECT_GE(seen, kWritten) << (toFile ? "the file" : "standard output") << " stopped";
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, kLimitKb) << (toFile ? "to a file" : "to standard output") << ": " << peak
                                  << " KB after " << (seen >> 20) << " MB";
        EXPECT_FALSE(testfiles::Exists(dir / "table.txt")) << "a killed run left a table";
    }
}

}  // namespace

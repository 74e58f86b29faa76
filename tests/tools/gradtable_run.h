// Runs the gradtable binary as a user would from a shell, for the tests of its
// commands: standard output and error kept apart, the exit status, scratch folders.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gradtable_run {

namespace fs = std::filesystem;

// Forks and runs the gradtable binary with its standard output and error sent to two temporary
// files, waits for it, then reads both files into a ToolRun and removes them. The binary's path
// comes from the macro GRADTABLE_PATH, which the build has to define. ScratchDir makes a fresh
// folder under /tmp and deletes it with its contents at the end of its scope, so files in it must
// be read before then.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// gradtable with these arguments, from `dir`; standard output and error kept.
inline ToolRun Gradtable(const std::vector<std::string>& args,
                         const fs::path& dir = fs::temp_directory_path()) {
    char outName[] = "/tmp/gradtable_out_XXXXXX", errName[] = "/tmp/gradtable_err_XXXXXX";
    close(mkstemp(outName));
    close(mkstemp(errName));
    const fs::path out = outName, err = errName;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leaves through _exit so that the exit handlers and buffered output copied from
        // the test process are not run twice.
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::freopen(out.c_str(), "wb", stdout);
        std::freopen(err.c_str(), "wb", stderr);
        std::vector<char*> argv{const_cast<char*>(GRADTABLE_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(GRADTABLE_PATH, argv.data());
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    ToolRun r;
    // A tool ended by a signal has no exit status and is reported as -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ScratchDir {
  public:
    ScratchDir() {
        char name[] = "/tmp/gradtable_batch_XXXXXX";
        path_ = mkdtemp(name);
    }
    ~ScratchDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

}  // namespace gradtable_run

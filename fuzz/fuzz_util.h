// Small helpers shared by the fuzz targets: failing with a readable report, a
// scratch directory per process, closeness of reals, printable bytes.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzz {

// Prints the text with every unusual byte escaped, so a report can be pasted back.
inline std::string Printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 32 && c < 127 && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// A broken property: the report goes to standard error and libFuzzer keeps the input.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "\n*** fuzz property broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void Check(bool ok, const std::string& what) {
    if (!ok) Fail(what);
}

// |a - b| within abs + rel * |b|.
inline bool Near(double a, double b, double abs, double rel) {
    return std::fabs(a - b) <= abs + rel * std::fabs(b);
}

// A private scratch directory for this process, removed when it ends. Kept in a
// plain array: the clean-up runs after static strings are gone.
inline const std::string& ScratchDir() {
    static char made[512];
    static const std::string dir = [] {
        // Memory-backed when the machine has it: the writers flush every file to disk.
        std::error_code ec;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                ? std::filesystem::path("/dev/shm")
                : std::filesystem::temp_directory_path();
        // A process that crashed left its directory behind: those go first.
        for (auto& e : std::filesystem::directory_iterator(base, ec)) {
            const std::string n = e.path().filename().string();
            int pid = 0;
            if (std::sscanf(n.c_str(), "optigrad-fuzz-%d-", &pid) == 1 && pid > 0 &&
                ::kill(pid, 0) != 0 && errno == ESRCH)
                std::filesystem::remove_all(e.path(), ec);
        }
        std::string pattern =
            (base / ("optigrad-fuzz-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (pattern.size() >= sizeof made || !::mkdtemp(pattern.data()))
            Fail("cannot make a scratch directory");
        pattern.copy(made, pattern.size());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return pattern + "/";
    }();
    return dir;
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Empties the scratch directory (files the previous input left behind).
inline void ClearScratch() {
    std::error_code ignored;
    for (auto& e : std::filesystem::directory_iterator(ScratchDir(), ignored))
        std::filesystem::remove_all(e.path(), ignored);
}

}  // namespace fuzz

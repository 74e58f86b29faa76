// A whole program started as the entry point starts it, in a fresh home and
// temporary directory, with input from a headless script.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/host_headless.h"
#include "platform/input.h"
#include "support/exitchain.h"
#include "tests/harness/stack.h"
#include "tests/support/test_files.h"

namespace frametest {

// The exit code when a modal loop asks for input after the script has ended: a
// dialog that does not finish ends the program there instead of hanging the test.
constexpr int kScriptEnded = 97;

inline void EndOfScript() {
    std::fprintf(stderr, "test: the input script has ended while the program waits\n");
    Halt(kScriptEnded);
}

class FrameTest : public ::testing::Test {
  protected:
    // The program's own clean-up, as at a normal end (the process goes on).
    void TearDown() override {
        host::SetEndHandler(nullptr);
        RunExitProcs();
        host::SetHost(nullptr);
    }

    // Installs the headless host with the script (a quiet second follows it) and
    // starts every unit with the program name and these parameters. The home and
    // temporary directories are the test's own; there is no network shell.
    void Start(const std::vector<std::string>& params, const std::string& script = "",
               bool mouse = true) {
        ::setenv("OPTIGRAD_HOME", home.Path().c_str(), 1);
        ::setenv("TEMP", (home / "tmp").c_str(), 1);
        ::setenv("OPTIGRAD_NET", "off", 1);
        host_ = harness::StartProgram({.script = script + "\nwait 1000\n",
                                       .mouse = mouse,
                                       .shotsDir = home / "shots",
                                       .width = 0},
                                      harness::ProgramArgs(home / "optigrad", params));
        ASSERT_TRUE(host_);
        host::SetEndHandler(&EndOfScript);
    }

    // The configuration file SaveSettings writes when no per-user file applies.
    std::string IniPath() const { return home / "SAVE/standard.ini"; }

    testfiles::TempDir home;
    host::HeadlessHost* host_ = nullptr;
};

}  // namespace frametest

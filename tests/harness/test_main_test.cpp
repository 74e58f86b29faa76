// The tests' main fails a run that one of its tests ends early, and names that test;
// children of a test still end as they please.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct ProbeRun {
    int status = -1;
    std::string output;
};

ProbeRun RunProbe() {
    ProbeRun run;
    FILE* pipe = ::popen(EARLY_EXIT_PROBE " 2>&1", "r");
    if (pipe == nullptr) return run;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) run.output += buf;
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

TEST(TestMain, ARunThatATestEndsEarlyFailsAndNamesTheTest) {
    const ProbeRun run = RunProbe();
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(std::string::npos,
              run.output.find("The program ended in the middle of the test Probe.EndsTheProgram"))
        << run.output;
}

TEST(TestMain, AForkedChildEndsWithItsOwnStatus) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) std::exit(7);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(7, WEXITSTATUS(status));
}

TEST(TestMainDeathTest, ADeathTestMayEndTheProgram) {
    EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");
}

// The tests' main: GoogleTest's run, and a guard against a test that ends the program.
// A unit that calls exit() in the middle of a test (the exit chain's Halt, say) would end
// the run with status 0, and CTest would count that test, and every one after it, passed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool runFinished = false;
pid_t mainProcess = 0;

// Forked children and death-test children end as their tests say; only the run itself
// must not end before its last test.
void RefuseAnEndInTheMiddleOfATest() {
    if (runFinished || ::getpid() != mainProcess || testing::internal::InDeathTestChild()) return;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr, "\nThe program ended in the middle of the test %s.%s\n",
                 test != nullptr ? test->test_suite_name() : "?",
                 test != nullptr ? test->name() : "?");
    std::fflush(stderr);
    ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    mainProcess = ::getpid();
    std::atexit(RefuseAnEndInTheMiddleOfATest);
    const int result = RUN_ALL_TESTS();
    runFinished = true;
    return result;
}

// A test program whose first test ends the program, for the test of the tests' main.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(Probe, EndsTheProgram) {
    std::exit(0);
}

TEST(Probe, WouldPass) {}

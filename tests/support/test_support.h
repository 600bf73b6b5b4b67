// Helpers shared by the tests: temporary folders and files (test_files.h), skipping
// what needs CI's machine, running programs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "test_files.h"

namespace kalvero::test {

// True when the tests run in continuous integration, where nothing may be skipped.
bool InCi();

// Skips the current test with the reason, or fails it under CI: a test that needs
// root, a network namespace or a JACK server must run there.
#define KALVERO_REQUIRE(condition, reason)                \
    do {                                                  \
        if (!(condition)) {                               \
            if (::kalvero::test::InCi()) {                \
                FAIL() << "required in CI: " << (reason); \
            } else {                                      \
                GTEST_SKIP() << (reason);                 \
            }                                             \
        }                                                 \
    } while (0)

// Bytes as "2f 67 6f 00 ", so that a failing comparison shows where they differ.
std::string HexBytes(std::string_view bytes);

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with arguments (no shell), waits for it and collects its output.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& input = {});

}  // namespace kalvero::test

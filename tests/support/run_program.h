// Running a program as a user would, and what it left: standard output, standard error, status.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace epd::test {

struct Outcome {
    int status = -1;  // the exit status, or -1 when the program did not exit
    std::string output;
    std::string errors;
};

struct RunOptions {
    std::filesystem::path folder{};                                  // where it runs; empty: where the test runs
    std::vector<std::pair<std::string, std::string>> environment{};  // set over the test's own
    int pendingSignal = 0;      // a signal already waiting, blocked, when it starts
    bool errorsClosed = false;  // standard error a pipe whose reader has gone (Outcome::errors stays empty)
};

// Runs the program (the first word) with the arguments after it, standard input empty.
Outcome runProgram(const std::vector<std::string> &command, const RunOptions &options = {});

// Runs a line of the shell, for redirections and limits of its own.
Outcome runShell(const std::string &line, const RunOptions &options = {});

}  // namespace epd::test

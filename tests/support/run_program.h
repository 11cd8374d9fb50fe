// Running a program as a user would, and what it left: standard output, standard error, status.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace epd::test {

struct CloseFile {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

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

// A program started beside the test (a server), its standard output read as it comes, until it is
// stopped; the destructor stops one still running.
class Started {
public:
    explicit Started(const std::vector<std::string> &command, const RunOptions &options = {});
    ~Started();
    Started(const Started &) = delete;
    Started &operator=(const Started &) = delete;

    pid_t pid() const { return pid_; }
    // The next line of its standard output with its newline, or nothing once the output has ended.
    std::optional<std::string> readLine();
    // Sends the signal and waits for the end: Outcome::output holds what was not read yet.
    Outcome stop(int signal = SIGTERM);

private:
    pid_t pid_ = -1;
    File output_;
    File errors_;
};

}  // namespace epd::test

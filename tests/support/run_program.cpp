#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern char **environ;

namespace epd::test {

namespace {

struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::string contents(FILE *file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    return text;
}

// The test's environment with the options' variables set over it, as "NAME=value".
std::vector<std::string> environmentOf(const RunOptions &options) {
    std::vector<std::string> entries;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto &[name, value] : options.environment) replaced = replaced || text.starts_with(name + "=");
        if (!replaced) entries.push_back(text);
    }
    for (const auto &[name, value] : options.environment) entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char *> pointersTo(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (std::string &text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Outcome runProgram(const std::vector<std::string> &command, const RunOptions &options) {
    // Everything the child needs is made before the fork: after it, only calls safe there.
    std::vector<std::string> arguments = command;
    std::vector<std::string> environment = environmentOf(options);
    const std::vector<char *> argv = pointersTo(arguments);
    const std::vector<char *> envp = pointersTo(environment);
    const std::string folder = options.folder.string();
    const File output(std::tmpfile());
    const File errors(std::tmpfile());
    Outcome outcome;
    if (!output || !errors || command.empty()) return outcome;

    const pid_t child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 || dup2(fileno(output.get()), STDOUT_FILENO) < 0 ||
            dup2(fileno(errors.get()), STDERR_FILENO) < 0 || (!folder.empty() && chdir(folder.c_str()) != 0))
            _exit(127);
        if (options.errorsClosed) {
            int ends[2];
            if (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], STDERR_FILENO) < 0) _exit(127);
        }
        if (options.pendingSignal != 0) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, options.pendingSignal);
            sigprocmask(SIG_BLOCK, &set, nullptr);
            raise(options.pendingSignal);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (child < 0) return outcome;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.output = contents(output.get());
    outcome.errors = contents(errors.get());
    return outcome;
}

Outcome runShell(const std::string &line, const RunOptions &options) {
    return runProgram({"/bin/sh", "-c", line}, options);
}

}  // namespace epd::test

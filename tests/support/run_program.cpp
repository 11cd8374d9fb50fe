#include "run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

extern char **environ;

namespace epd::test {

namespace {

// What is left in the stream from where it stands.
std::string rest(FILE *file) {
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    return text;
}

std::string contents(FILE *file) {
    std::rewind(file);
    return rest(file);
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

// The ELF machine of the file, empty when it is no ELF file.
std::string machineOf(const std::string &path) {
    const File file(std::fopen(path.c_str(), "rb"));
    char header[20];
    if (!file || std::fread(header, 1, sizeof header, file.get()) != sizeof header || header[0] != '\x7F' ||
        std::string_view(header + 1, 3) != "ELF")
        return {};
    return {header + 18, 2};
}

// The command as it is started. In a cross build the tests run under an emulator (qemu-user, named
// by EPD_TEST_EMULATOR), and a program built for the same machine as the test is started through it
// too: the kernel here cannot run it alone. Others (the shell, Python) run as they are.
std::vector<std::string> startedCommand(const std::vector<std::string> &command) {
    const char *const emulator = std::getenv("EPD_TEST_EMULATOR");
    if (emulator == nullptr || *emulator == '\0') return command;
    const std::string machine = machineOf(command.front());
    if (machine.empty() || machine != machineOf("/proc/self/exe")) return command;
    std::vector<std::string> emulated{emulator};
    emulated.insert(emulated.end(), command.begin(), command.end());
    return emulated;
}

// Starts the program with standard input empty and its output and errors on the descriptors given;
// -1 when it could not be started.
pid_t start(const std::vector<std::string> &command, const RunOptions &options, int output, int errors) {
    if (command.empty()) return -1;
    // Everything the child needs is made before the fork: after it, only calls safe there.
    std::vector<std::string> arguments = startedCommand(command);
    std::vector<std::string> environment = environmentOf(options);
    const std::vector<char *> argv = pointersTo(arguments);
    const std::vector<char *> envp = pointersTo(environment);
    const std::string folder = options.folder.string();
    const pid_t child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
            dup2(errors, STDERR_FILENO) < 0 || (!folder.empty() && chdir(folder.c_str()) != 0))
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
    return child;
}

// The exit status of the child, -1 when it did not exit.
int statusOf(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Outcome runProgram(const std::vector<std::string> &command, const RunOptions &options) {
    const File output(std::tmpfile());
    const File errors(std::tmpfile());
    Outcome outcome;
    if (!output || !errors) return outcome;
    const pid_t child = start(command, options, fileno(output.get()), fileno(errors.get()));
    if (child < 0) return outcome;
    outcome.status = statusOf(child);
    outcome.output = contents(output.get());
    outcome.errors = contents(errors.get());
    return outcome;
}

Outcome runShell(const std::string &line, const RunOptions &options) {
    return runProgram({"/bin/sh", "-c", line}, options);
}

Started::Started(const std::vector<std::string> &command, const RunOptions &options) : errors_(std::tmpfile()) {
    int ends[2];
    if (!errors_ || pipe(ends) != 0) return;
    output_.reset(fdopen(ends[0], "r"));
    if (!output_) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    // Neither end stays open in the program beyond its standard output: a reading end left there
    // would keep the pipe open after the program has gone.
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    pid_ = start(command, options, ends[1], fileno(errors_.get()));
    close(ends[1]);
}

Started::~Started() {
    if (pid_ > 0) stop();
}

std::optional<std::string> Started::readLine() {
    if (!output_) return std::nullopt;
    std::string line;
    for (int c; (c = std::fgetc(output_.get())) != EOF;) {
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    if (line.empty()) return std::nullopt;
    return line;
}

Outcome Started::stop(int signal) {
    Outcome outcome;
    if (pid_ <= 0) return outcome;
    kill(pid_, signal);
    if (output_) outcome.output = rest(output_.get());
    outcome.status = statusOf(pid_);
    pid_ = -1;
    outcome.errors = contents(errors_.get());
    return outcome;
}

}  // namespace epd::test

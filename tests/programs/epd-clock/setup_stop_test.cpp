// A stop signal while epd-clock or epd-show sets its font up. The set-up is held where it first
// writes to standard error -- the hostile font's warning -- by a pipe the test has filled, the
// signal is sent once the program blocks its signals and sleeps in that write, then the pipe is
// drained. The program must end
// at its next stop point with its stop status, the panel never woken (no picture), not go on to a
// refresh.
#include "test_fonts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Whether the process blocks the signal yet (the SigBlk mask in its status, a hex bit set).
bool blocks(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigBlk:")) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1U) != 0;
    }
    return false;
}

// Whether the process sleeps (in the set-up, only the write to the full pipe does).
bool sleeping(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

struct Stopped {
    int status = -1;     // the exit status, -1 when it did not exit
    std::string errors;  // after the filler
};

// Runs the program in the folder with standard error a full pipe, sends the signal once the
// program blocks it and waits on the pipe, then reads standard error to its end.
Stopped runHeld(const std::vector<std::string> &command, const fs::path &folder, int signal) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    std::size_t filler = 0;
    for (const char dot = '.'; ::write(ends[1], &dot, 1) == 1;) ++filler;
    ::fcntl(ends[1], F_SETFL, 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], STDERR_FILENO);
        const int none = ::open("/dev/null", O_RDWR);
        ::dup2(none, STDIN_FILENO);
        ::dup2(none, STDOUT_FILENO);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::setenv("EPD_SIM_OUT", (folder / "out").c_str(), 1);
        ::setenv("TZ", "UTC0", 1);
        std::vector<char *> argv;
        for (const std::string &word : command) argv.push_back(const_cast<char *>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    for (int k = 0; k < 3000 && !(blocks(child, signal) && sleeping(child)); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(child, signal);
    std::string errors;
    std::array<char, 4096> buffer{};
    for (ssize_t n; (n = ::read(ends[0], buffer.data(), buffer.size())) > 0;) errors.append(buffer.data(), n);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors.substr(std::min(filler, errors.size()))};
}

struct SetUpCase {
    const char *name;
    std::vector<std::string> command;  // the hostile font is hostile.ttf in the folder
    int signal;
    int status;
    std::string warning;  // what the set-up said before it was stopped
};

void PrintTo(const SetUpCase &c, std::ostream *out) { *out << c.name; }

class StopDuringFontSetUp : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(StopDuringFontSetUp, EndsBeforeThePanelIsWokenWithTheStopStatus) {
    const SetUpCase &c = GetParam();
    const fs::path folder = fs::path(EPD_SETUP_STOP_WORK_DIR) / c.name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "hostile.ttf", std::ios::binary)
        .write(reinterpret_cast<const char *>(epd::test::kHostileFont), sizeof epd::test::kHostileFont);

    const Stopped stopped = runHeld(c.command, folder, c.signal);
    EXPECT_EQ(stopped.status, c.status) << stopped.errors;
    EXPECT_TRUE(stopped.errors.starts_with(c.warning)) << stopped.errors;
    EXPECT_FALSE(fs::exists(folder / "out")) << "the panel was woken";
}

INSTANTIATE_TEST_SUITE_P(Programs, StopDuringFontSetUp,
                         ::testing::Values(
                             // The clock stops with status 0 at a signal, in its loop as in its set-up.
                             SetUpCase{"ClockTerm",
                                       {EPD_CLOCK_PATH, "--font", "hostile.ttf", "--start", "2026-12-21 10:17",
                                        "--speed", "1"},
                                       SIGTERM,
                                       0,
                                       "epd-clock: hostile.ttf: glyph 0 is "},
                             SetUpCase{"ClockInterrupt",
                                       {EPD_CLOCK_PATH, "--font", "hostile.ttf", "--seconds"},
                                       SIGINT,
                                       0,
                                       "epd-clock: hostile.ttf: glyph 0 is "},
                             SetUpCase{"ShowTerm",
                                       {EPD_SHOW_PATH, "--font", "hostile.ttf", "--title", "HHH", "--text", "Habc\nHH"},
                                       SIGTERM,
                                       143,
                                       "epd-show: hostile.ttf: glyph 1 is "},
                             SetUpCase{"ShowInterrupt",
                                       {EPD_SHOW_PATH, "--font", "hostile.ttf", "--text", "HH"},
                                       SIGINT,
                                       130,
                                       "epd-show: hostile.ttf: glyph 1 is "}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

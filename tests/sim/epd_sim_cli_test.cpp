// The installed programs as a user runs them: exact output bytes and exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Result {
    std::string output;  // standard output only
    int status;
};

// Runs the command through the shell and reads its output to the end before pclose, which waits
// for the shell and hands over its wait status. A status of -1 means that the pipe could not be
// opened or the shell did not exit normally.
Result run(const std::string &command) {
    Result result{{}, -1};
    FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

const std::string kSim = EPD_SIM_PATH;
const std::string kDemo = EPD_DEMO_PATH;
const std::string kShowOutput =
    "2.13inch epaper demo\r\nInit gpio for wiringpi\r\nNewImage:BlackImage and RedImage\r\nend\n";

TEST(Programs, DemoAndSimulatorPrintTheShowsLinesAndSucceed) {
    for (const std::string &program : {kDemo, kSim}) {
        // An empty path would leave the shell only the redirection to run, which prints nothing,
        // so that program is skipped.
        if (program.empty()) continue;
        const Result result = run(program);
        EXPECT_EQ(result.output, kShowOutput) << program;
        EXPECT_EQ(result.status, 0) << program;
    }
}

TEST(Programs, SimulatorFailsWhenTheLinkCannotStart) {
    // Status 1 stands for a link that cannot start, distinct from the 2 that bad arguments give.
    EXPECT_EQ(run(kSim + " --fail-setup").status, 1);
    EXPECT_EQ(run(kSim + " --fail-spi-setup").status, 1);
}

TEST(Programs, SimulatorWritesTheTraceToAFileOrToStandardOutput) {
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "show.trace";
    // Without a successful run there is no trace worth reading, so the test stops here.
    ASSERT_EQ(run(kSim + " --trace " + file.string()).status, 0);
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "wiringPiSetup -> 0");

    const Result toStdout = run(kSim + " --trace -");
    EXPECT_EQ(toStdout.status, 0);
    // With "-" the trace lines mix with the program's own output in the order they occur: the
    // first one follows the text printed before the set-up. Only the two ends are compared.
    EXPECT_TRUE(toStdout.output.starts_with("2.13inch epaper demo\r\nInit gpio for wiringpi\r\nwiringPiSetup -> 0\n"));
    EXPECT_TRUE(toStdout.output.ends_with("wiringPiSPIDataRW 0 01 -> 1\ndigitalWrite 10 1\ndelay 100\ndelay 2000\nend\n"));
}

TEST(Programs, SimulatorRefusesBadArgumentsWithUsageError) {
    EXPECT_EQ(run(kSim + " --no-such-option").status, 2);
    EXPECT_EQ(run(kSim + " --trace").status, 2);
    // A trace file that cannot be created counts as a bad argument too.
    EXPECT_EQ(run(kSim + " --trace /nonexistent-dir/x.trace").status, 2);
    const Result help = run(kSim + " --help");
    EXPECT_EQ(help.status, 0);
    // run discards standard error, so this also shows that the help goes to standard output.
    EXPECT_TRUE(help.output.starts_with("usage: epd-sim"));
}

}  // namespace

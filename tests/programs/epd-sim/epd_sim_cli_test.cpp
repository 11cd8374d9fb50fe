// The installed programs as a user runs them: exact output bytes and exit status.
#include "run_program.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads in binary so that carriage returns are kept for the exact comparisons. A missing file
// gives an empty string and no error, so a check against known content still fails for it.
std::string slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using Result = epd::test::Outcome;

// Runs a shell command line; its standard error is kept apart from its output.
Result run(const std::string &command) { return epd::test::runShell(command); }

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

const std::string kSim = EPD_SIM_PATH;
// epd-demo on the trace link, which plays an idle panel.
const std::string kDemo = std::string("EPD_LINK=trace ") + EPD_DEMO_PATH;
// The first three lines end in "\r\n" and the last in "\n" alone. The comparison is byte for byte,
// so these endings are part of what is tested.
const std::string kShowOutput =
    "2.13inch epaper demo\r\nInit gpio for wiringpi\r\nNewImage:BlackImage and RedImage\r\nend\n";

TEST(Programs, DemoAndSimulatorPrintTheShowsLinesAndSucceed) {
    for (const std::string &program : {kDemo, kSim}) {
        if (program.empty()) continue;
        const Result result = run(program);
        EXPECT_EQ(result.output, kShowOutput) << program;
        EXPECT_EQ(result.status, 0) << program;
    }
}

// Status 1 is a run that was accepted and then failed; a refused command line gives 2, as the
// tests below expect.
TEST(Programs, SimulatorFailsWhenTheLinkCannotStart) {
    EXPECT_EQ(run(kSim + " --fail-setup").status, 1);
    EXPECT_EQ(run(kSim + " --fail-spi-setup").status, 1);
}

TEST(Programs, SimulatorWritesTheTraceToAFileOrToStandardOutput) {
    const epd::test::ScratchFolder dir("trace");
    const fs::path file = dir / "show.trace";
    // A fatal check, because the trace file read next means nothing if the run failed.
    ASSERT_EQ(run(kSim + " --trace " + file.string()).status, 0);
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "wiringPiSetup -> 0");

    // With '-' the trace is mixed into the show's own lines. The two checks pin the order at both
    // ends: the first trace line follows the show's second line, and the show's "end" follows the
    // last trace line.
    const Result toStdout = run(kSim + " --trace -");
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_TRUE(toStdout.output.starts_with("2.13inch epaper demo\r\nInit gpio for wiringpi\r\nwiringPiSetup -> 0\n"));
    EXPECT_TRUE(
        toStdout.output.ends_with("wiringPiSPIDataRW 0 01 -> 1\ndigitalWrite 10 1\ndelay 100\ndelay 2000\nend\n"));
}

TEST(Programs, SimulatorRefusesBadArgumentsWithUsageError) {
    EXPECT_EQ(run(kSim + " --no-such-option").status, 2);
    EXPECT_EQ(run(kSim + " --trace").status, 2);
    // A trace file that cannot be opened counts as a usage error (2). One that opens and then
    // fails on writing gives 1, as the /dev/full cases show.
    EXPECT_EQ(run(kSim + " --trace /nonexistent-dir/x.trace").status, 2);
    const Result help = run(kSim + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.output.starts_with("usage: epd-sim"));
}

// A refused command line must not cost an output its earlier content, nor leave a new file behind.
TEST(Programs, SimulatorRefusesACommandLineBeforeItTouchesAnyOutput) {
    const epd::test::ScratchFolder dir("refused");
    const fs::path kept = dir / "kept.txt";
    const fs::path fresh = dir / "fresh.txt";
    // A plain file where a folder is needed: no folder "x" can be made below it, so --out with
    // that path has to fail.
    const fs::path notAFolder = dir / "plain-file";
    std::ofstream(notAFolder) << "not a folder";
    // The link's target need not exist yet; the loop below writes it before each run.
    fs::create_symlink(kept, dir / "link-to-kept.txt");
    struct Case {
        std::string arguments;
        std::string error;  // a part of the message
    };
    // KEPT and FRESH stand for the two paths and are filled in by the loop. Where one output is
    // bad, the other is good, so a program that opened its outputs one by one could already have
    // emptied or created the good one. The later cases name one file twice: by the same path,
    // through a link, through a "." component and through the shell's redirection. That last case
    // needs ">>", since ">" would make the shell empty the file before the program starts.
    const Case cases[] = {
        {"--log KEPT --out " + notAFolder.string() + "/x", "as the picture folder"},
        {"--trace KEPT --out " + notAFolder.string() + "/x", "as the picture folder"},
        {"--log FRESH --out " + notAFolder.string() + "/x", "as the picture folder"},
        {"--log KEPT --trace FRESH --out " + notAFolder.string() + "/x", "as the picture folder"},
        {"--log KEPT --trace /nonexistent-dir/x.trace",
         "'/nonexistent-dir/x.trace': cannot write the file: No such file"},
        {"--log /nonexistent-dir/x.log --trace FRESH", "'/nonexistent-dir/x.log': cannot write the file: No such file"},
        {"--log KEPT --trace KEPT", "the trace and the log would both go to"},
        {"--trace FRESH --log FRESH", "the trace and the log would both go to"},
        {"--log KEPT --trace " + (dir / "link-to-kept.txt").string(), "the trace and the log would both go to"},
        {"--log KEPT --trace " + (dir / "." / "kept.txt").string(), "the trace and the log would both go to"},
        {"--log - --trace KEPT >>KEPT", "the show's output and the trace would both go to"},
    };
    for (const Case &c : cases) {
        // Written anew for each case, so damage done in one is not carried into the next. The
        // temporary stream closes at the end of the statement, which puts the text in the file
        // before the program runs.
        std::ofstream(kept) << "earlier content\n";
        std::string arguments = c.arguments;
        for (const auto &[name, path] : {std::pair{"KEPT", kept}, std::pair{"FRESH", fresh}}) {
            // Replaces each occurrence, so "--log KEPT --trace KEPT" takes two turns. The loop
            // ends only if the path put in does not itself contain the name; the file names are in
            // lower case for that reason to hold.
            for (std::size_t at; (at = arguments.find(name)) != std::string::npos;) {
                arguments.replace(at, std::string(name).size(), path.string());
            }
        }
        const Result result = run(kSim + " " + arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_TRUE(contains(result.errors, c.error)) << c.arguments << ": " << result.errors;
        EXPECT_EQ(slurp(kept), "earlier content\n") << c.arguments;
        EXPECT_FALSE(fs::exists(fresh)) << c.arguments;
    }
}

// Both on '-', the trace and the log share the one stream, in order.
TEST(Programs, SimulatorWritesTheTraceAndTheLogBothToStandardOutput) {
    // Besides the order of show and trace, this checks that the log's closing line, "faults: 0",
    // comes after the show's "end".
    const Result result = run(kSim + " --trace - --log -");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(result.output.starts_with("2.13inch epaper demo\r\nInit gpio for wiringpi\r\nwiringPiSetup -> 0\n"));
    EXPECT_TRUE(contains(result.output, "\nreset pulse\n"));
    EXPECT_TRUE(result.output.ends_with("\nend\nfaults: 0\n"));
}

TEST(Programs, SimulatorReportsEveryOutputThatCannotBeWritten) {
    struct Case {
        std::string arguments;
        std::vector<std::string> errors;
    };
    // /dev/full can be opened, but writing to it fails for lack of space, so the failure shows up
    // only during the run and the status is 1. The first case expects both messages: failing on
    // one output must not hide the other, and sharing this device is not refused the way sharing a
    // regular file is. ">&-" starts the program with its standard output closed.
    const Case cases[] = {
        {"--log /dev/full --trace /dev/full",
         {"writing the trace to '/dev/full' failed: No space left on device",
          "writing the log to '/dev/full' failed: No space left on device"}},
        {"--log /dev/full", {"writing the log to '/dev/full' failed: No space left on device"}},
        {">/dev/full", {"writing the standard output failed"}},
        {"--trace - >/dev/full", {"writing the standard output failed"}},
        {">&-", {"writing the standard output failed"}},
        {"--help >/dev/full", {"writing the standard output failed"}},
    };
    for (const Case &c : cases) {
        const Result result = run(kSim + " " + c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments;
        for (const std::string &error : c.errors) {
            EXPECT_TRUE(contains(result.errors, "epd-sim: " + error)) << c.arguments << ": " << result.errors;
        }
    }
}

// A disk that fills up under --out, made here by a limit on the size of the files the program
// writes: the picture it was writing is not left cut off, and the message says why.
TEST(Programs, SimulatorLeavesNoCutOffPictureWhenTheDiskIsFull) {
    const epd::test::ScratchFolder dir("full");
    // A write over the size limit normally kills the process with SIGXFSZ. The empty trap makes
    // the shell ignore that signal, and an ignored signal stays ignored across exec, so the write
    // fails with "File too large" instead and the program can report it and clean up.
    const Result result = run("trap '' XFSZ; ulimit -f 4; exec " + kSim + " --out " + dir.path().string());
    EXPECT_EQ(result.status, 1);
    const std::string prefix = "epd-sim: cannot write '" + dir.path().string() + "/";
    const std::size_t at = result.errors.find(prefix);
    ASSERT_NE(at, std::string::npos) << result.errors;
    const std::size_t end = result.errors.find("': File too large\n", at);
    ASSERT_NE(end, std::string::npos) << result.errors;
    // Cuts the picture's name out of the message: from "epd-sim: cannot write 'DIR/NAME': File too
    // large" it keeps NAME, which starts after the prefix and ends before the closing quote.
    const std::string failed = result.errors.substr(at + prefix.size(), end - at - prefix.size());
    EXPECT_FALSE(fs::exists(dir / failed)) << failed;
    // Pictures finished before the failure may stay, but each must be whole: a PNG ends with its
    // IEND chunk, whose type and checksum are the bytes compared here. A leftover with another
    // extension fails too, while an empty folder passes.
    for (const fs::directory_entry &entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
        EXPECT_TRUE(slurp(entry.path()).ends_with("IEND\xAE\x42\x60\x82")) << entry.path() << " is cut off";
    }
}

}  // namespace

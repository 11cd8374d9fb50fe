// epd-img and epd-show as programs: what they write, what they say about bad input, and what
// epd-show leaves on the emulated panel.
#include "fixtures.h"
#include "imageconv/imageconv.h"
#include "picture.h"
#include "run_program.h"
#include "scratch_folder.h"
#include "test_fonts.h"

#include "epd2in13/epd2in13.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using epd::test::opaque;

// Cases print as their names.
template <typename Case>
requires requires(const Case &c) { c.name; }
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as the case structs. The requires clause limits it to types with a name member;
// without the overload a failing case would be printed as raw bytes.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

using epd::test::Outcome;

// Fixture behind the suites here, directly or through EpdImgStreams. The programs run with the
// test's own folder as working directory, so tests pass bare file names as arguments and look at
// the results through file(), which names the same folder.
class ImagePrograms : public epd::test::FolderTest {
protected:
    // Runs the program in the test's folder, the emulated panel's pictures going to sim/.
    Outcome run(const char *program, const std::vector<std::string> &arguments) const {
        // The program's path goes first, as argv[0], and each argument stays a separate element.
        // EPD_SIM_OUT is relative, so the panel's pictures land in sim/ inside the test's folder,
        // where the tests read them as file("sim/01-full.png").
        std::vector<std::string> command{program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return epd::test::runProgram(command, {.folder = folder_.path(), .environment = {{"EPD_SIM_OUT", "sim"}}});
    }

    // Bare names of the folder's direct entries. It does not descend, so sim/ counts as the one
    // name "sim" and the contents of a subfolder need their own check. A set makes the comparison
    // independent of the order in which the directory is listed.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder_.path())) names.insert(entry.path().filename().string());
        return names;
    }
};

// Test picture: a red disc on a colour gradient, which gives the conversion edges as well as
// smooth tones. The casts wrap from x = 128 or y = 86; the largest picture made here is 90 x 60,
// whose last pixel gives 178 and 177, so the gradient never jumps.
epd::test::Pixel scene(int x, int y) {
    // Squared distance from (40, 30), compared without a root: the radius is about 17.3. On the
    // middle row x = 57 is inside (17 * 17 = 289) and x = 58 is outside (324). In a 60 x 40
    // picture the bottom edge cuts the disc off.
    if ((x - 40) * (x - 40) + (y - 30) * (y - 30) < 300) return opaque(220, 30, 30);
    return opaque(static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 3), 128);
}

// The emulated panel's picture of a canvas, from its landscape view.
epd::emulated::Picture pictureOf(const epd::Canvas &canvas) {
    // Going through the raw planes drops the orientation the canvas was drawn in. A portrait
    // canvas, as in the Portrait case of EpdShowText, is thus read with the same coordinates as a
    // landscape one, and those are the picture's.
    const epd::Canvas landscape = epd::Canvas::fromRaw(canvas.raw());
    epd::emulated::Picture picture;
    // The bounds come from the picture, which has its size from default construction.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) picture.set(x, y, landscape.at(x, y));
    }
    return picture;
}

// Reads one of the written PNGs. The function returns a value, so it cannot use ASSERT; an
// unreadable file is recorded as a failure and the blank picture returned, letting the caller's
// comparison go on without an empty optional being dereferenced.
epd::emulated::Picture readPicture(const fs::path &file) {
    std::string error;
    const std::optional<epd::emulated::Picture> picture = epd::emulated::readPicture(file, error);
    EXPECT_TRUE(picture) << error;
    return picture.value_or(epd::emulated::Picture{});
}

// --- bad input ---

struct BadInput {
    // Becomes part of the test's name, so it must be letters and digits only and unique within the
    // suite. The same holds for the name of the other case structs.
    const char *name;
    std::function<void(const fs::path &)> make;  // writes the input (or not)
    // Searched for anywhere in standard error, so a case may give just the telling part of the
    // message.
    const char *says;
};

// Returns its argument so that a damaging helper can be wrapped around the call, as in
// cut(writeSmallPng(f), 200). The reference is the caller's own path and lives no longer than
// that.
const fs::path &writeSmallPng(const fs::path &file) {
    epd::test::writePng(file, 60, 40, {PNG_COLOR_TYPE_RGB, 8}, scene);
    return file;
}
// JPEG counterpart of writeSmallPng, with the writer's default options and the same reference
// passed back.
const fs::path &writeSmallJpeg(const fs::path &file) {
    epd::test::writeJpeg(file, 60, 40, {}, scene);
    return file;
}

// Keeps the first `keep` bytes. The min matters because resize would otherwise lengthen a shorter
// file with zero bytes, turning a truncated file into a padded one.
void cut(const fs::path &file, std::size_t keep) {
    std::vector<uint8_t> bytes = epd::test::readBytes(file);
    bytes.resize(std::min(bytes.size(), keep));
    epd::test::writeBytes(file, bytes);
}

// The file with `count` bytes from `at` (from the end when negative) set to v.
void overwrite(const fs::path &file, long at, std::size_t count, uint8_t v) {
    std::vector<uint8_t> bytes = epd::test::readBytes(file);
    // A negative `at` counts back from the end: with -200 a file of 1500 bytes is changed from
    // byte 1300 on. The caller must choose `at` and `count` so that the whole range lies inside
    // the file, since nothing is clamped here.
    const std::size_t start = at >= 0 ? static_cast<std::size_t>(at) : bytes.size() - static_cast<std::size_t>(-at);
    std::fill_n(bytes.begin() + static_cast<long>(start), count, v);
    epd::test::writeBytes(file, bytes);
}

// The JPEG with its frame header (the bytes after the SOF0 marker) changed.
void patchFrame(const fs::path &file, const std::function<void(uint8_t *frame)> &patch) {
    std::vector<uint8_t> bytes = epd::test::readBytes(file);
    // The scan starts after the two bytes of the start-of-image marker. The bound k + 10 < size
    // keeps frame[0] to frame[8] inside the buffer, which covers the length, precision, height and
    // width that the patches touch.
    for (std::size_t k = 2; k + 10 < bytes.size(); ++k) {
        if (bytes[k] == 0xFF && bytes[k + 1] == 0xC0) {
            // The pointer leads into the local buffer and is valid only during the call. Only the
            // first match is patched; with no match the file is written back as it was.
            patch(&bytes[k + 2]);
            break;
        }
    }
    epd::test::writeBytes(file, bytes);
}

// Length (2 bytes), precision, height (2), width (2).
void claimJpegSize(const fs::path &file, unsigned width, unsigned height) {
    // Only the header's claim changes; the compressed data still belong to the small picture. A
    // reader therefore has to judge the size from the header, before it decodes anything.
    patchFrame(file, [&](uint8_t *frame) {
        // JPEG stores these numbers high byte first. A height of 60000 is 0xEA60, so frame[3]
        // becomes 0xEA and frame[4] 0x60. Each side has two bytes, so the largest claim possible
        // is 65535.
        frame[3] = static_cast<uint8_t>(height >> 8);
        frame[4] = static_cast<uint8_t>(height);
        frame[5] = static_cast<uint8_t>(width >> 8);
        frame[6] = static_cast<uint8_t>(width);
    });
}

// Runs epd-img once for each damaged or unsuitable input, each time in a folder that holds nothing
// but what the case's make function wrote.
class EpdImgBadInput : public ImagePrograms, public ::testing::WithParamInterface<BadInput> {};

TEST_P(EpdImgBadInput, IsNamedAndLeavesNoOutput) {
    // The name has no extension, so the kind of file can only be told from its contents.
    const fs::path input = file("in");
    GetParam().make(input);
    // Taken after the input is made and before the program runs. It holds "in" for most cases and
    // is empty for Missing, where nothing is written.
    const std::set<std::string> before = files();
    // All three kinds of output are asked for at once, so a program that wrote one of them before
    // noticing the bad input would be caught by the comparison of folder listings below.
    const Outcome outcome = run(EPD_IMG_PATH, {"in", "--raw", "out.raw", "--cpp", "out.cpp", "--preview", "out.png"});
    EXPECT_EQ(outcome.status, 1);
    // rfind with position 0 can match only at the start, which makes this a prefix test: the
    // message must open with the program's name and the input's.
    EXPECT_EQ(outcome.errors.rfind("epd-img: 'in': ", 0), 0U) << outcome.errors;
    EXPECT_NE(outcome.errors.find(GetParam().says), std::string::npos) << outcome.errors;
    // Equal listings rule out partly written outputs and also temporaries left under other names.
    EXPECT_EQ(files(), before);
}

// The cases damage a good file at different depths. CorruptPng overwrites bytes 60 to 67, beyond
// the 33 bytes of signature and IHDR chunk, so the header still reads well. CorruptJpeg sets the
// sample precision, frame[2], to 7. HugePng claims 400 megapixels in a file that has only a
// header, so the refusal has to come from the claimed size, not from the data.
INSTANTIATE_TEST_SUITE_P(
    Inputs, EpdImgBadInput,
    ::testing::Values(
        BadInput{"Missing", [](const fs::path &) {}, "cannot read the file: No such file or directory"},
        BadInput{"Folder", [](const fs::path &f) { fs::create_directory(f); }, "is a folder"},
        BadInput{"Empty", [](const fs::path &f) { epd::test::writeBytes(f, {}); }, "the file is empty"},
        BadInput{"Text", [](const fs::path &f) { std::ofstream(f) << "hello, world\n"; }, "not a PNG or JPEG image"},
        BadInput{"TruncatedPng", [](const fs::path &f) { cut(writeSmallPng(f), 200); }, "truncated PNG"},
        BadInput{"CorruptPng", [](const fs::path &f) { overwrite(writeSmallPng(f), 60, 8, 0x55); }, "corrupt PNG"},
        BadInput{"ZeroSizedPng", [](const fs::path &f) { epd::test::writePngHeaderOnly(f, 0, 40); },
                 "the picture's size is 0 x 40"},
        BadInput{"HugePng", [](const fs::path &f) { epd::test::writePngHeaderOnly(f, 20000, 20000); },
                 "claims 20000 x 20000 pixels, more than the 100 megapixels taken"},
        BadInput{"TruncatedJpeg", [](const fs::path &f) { cut(writeSmallJpeg(f), 700); }, "truncated JPEG"},
        BadInput{"CorruptJpeg",
                 [](const fs::path &f) { patchFrame(writeSmallJpeg(f), [](uint8_t *frame) { frame[2] = 7; }); },
                 "corrupt JPEG: Unsupported JPEG data precision 7"},
        BadInput{"CorruptJpegData", [](const fs::path &f) { overwrite(writeSmallJpeg(f), -200, 60, 0xFF); },
                 "corrupt JPEG"},
        BadInput{"HugeJpeg", [](const fs::path &f) { claimJpegSize(writeSmallJpeg(f), 60000, 60000); },
                 "claims 60000 x 60000 pixels"},
        BadInput{"ZeroSizedJpeg", [](const fs::path &f) { claimJpegSize(writeSmallJpeg(f), 60, 0); }, "corrupt JPEG"},
        BadInput{"CmykJpeg",
                 [](const fs::path &f) {
                     epd::test::writeJpeg(f, 30, 20, {.fourChannels = epd::test::FourChannels::Cmyk}, scene);
                 },
                 "a CMYK JPEG"},
        BadInput{"YcckJpeg",
                 [](const fs::path &f) {
                     // Same picture as the CMYK case, differing only in how the four channels are
                     // encoded. The messages differ too, so this checks that the two encodings are
                     // told apart.
                     epd::test::writeJpeg(f, 30, 20, {.fourChannels = epd::test::FourChannels::Ycck}, scene);
                 },
                 "a YCCK JPEG"}),
    [](const ::testing::TestParamInfo<BadInput> &info) { return std::string(info.param.name); });

// Covers the two ways an output path can be refused here: its folder does not exist, or the path
// is itself a folder. The input is good, so the status 1 can come only from writing.
TEST_F(ImagePrograms, AnUnwritableOutputIsNamedAndLeftAsItWas) {
    writeSmallPng(file("in.png"));
    fs::create_directory(file("taken"));
    // Both runs share one folder, which is why the listing is checked just once, after the loop:
    // leftovers of either run would still be there.
    for (const char *output : {"missing/out.raw", "taken"}) {
        const Outcome outcome = run(EPD_IMG_PATH, {"in.png", "--raw", output});
        EXPECT_EQ(outcome.status, 1);
        // Only the start of the message is fixed, up to the reason; the reason itself differs
        // between the two outputs.
        EXPECT_EQ(outcome.errors.rfind("epd-img: '" + std::string(output) + "': cannot write the file: ", 0), 0U)
            << outcome.errors;
    }
    EXPECT_EQ(files(), (std::set<std::string>{"in.png", "taken"}));
    // files() does not look into subfolders, so a temporary left inside "taken" would show up only
    // here.
    EXPECT_TRUE(fs::is_empty(file("taken")));
}

// A command line that epd-img must refuse before doing any work.
struct BadUsage {
    const char *name;
    std::vector<std::string> arguments;
    // The whole message between "epd-img: " and the hint to try --help. It is compared exactly,
    // unlike BadInput::says, so any change of wording in the program has to be made here as well.
    const char *says;
};

class EpdImgBadUsage : public ImagePrograms, public ::testing::WithParamInterface<BadUsage> {};

// Status 2 marks a wrong command line, as against 1 for work that failed.
TEST_P(EpdImgBadUsage, IsExplainedWithStatus2) {
    // The named picture exists and is good, so the refusal can only be about the arguments.
    writeSmallPng(file("in.png"));
    const Outcome outcome = run(EPD_IMG_PATH, GetParam().arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.errors, "epd-img: " + std::string(GetParam().says) + "\ntry 'epd-img --help'\n");
    // The cases name outputs such as "o" and "o.cpp"; none of them may have been created.
    EXPECT_EQ(files(), std::set<std::string>{"in.png"});
}

// The mistyped options show how suggestions work: "--fip" is one edit away from both --flip (a
// letter added) and --fit (a letter changed), so both are offered. "--sharpne=5" shows that the
// value after the equals sign is left out of the name reported and matched.
INSTANTIATE_TEST_SUITE_P(
    Usage, EpdImgBadUsage,
    ::testing::Values(
        BadUsage{"Fit",
                 {"in.png", "--fit", "fill", "--raw", "o"},
                 "invalid value 'fill' for --fit: expected contain|cover|stretch"},
        BadUsage{"Dither",
                 {"in.png", "--dither=fs", "--raw", "o"},
                 "invalid value 'fs' for --dither: expected none|floyd-steinberg|atkinson|ordered|search"},
        BadUsage{"Palette",
                 {"in.png", "--palette", "rgb", "--raw", "o"},
                 "invalid value 'rgb' for --palette: expected bwr|bw"},
        BadUsage{"Background",
                 {"in.png", "--background", "blue", "--raw", "o"},
                 "invalid value 'blue' for --background: expected white|black|red"},
        BadUsage{"Contrast",
                 {"in.png", "--contrast", "150", "--raw", "o"},
                 "invalid value '150' for --contrast: expected a whole number from -100 to 100"},
        BadUsage{"Brightness",
                 {"in.png", "--brightness", "x", "--raw", "o"},
                 "invalid value 'x' for --brightness: expected a whole number from -100 to 100"},
        BadUsage{"Name",
                 {"in.png", "--cpp", "o.cpp", "--name", "9lives"},
                 "invalid value '9lives' for --name: expected a C++ identifier"},
        BadUsage{"MissingValue", {"in.png", "--raw"}, "--raw needs a value"},
        BadUsage{"NoOutput", {"in.png"}, "nothing to write: give --raw, --cpp or --preview"},
        BadUsage{"NoInput", {"--raw", "o"}, "no picture given"},
        BadUsage{
            "TwoInputs", {"in.png", "--raw", "o", "second.png"}, "one picture at a time: 'in.png' and 'second.png'"},
        BadUsage{"Unknown", {"in.png", "--raw", "o", "--blur"}, "unknown option '--blur'"},
        BadUsage{"Mistyped",
                 {"in.png", "--raw", "o", "--preveiw", "p.png"},
                 "unknown option '--preveiw': did you mean --preview?"},
        BadUsage{"MistypedTwoWays",
                 {"in.png", "--raw", "o", "--fip"},
                 "unknown option '--fip': did you mean --flip or --fit?"},
        BadUsage{"MistypedTwice",
                 {"in.png", "--raw", "o", "--sharpne=5"},
                 "unknown option '--sharpne': did you mean --sharpen?"}),
    [](const ::testing::TestParamInfo<BadUsage> &info) { return std::string(info.param.name); });

// One program with one spelling of its help option.
struct HelpCase {
    const char *name;
    // The path is what gets run; `program` below is the name it must give itself in its messages.
    const char *path;
    const char *program;
    const char *option;
};

class ProgramHelp : public ImagePrograms, public ::testing::WithParamInterface<HelpCase> {};

// Asked for, the usage goes to standard output with status 0; a usage error points to it.
TEST_P(ProgramHelp, IsTheUsageOnStandardOutput) {
    const HelpCase &c = GetParam();
    const Outcome help = run(c.path, {c.option});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.errors, "");
    // The space after the name is part of the test: without it a longer name beginning the same
    // way would pass.
    EXPECT_EQ(help.output.rfind("usage: " + std::string(c.program) + " ", 0), 0U) << help.output;
    EXPECT_EQ(files(), std::set<std::string>{});
    // The counterpart: an unknown option gives the same kind of hint in both programs, with each
    // one's own name.
    const Outcome misuse = run(c.path, {"--no-such-option"});
    EXPECT_EQ(misuse.status, 2);
    EXPECT_EQ(misuse.errors,
              std::string(c.program) + ": unknown option '--no-such-option'\ntry '" + c.program + " --help'\n");
    // Errors stay off standard output, so a usage error cannot end up in a file or pipe meant for
    // a picture.
    EXPECT_EQ(misuse.output, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramHelp,
                         ::testing::Values(HelpCase{"EpdImgLong", EPD_IMG_PATH, "epd-img", "--help"},
                                           HelpCase{"EpdImgShort", EPD_IMG_PATH, "epd-img", "-h"},
                                           HelpCase{"EpdShowLong", EPD_SHOW_PATH, "epd-show", "--help"},
                                           HelpCase{"EpdShowShort", EPD_SHOW_PATH, "epd-show", "-h"}),
                         [](const ::testing::TestParamInfo<HelpCase> &info) { return std::string(info.param.name); });

// The same conversion said twice, as command-line arguments and as the library's options. The two
// must be kept in step by hand; fields not named in `options` keep their defaults, as options not
// given on the command line should.
struct OptionsCase {
    const char *name;
    std::vector<std::string> arguments;
    epd::image::Options options;
};

class EpdImgOptions : public ImagePrograms, public ::testing::WithParamInterface<OptionsCase> {};

// Each conversion option reaches the conversion: the raw planes are those of the library called
// with the same options, and differ from those of the defaults.
TEST_P(EpdImgOptions, ReachTheConversion) {
    const OptionsCase &c = GetParam();
    // At 90 x 60 the gradient of scene stays below its wrap and the whole disc is visible, giving
    // the options something to act on.
    epd::test::writePng(file("in.png"), 90, 60, {PNG_COLOR_TYPE_RGB, 8}, scene);
    std::vector<std::string> arguments{"in.png", "--raw", "out.raw"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome outcome = run(EPD_IMG_PATH, arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    // The expected planes are computed in this process from the same input file, so the test holds
    // no stored picture that would need renewing whenever the conversion itself changes.
    const epd::Canvas expected = epd::image::convert(file("in.png"), c.options);
    EXPECT_EQ(epd::image::readRaw(file("out.raw")).raw(), expected.raw());
    // Guards against an empty success: if a case's options made no difference to this picture, the
    // comparison above would pass even with a program that ignored them.
    EXPECT_NE(epd::image::convert(file("in.png")).raw(), expected.raw());
}

// "--brightness", "-20" checks that a negative number in an argument of its own is taken as the
// value, not as another option; WithEqualsSigns covers the joined form. The last case sets five
// options together, so its difference from the defaults is shown for the group, not for each one.
INSTANTIATE_TEST_SUITE_P(Options, EpdImgOptions,
                         ::testing::Values(OptionsCase{"ContrastAndBrightness",
                                                       {"--contrast", "40", "--brightness", "-20"},
                                                       {.contrast = 40, .brightness = -20}},
                                           OptionsCase{"BrightnessAlone", {"--brightness", "35"}, {.brightness = 35}},
                                           OptionsCase{"WithEqualsSigns",
                                                       {"--dither=none", "--contrast=-100"},
                                                       {.dither = epd::image::Dither::None, .contrast = -100}},
                                           OptionsCase{"ViewFitBackgroundDitherPalette",
                                                       {"--portrait", "--fit", "stretch", "--background", "red",
                                                        "--dither", "ordered", "--palette", "bw"},
                                                       {.orientation = epd::Orientation::Portrait,
                                                        .fit = epd::image::Fit::Stretch,
                                                        .background = epd::Color::Red,
                                                        .dither = epd::image::Dither::Ordered,
                                                        .palette = epd::image::Palette::BlackWhite}}),
                         [](const ::testing::TestParamInfo<OptionsCase> &info) {
                             return std::string(info.param.name);
                         });

// --- outputs and the emulated panel ---

// The preview, the raw planes shown by epd-show --raw, and the picture shown by epd-show from the
// image itself are one picture: the emulated panel's.
TEST_F(ImagePrograms, PreviewRawAndShownPictureAgreeWithTheEmulatedPanel) {
    epd::test::writePng(file("in.png"), 90, 60, {PNG_COLOR_TYPE_RGB, 8}, scene);
    // Kept apart because epd-img and epd-show must both get the same conversion options for their
    // pictures to be comparable.
    const std::vector<std::string> options{"--fit", "cover", "--dither", "atkinson"};
    std::vector<std::string> convert{"in.png", "--raw", "out.raw", "--preview", "out.png"};
    convert.insert(convert.end(), options.begin(), options.end());
    Outcome outcome = run(EPD_IMG_PATH, convert);
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    // The set holds no sim/, which also shows that a preview is made without a refresh of the
    // emulated panel.
    EXPECT_EQ(files(), (std::set<std::string>{"in.png", "out.png", "out.raw"}));

    // The library's own conversion serves as the reference: the raw file is compared with this
    // canvas and the preview with its picture. Later runs need only be compared with the preview.
    const epd::Canvas canvas =
        epd::image::convert(file("in.png"), {.fit = epd::image::Fit::Cover, .dither = epd::image::Dither::Atkinson});
    EXPECT_EQ(epd::image::readRaw(file("out.raw")), canvas);
    const epd::emulated::Picture preview = readPicture(file("out.png"));
    EXPECT_EQ(preview, pictureOf(canvas));

    // First way to the panel: the planes are read back from the file and shown with no conversion.
    outcome = run(EPD_SHOW_PATH, {"--raw", "out.raw"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(readPicture(file("sim/01-full.png")), preview);

    // Second way: epd-show converts the image itself, with the same options as epd-img got.
    std::vector<std::string> show{"in.png"};
    show.insert(show.end(), options.begin(), options.end());
    outcome = run(EPD_SHOW_PATH, show);
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(readPicture(file("sim/01-full.png")), preview);
    // Pictures are numbered within one run and named by the kind of refresh, so a file numbered 02
    // would mean that showing one picture took a second refresh.
    EXPECT_FALSE(fs::exists(file("sim/02-fast.png")));

    // With --fast the first picture's name changes to 01-fast, while the content must stay the
    // same.
    outcome = run(EPD_SHOW_PATH, {"--raw", "out.raw", "--fast"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(readPicture(file("sim/01-fast.png")), preview);
}

// One message for epd-show: its arguments are built from these fields, and so is the canvas the
// test draws for itself.
struct TextCase {
    const char *name;
    std::string text;
    // Without a value no --title is passed and the text gets the whole box.
    std::optional<std::string> title;
    epd::Align align;
    epd::Color color;
    epd::Orientation orientation;
};

// The largest DejaVu Sans, counting down, that sets the whole text in the box breaking no word a
// smaller size keeps whole: no more broken words than the smallest size, 8 pixels, breaks.
epd::Font largest(const std::string &text, int width, int height, const epd::TextBoxOptions &options) {
    // The number of words broken at 8 pixels, the smallest size tried. A word wider than the box
    // even then cannot be kept whole at any size, so larger sizes may break as many words but no
    // more.
    const int unavoidable = epd::layoutText(text, epd::Font::dejaVu(8), width, height, options).brokenWords;
    // Tries every size from the box's height downwards; a height of 40 means 40, 39 and so on to
    // 9. Going step by step means the answer does not depend on smaller sizes fitting whenever a
    // larger one does. With a height of 8 or less the loop does not run.
    for (int size = height; size > 8; --size) {
        const epd::Font font = epd::Font::dejaVu(size);
        const epd::TextLayout layout = epd::layoutText(text, font, width, height, options);
        // Both conditions are needed: a layout can hold the whole text and yet have split words
        // that a smaller size would keep together.
        if (layout.complete && layout.brokenWords <= unavoidable) return font;
    }
    // Size 8 is returned without asking whether the text fits at it, so a test's texts have to be
    // short enough.
    return epd::Font::dejaVu(8);
}

// Checks epd-show's own choice of font size by setting the same message independently with the
// library and comparing the panel's pictures.
class EpdShowText : public ImagePrograms, public ::testing::WithParamInterface<TextCase> {};

// The message as the test sets it: 3 pixels inside the edge, a title in at most a third of the
// height with 2 pixels below it, each at the largest size that sets it whole.
TEST_P(EpdShowText, ShowsTheTextAtTheLargestSizeThatFits) {
    const TextCase &c = GetParam();
    // Indexed by the numeric value of epd::Align, so the words must stand in the order of its
    // enumerators.
    static const char *const kAligns[] = {"left", "center", "right"};
    std::vector<std::string> arguments{"--text",  c.text,
                                       "--align", kAligns[static_cast<int>(c.align)],
                                       "--color", c.color == epd::Color::Red ? "red" : "black"};
    if (c.title) arguments.insert(arguments.end(), {"--title", *c.title});
    if (c.orientation == epd::Orientation::Portrait) arguments.emplace_back("--portrait");
    const Outcome outcome = run(EPD_SHOW_PATH, arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.errors;

    epd::Canvas expected(c.orientation);
    // These must be the options the program itself uses for messages. Without an ellipsis a text
    // that is too long counts as incomplete instead of being shortened, which is what lets
    // `largest` reject a size.
    const epd::TextBoxOptions options{.align = c.align, .ellipsis = false, .wordBreak = epd::WordBreak::Hyphen};
    // Three pixels on each side take six from both width and height: a side of 100 pixels leaves
    // 94, from 3 to 96.
    epd::Rect box{3, 3, expected.width() - 6, expected.height() - 6};
    if (c.title) {
        // Integer division rounds the third down, so a box 100 pixels high offers the title 33.
        // The size is searched within that share, though the title is then drawn into the full
        // box.
        const epd::Font font = largest(*c.title, box.width, box.height / 3, options);
        // The title is red whatever colour the case gives its text.
        const epd::TextLayout layout = expected.textBox(box, *c.title, font, epd::Color::Red, options);
        // Height taken by the title, measured from the top of the box: the last line's y, its line
        // height and the gap of 2. A single line at y 0 with a line height of 20 gives 22. The
        // title must produce at least one line, as back() needs one.
        const int used = layout.lines.back().y + font.lineHeight() + 2;
        // The top moves down by as much as the height shrinks, so the bottom edge stays put: y 3
        // and height 100 with 22 used become y 25 and height 78.
        box = {box.x, box.y + used, box.width, box.height - used};
    }
    // Has to come after the box is reduced, because the text's size is searched in what the title
    // left over, not in a fixed share.
    expected.textBox(box, c.text, largest(c.text, box.width, box.height, options), c.color, options);
    const epd::emulated::Picture shown = readPicture(file("sim/01-full.png"));
    EXPECT_EQ(shown, pictureOf(expected));
    // A blank canvas would equal a blank screen; this makes sure that something was really drawn.
    EXPECT_NE(shown, epd::emulated::Picture{});
}

// Between them the cases cover the three alignments, both text colours, both orientations, and
// messages with and without a title. Titled also has characters outside ASCII, which reach the
// program as UTF-8.
INSTANTIATE_TEST_SUITE_P(Messages, EpdShowText,
                         ::testing::Values(TextCase{"OneWord", "Hello", std::nullopt, epd::Align::Left,
                                                    epd::Color::Black, epd::Orientation::Landscape},
                                           TextCase{"Wrapped", "The meeting moved to room 4.2 at half past three",
                                                    std::nullopt, epd::Align::Center, epd::Color::Red,
                                                    epd::Orientation::Landscape},
                                           TextCase{"Titled", "Grüße aus Köln — back on Monday", "Away",
                                                    epd::Align::Right, epd::Color::Black, epd::Orientation::Landscape},
                                           TextCase{"Portrait", "Do not disturb", "Studio", epd::Align::Center,
                                                    epd::Color::Black, epd::Orientation::Portrait}),
                         [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

// A call of epd-show that must fail, either as wrong usage (status 2) or because the work could
// not be done (status 1).
struct ShowFailure {
    const char *name;
    std::vector<std::string> arguments;
    int status;
    // Compared with the start of the message after "epd-show: ". Ending it with a newline fixes
    // the whole first line; leaving the newline off, as MissingFont does, leaves the rest of that
    // line open.
    const char *says;
};

class EpdShowFailure : public ImagePrograms, public ::testing::WithParamInterface<ShowFailure> {};

TEST_P(EpdShowFailure, SaysWhyAndShowsNothing) {
    // One byte less than the 8000 that raw planes need. It is written for every case, but only
    // ShortRaw should get as far as its size.
    epd::test::writeBytes(file("short.raw"), std::vector<uint8_t>(7999, 0xFF));
    const Outcome outcome = run(EPD_SHOW_PATH, GetParam().arguments);
    EXPECT_EQ(outcome.status, GetParam().status);
    EXPECT_EQ(outcome.errors.rfind("epd-show: " + std::string(GetParam().says), 0), 0U) << outcome.errors;
    EXPECT_FALSE(fs::exists(file("sim/01-full.png")));
}

// Several cases fix which complaint comes first. TwoSources and PaletteWithRaw name short.raw and
// yet expect the usage error, and ClearWithPicture names a file that does not exist, so arguments
// are checked before files are read. FirstPictureOptionNamed expects --contrast: --portrait also
// goes with text, and --fit comes later.
INSTANTIATE_TEST_SUITE_P(
    Failures, EpdShowFailure,
    ::testing::Values(
        ShowFailure{"EmptyText", {"--text", " \n"}, 2, "--text needs some text to show\n"},
        ShowFailure{"TooMuchText",
                    {"--text", std::string(3000, 'w') + " end"},
                    1,
                    "the text does not fit the screen, even at 8 pixels\n"},
        ShowFailure{"MissingFont", {"--text", "hi", "--font", "no-such.ttf"}, 1, "cannot open font 'no-such.ttf'"},
        ShowFailure{
            "ShortRaw", {"--raw", "short.raw"}, 1, "'short.raw': not raw planes: they are 8000 bytes, the file 7999\n"},
        ShowFailure{"MissingPicture", {"nothing.png"}, 1, "'nothing.png': cannot read the file"},
        ShowFailure{"TwoSources",
                    {"--raw", "short.raw", "--text", "hi"},
                    2,
                    "give one of FILE, --raw FILE, --screen FILE, --text TEXT or --clear\n"},
        ShowFailure{"NoSource", {"--fast"}, 2, "give one of FILE, --raw FILE, --screen FILE, --text TEXT or --clear\n"},
        ShowFailure{"DitherWithText",
                    {"--text", "hi", "--dither", "atkinson"},
                    2,
                    "--dither converts a picture FILE; it does not go with --text\n"},
        ShowFailure{"FirstPictureOptionNamed",
                    {"--portrait", "--contrast", "5", "--text", "hi", "--fit", "cover"},
                    2,
                    "--contrast converts a picture FILE; it does not go with --text\n"},
        ShowFailure{"PaletteWithRaw",
                    {"--raw", "short.raw", "--palette", "bw"},
                    2,
                    "--palette converts a picture FILE; it does not go with --raw\n"},
        ShowFailure{"ClearWithText", {"--clear", "--text", "hi"}, 2, "--clear takes no other option or file\n"},
        ShowFailure{"ClearWithFast", {"--fast", "--clear"}, 2, "--clear takes no other option or file\n"},
        ShowFailure{"ClearWithPicture", {"--clear", "in.png"}, 2, "--clear takes no other option or file\n"},
        ShowFailure{"WhiteText",
                    {"--text", "hi", "--color", "white"},
                    2,
                    "invalid value 'white' for --color: expected black|red\n"}),
    [](const ::testing::TestParamInfo<ShowFailure> &info) { return std::string(info.param.name); });

// Text as people type it: from standard input with "-", with tabs, CR LF and a control character,
// shows as the same text typed plainly; a font by its bare name as by its path.
TEST_F(ImagePrograms, EpdShowTakesTextAsPeopleTypeIt) {
    // Runs one shell line that feeds epd-show. `line` must end with its own pipe sign, because the
    // program's call is appended directly to it. The result is the picture shown together with
    // what was said on standard error.
    const auto shown = [this](const std::string &line) {
        const Outcome outcome =
            epd::test::runShell(line + " " + EPD_SHOW_PATH + " --portrait --text -",
                                {.folder = folder_.path(), .environment = {{"EPD_SIM_OUT", "sim"}}});
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        const epd::emulated::Picture picture = readPicture(file("sim/01-full.png"));
        // Removed after reading, so that the next call cannot find this run's picture and pass
        // with it.
        fs::remove_all(file("sim"));
        return std::make_pair(picture, outcome.errors);
    };
    // The doubled backslashes leave the escapes for the shell's printf, which turns \t, \r, \n and
    // the octal \001 into single bytes.
    const auto [typed, note] = shown("printf 'Tab\\there\\r\\nsecond\\001 line\\rthird' |");
    // The count is 1: the tab and the line ends are converted rather than left out, and only the
    // \001 is dropped.
    EXPECT_TRUE(note.starts_with("epd-show: 1 control character left out of the text\nepd-show: 1 refresh written"))
        << note;
    // What the first text should amount to: the tab as four spaces, and both CR LF and a lone CR
    // as one line break each.
    const auto [plain, none] = shown("printf 'Tab    here\\nsecond line\\nthird' |");
    EXPECT_TRUE(none.starts_with("epd-show: 1 refresh written")) << none;
    EXPECT_EQ(typed, plain);
    EXPECT_NE(plain, epd::emulated::Picture{});

    // 70000 bytes are more than the 65536 accepted. The pipeline's status is that of its last
    // command, epd-show, so the 1 below is the program's own. The message must be all it says,
    // with no note of a refresh.
    const Outcome tooMuch =
        epd::test::runShell("head -c 70000 /dev/zero | tr '\\0' x | " + std::string(EPD_SHOW_PATH) + " --text -",
                            {.folder = folder_.path()});
    EXPECT_EQ(tooMuch.status, 1);
    EXPECT_EQ(tooMuch.errors,
              "epd-show: standard input holds more than 65536 bytes of text, the most --text - reads\n");

    const fs::path serif = epd::Font::findDejaVu("DejaVuSerif.ttf");
    // Stops the test where the font is not installed; an empty path would otherwise be passed on
    // as the value of --font.
    ASSERT_FALSE(serif.empty());
    ASSERT_EQ(run(EPD_SHOW_PATH, {"--text", "Serif", "--font", "DejaVuSerif.ttf"}).status, 0);
    const epd::emulated::Picture byName = readPicture(file("sim/01-full.png"));
    // The second run has to write its own picture; otherwise the one from the bare name would be
    // compared with itself.
    fs::remove_all(file("sim"));
    ASSERT_EQ(run(EPD_SHOW_PATH, {"--text", "Serif", "--font", serif.string()}).status, 0);
    EXPECT_EQ(readPicture(file("sim/01-full.png")), byName);
}

// A font whose glyphs cover thousands of pixels at any size: shown at once, as boxes, and said once.
TEST_F(ImagePrograms, EpdShowSaysOnceThatAFontsGlyphsAreTooLarge) {
    epd::test::writeBytes(file("hostile.ttf"), epd::test::kHostileFont);
    // The letter H appears in both the title and the text, several times and on different lines,
    // so a warning given per glyph drawn, per line or per text would come more than once.
    const Outcome outcome = run(EPD_SHOW_PATH, {"--font", "hostile.ttf", "--title", "HHH", "--text", "Habc\nHH"});
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    const std::string warning = "epd-show: hostile.ttf: glyph 1 is ";
    EXPECT_EQ(outcome.errors.rfind(warning, 0), 0U) << outcome.errors;
    // Searching from position 1 skips the occurrence just found at 0, so any hit would be a
    // repeat.
    EXPECT_EQ(outcome.errors.find(warning, 1), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find("such glyphs are drawn as a box\n"), std::string::npos) << outcome.errors;
    EXPECT_NE(readPicture(file("sim/01-full.png")), epd::emulated::Picture{});
}

// --- pipes, FIFOs, devices and a closed standard error ---

struct ShellCase {
    const char *name;
    std::string line;    // IMG stands for epd-img; in.png, in.jpg and expected.raw are there
    std::string output;  // all of its standard output
};

class EpdImgStreams : public ImagePrograms, public ::testing::WithParamInterface<ShellCase> {
protected:
    // The line with IMG replaced, run in the test's folder beside the pictures and their raw planes.
    Outcome runLine(const std::string &line) {
        // Inputs and expected planes are made afresh for each line. The planes come from the
        // library in this process, so the shell line only has to compare bytes with cmp.
        writeSmallPng(file("in.png"));
        writeSmallJpeg(file("in.jpg"));
        epd::image::writeRaw(file("expected.raw"), epd::image::convert(file("in.png")));
        epd::image::writeRaw(file("expected-jpg.raw"), epd::image::convert(file("in.jpg")));
        std::string command = line;
        // Each round searches from the start again, so the loop ends only if the path put in does
        // not itself contain IMG. The match is case-sensitive and leaves names like in.png alone.
        for (std::size_t at; (at = command.find("IMG")) != std::string::npos;) command.replace(at, 3, EPD_IMG_PATH);
        return epd::test::runShell(command, {.folder = folder_.path()});
    }
};

// The lines end in "&& echo same", so that word appears only if the steps joined before it
// succeeded and cmp, the last check or close to it, found no difference.
TEST_P(EpdImgStreams, ReadAndWriteInPlace) {
    const Outcome outcome = runLine(GetParam().line);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.output, GetParam().output) << outcome.errors;
}

// Order matters in several lines. "2>&1 >/dev/null" first sends standard error into the pipe and
// then discards standard output. In FifoOutput the reader is started in the background, since
// opening a FIFO for writing waits for a reader; `wait` lets got.raw be completed before cmp, and
// `test -p` shows that the FIFO was not replaced by a regular file.
INSTANTIATE_TEST_SUITE_P(
    Streams, EpdImgStreams,
    ::testing::Values(
        ShellCase{"DashIsStandardOutput", "IMG in.png --raw - | cmp - expected.raw && echo same", "same\n"},
        ShellCase{"DevStdoutIsWrittenInPlace", "IMG in.png --raw /dev/stdout | cmp - expected.raw && echo same",
                  "same\n"},
        // A file the shell opened, the program's descriptor: appended to, as with -, not replaced.
        ShellCase{"DevStdoutAppendsToItsFile",
                  "echo before > log && IMG in.png --raw /dev/stdout >> log && { echo before; cat expected.raw; } | "
                  "cmp - log && echo same",
                  "same\n"},
        ShellCase{"DevFdAppendsToItsFile",
                  "echo before > log && IMG in.png --raw /dev/fd/3 3>> log && { echo before; cat expected.raw; } | "
                  "cmp - log && echo same",
                  "same\n"},
        ShellCase{"ProcSelfFdAppendsToItsFile",
                  "echo before > log && IMG in.png --raw /proc/self/fd/4 4>> log && { echo before; cat expected.raw; } "
                  "| cmp - log && echo same",
                  "same\n"},
        ShellCase{"DevStderrIsWrittenInPlace",
                  "IMG in.png --raw /dev/stderr 2>&1 >/dev/null | cmp - expected.raw && echo same", "same\n"},
        ShellCase{"DashIsStandardInput", "IMG - --raw out.raw < in.png && cmp out.raw expected.raw && echo same",
                  "same\n"},
        ShellCase{"PngFromAPipe", "cat in.png | IMG /dev/stdin --raw out.raw && cmp out.raw expected.raw && echo same",
                  "same\n"},
        ShellCase{"JpegFromAPipe", "cat in.jpg | IMG - --raw out.raw && cmp out.raw expected-jpg.raw && echo same",
                  "same\n"},
        ShellCase{"FifoInput",
                  "mkfifo f && { cat in.png > f & } && IMG f --raw out.raw && cmp out.raw expected.raw && echo same",
                  "same\n"},
        ShellCase{"FifoOutput",
                  "mkfifo o && { cat o > got.raw & } && IMG in.png --raw o && wait && cmp got.raw expected.raw && "
                  "test -p o && echo same",
                  "same\n"}),
    [](const ::testing::TestParamInfo<ShellCase> &info) { return std::string(info.param.name); });

// Device nodes of a tmpfs of its own, in a private mount namespace: the machine's /dev is never
// touched. Needs root.
class EpdImgDevices : public EpdImgStreams {
protected:
    void SetUp() override {
        // An ordinary folder that serves as the mount point; the tmpfs is mounted over it inside
        // the namespace only.
        fs::create_directory(file("dev"));
        // Tries the steps the tests depend on: a private namespace, a mount and a device node. The
        // mount disappears with the namespace when this shell ends, so the test itself has to set
        // it up again.
        const Outcome probe = epd::test::runShell("unshare -m sh -c 'mount -t tmpfs none dev && mknod dev/x c 1 3'",
                                                  {.folder = folder_.path()});
        // A skip in SetUp keeps the test's body from running, so a machine without these rights
        // reports a skip, not a failure.
        if (probe.status != 0)
            GTEST_SKIP() << "device nodes need root and a private mount namespace (unshare -m): " << probe.errors;
    }
};

TEST_P(EpdImgDevices, AreWrittenInPlaceAndStayDevices) {
    // The case's line is placed inside the single quotes of sh -c and so must not contain any
    // itself. After it, semicolons make the status, the file types and the listing appear even
    // when the program fails. Had a regular file been renamed over a device, stat would say so; a
    // forgotten temporary would show up in ls.
    const Outcome outcome = runLine("unshare -m sh -c 'mount -t tmpfs none dev && mknod dev/full c 1 7 && mknod "
                                    "dev/null c 1 3 && " +
                                    GetParam().line + "; echo status $?; stat -c %F dev/full dev/null; ls dev'");
    // Only the output is compared: the shell's own status is that of the final ls, and the
    // program's is printed as "status N".
    EXPECT_EQ(outcome.output, GetParam().output) << outcome.errors;
}

// What stat and ls print when nothing has changed: two lines of file type, then the two names in
// dev. Any further entry would make the comparison fail.
const std::string kDevices = "character special file\ncharacter special file\nfull\nnull\n";

// Writing to dev/full fails for lack of space, hence status 1, while dev/null takes everything.
// The relative dev/null is the private node; the 2>/dev/null of the shell is the machine's own and
// only silences the error message. In FileAndFull the listing must not contain out.raw, although
// that output by itself could have been written.
INSTANTIATE_TEST_SUITE_P(
    Devices, EpdImgDevices,
    ::testing::Values(ShellCase{"Full", "IMG in.png --raw dev/full 2>/dev/null", "status 1\n" + kDevices},
                      ShellCase{"Null", "IMG in.png --preview dev/null", "status 0\n" + kDevices},
                      // The file's temporary is written first, and never placed.
                      ShellCase{"FileAndFull", "IMG in.png --raw dev/out.raw --cpp dev/full 2>/dev/null",
                                "status 1\n" + kDevices}),
    [](const ::testing::TestParamInfo<ShellCase> &info) { return std::string(info.param.name); });

// A call whose exit status must not change when its messages have nowhere to go.
struct QuietCase {
    const char *name;
    const char *program;
    std::vector<std::string> arguments;
    int status;
};

class ClosedErrors : public ImagePrograms, public ::testing::WithParamInterface<QuietCase> {};

// Standard error a pipe nobody reads: the status is the work's.
TEST_P(ClosedErrors, LeaveTheStatusAsTheWorkMadeIt) {
    writeSmallPng(file("in.png"));
    // A file of exactly the 8000 bytes that raw planes take, so ShowRaw has good input.
    epd::test::writeBytes(file("in.raw"), std::vector<uint8_t>(8000, 0xFF));
    std::vector<std::string> command{GetParam().program};
    command.insert(command.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    // Built here rather than through run(), which has no way to ask for errorsClosed. Writing to a
    // pipe without a reader raises SIGPIPE or fails with EPIPE, and either could replace the
    // status if the program did not deal with it.
    const Outcome outcome = epd::test::runProgram(
        command, {.folder = folder_.path(), .environment = {{"EPD_SIM_OUT", "sim"}}, .errorsClosed = true});
    EXPECT_EQ(outcome.status, GetParam().status);
}

// Successes and failures are both needed: a program that turned every failed message into status
// 1, or ignored all failures, would pass one half only.
INSTANTIATE_TEST_SUITE_P(Programs, ClosedErrors,
                         ::testing::Values(QuietCase{"ShowRaw", EPD_SHOW_PATH, {"--raw", "in.raw"}, 0},
                                           QuietCase{"ShowPicture", EPD_SHOW_PATH, {"in.png"}, 0},
                                           QuietCase{"ImgFailing", EPD_IMG_PATH, {"missing.png", "--raw", "x"}, 1},
                                           QuietCase{"ShowFailing", EPD_SHOW_PATH, {"missing.png"}, 1}),
                         [](const ::testing::TestParamInfo<QuietCase> &info) { return std::string(info.param.name); });

TEST_F(ImagePrograms, EpdShowClearShowsAWhiteScreenWithAFullRefresh) {
    const Outcome outcome = run(EPD_SHOW_PATH, {"--clear"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    // A default picture is the white screen. readPicture also returns it for an unreadable file,
    // but records a failure when it does, so a missing file does not pass as a cleared screen.
    EXPECT_EQ(readPicture(file("sim/01-full.png")), epd::emulated::Picture{});
    // Clearing must take a single refresh; a second full one would be numbered 02.
    EXPECT_FALSE(fs::exists(file("sim/02-full.png")));
}

// A message, and the note expected about characters the font has no glyph for.
struct MissingCase {
    const char *name;
    std::vector<std::string> arguments;
    std::string says;  // on standard error before the emulated panel's summary; empty: nothing
};

class EpdShowMissing : public ImagePrograms, public ::testing::WithParamInterface<MissingCase> {};

// The characters DejaVu Sans lacks are named once, for the title and the text together, and the
// message is shown all the same.
TEST_P(EpdShowMissing, NamesTheCharactersTheFontLacksOnce) {
    const Outcome outcome = run(EPD_SHOW_PATH, GetParam().arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    // Cuts off the emulated panel's summary and compares all that stands before it, so an empty
    // `says` means that no note at all was given. Were the summary absent, find would return npos
    // and the whole output would be compared.
    EXPECT_EQ(outcome.errors.substr(0, outcome.errors.find("epd-show: 1 refresh written")), GetParam().says);
    // Missing glyphs are no reason to refuse the message: the screen must not stay blank.
    EXPECT_NE(readPicture(file("sim/01-full.png")), epd::emulated::Picture{});
}

// Emoji repeats one character, which must be named once. TitleAndText has U+1F680 in both title
// and text and U+E000 only in the text; the expected order, the higher number first, shows that
// characters are named as they are first met, title before text, and not sorted.
INSTANTIATE_TEST_SUITE_P(
    Texts, EpdShowMissing,
    ::testing::Values(MissingCase{"AllThere", {"--text", "Grüße, 10 €"}, ""},
                      MissingCase{"Emoji",
                                  {"--text", "\xF0\x9F\x8E\x89\xF0\x9F\x9A\x80 party \xF0\x9F\x8E\x89"},
                                  "epd-show: the font has no glyph for U+1F389, U+1F680: they show as boxes\n"},
                      MissingCase{
                          "TitleAndText",
                          {"--title", "\xF0\x9F\x9A\x80 Launch", "--text", "at ten \xF0\x9F\x9A\x80\xEE\x80\x80"},
                          "epd-show: the font has no glyph for U+1F680, U+E000: they show as boxes\n"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

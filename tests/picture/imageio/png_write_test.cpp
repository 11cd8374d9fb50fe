// Writing PNGs: the chunks, palette and packed rows worked out by hand for each format the writer
// chooses, and a write that fails leaving the target as it was.
#include "fixtures.h"
#include "imageio/file.h"
#include "imageio/png.h"
#include "png_bytes.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace epd::test {
namespace {

namespace fs = std::filesystem;
using imageio::Rgb;
using imageio::RgbImage;

// Compares written PNGs byte by byte with values worked out by hand, without using the project's
// own reader. A Format holds a call to a writer and the header, palette and rows it must produce;
// takeApart splits the file into chunks and inflates the image data for the comparison. The
// failure cases prepare a target that cannot be written, record the folder, try both writePng and
// replaceFile, and require the same folder afterwards. One of them lowers a limit of the whole
// process, which has to be restored before the results are checked.
constexpr Rgb kA{0xEC, 0xE9, 0xDF};
constexpr Rgb kB{0x22, 0x21, 0x26};
constexpr Rgb kC{0xB8, 0x1E, 0x2A};
constexpr Rgb kD{1, 2, 3};
constexpr Rgb kE{4, 5, 6};
// Colours handed to the writer to head the palette. They keep their places even when the picture
// does not use them; kD and kE are left out so that they have to be added after these.
constexpr std::array kLeading{kA, kB, kC};

// Pixels go row by row: with a width of 5, the one at index 7 lands at (2, 1). They must fill
// whole rows, since the height is rounded down and a remainder would fall below the image.
RgbImage imageOf(int width, const std::vector<Rgb> &pixels) {
    RgbImage image(width, static_cast<int>(pixels.size()) / width, {0, 0, 0});
    for (std::size_t i = 0; i < pixels.size(); ++i)
        image.set(static_cast<int>(i) % width, static_cast<int>(i) / width, pixels[i]);
    return image;
}

// The PNG as written: IHDR, PLTE (empty when none), the inflated image data, and the chunk types.
struct Written {
    std::vector<uint8_t> header;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> rows;
    std::vector<std::string> types;
};

Written takeApart(const fs::path &path) {
    Written written;
    std::vector<uint8_t> data;
    for (const PngChunk &chunk : chunksOf(readBytes(path))) {
        // A run of chunks of one type counts once, so the expected list does not depend on how
        // many IDAT chunks the data was split into.
        if (written.types.empty() || written.types.back() != chunk.type) written.types.push_back(chunk.type);
        if (chunk.type == "IHDR") written.header = chunk.data;
        if (chunk.type == "PLTE") written.palette = chunk.data;
        // The IDAT chunks together hold a single zlib stream, so they are joined before inflating.
        if (chunk.type == "IDAT") data.insert(data.end(), chunk.data.begin(), chunk.data.end());
    }
    // Room for 64 KiB of rows. Larger image data would make uncompress fail and so the test; size
    // goes in as the room and comes out as the length used.
    written.rows.resize(1 << 16);
    uLongf size = written.rows.size();
    EXPECT_EQ(uncompress(written.rows.data(), &size, data.data(), data.size()), Z_OK);
    written.rows.resize(size);
    return written;
}

// The 13 bytes of IHDR, numbers with the high byte first. Only the low 16 bits of each size are
// written, enough for sizes up to 65535: a width of 257 ends in 1, 1. The last three bytes are
// compression, filter and interlacing.
std::vector<uint8_t> headerOf(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType) {
    return {0,
            0,
            static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(width),
            0,
            0,
            static_cast<uint8_t>(height >> 8),
            static_cast<uint8_t>(height),
            bitDepth,
            colorType,
            0,
            0,
            0};
}

std::vector<uint8_t> paletteOf(std::initializer_list<Rgb> colors) {
    std::vector<uint8_t> bytes;
    for (const Rgb rgb : colors) bytes.insert(bytes.end(), {rgb.r, rgb.g, rgb.b});
    return bytes;
}

struct Format {
    const char *name;
    // Returns the writer's error text, which is empty on success.
    std::function<std::string(const fs::path &)> write;
    std::vector<uint8_t> header;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> rows;  // each led by its filter byte, 0
};

// 257 colours, one more than a palette holds.
RgbImage manyColors() {
    RgbImage image(257, 1, {0, 0, 0});
    // The green byte keeps 256 apart from 0: they become (0, 1, 7) and (0, 0, 7). Without it there
    // would be only 256 colours, which fit a palette.
    for (int x = 0; x < 257; ++x) image.set(x, 0, {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), 7});
    return image;
}

// The filter byte and then 257 x 3 colour bytes, 772 in all. The colours follow the same formula
// as manyColors, so the two have to change together.
std::vector<uint8_t> manyColorsRow() {
    std::vector<uint8_t> row{0};
    for (int x = 0; x < 257; ++x) row.insert(row.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), 7});
    return row;
}

class PngWriterFormats : public FolderTest, public ::testing::WithParamInterface<Format> {};

TEST_P(PngWriterFormats, AreWorkedOutByHand) {
    const fs::path path = file("written.png");
    // Without a written file there is nothing to take apart, so an error ends the test here.
    ASSERT_EQ(GetParam().write(path), "");
    const Written written = takeApart(path);
    // An empty expected palette stands for an RGB file, which must then have no PLTE chunk at all.
    const bool palette = !GetParam().palette.empty();
    EXPECT_EQ(written.types, (palette ? std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}
                                      : std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(written.header, GetParam().header);
    EXPECT_EQ(written.palette, GetParam().palette);
    EXPECT_EQ(written.rows, GetParam().rows);
}

// The bit depth follows the palette's size: two colours take 1 bit, three or four take 2, five
// take 4. Beyond 256 the file turns to 8-bit RGB, colour type 2 instead of 3.
INSTANTIATE_TEST_SUITE_P(
    Images, PngWriterFormats,
    ::testing::Values(
        // Indices 0 1 2 3 0 and 3 3 1 1 2 at 2 bits, the last byte padded with zeros.
        Format{"LeadingColoursFirstThenTheOthers",
               [](const fs::path &p) {
                   // 0 1 2 3 is 00 01 10 11, or 0x1B, and the fifth pixel starts a new byte. In
                   // the second row 3 3 1 1 is 11 11 01 01, or 0xF5, and 2 is 10 followed by
                   // padding, or 0x80.
                   return imageio::writePng(p, imageOf(5, {kA, kB, kC, kD, kA, kD, kD, kB, kB, kC}), kLeading);
               },
               headerOf(5, 2, 2, 3),
               paletteOf({kA, kB, kC, kD}),
               {0, 0x1B, 0x00, 0, 0xF5, 0x80}},
        Format{"TwoColoursAtOneBit",
               [](const fs::path &p) {
                   // With no leading colours the palette is in order of first appearance, so the
                   // pixels are 0 1 0 and the byte 010 00000, or 0x40.
                   return imageio::writePng(p, imageOf(3, {kD, kE, kD}), {});
               },
               headerOf(3, 1, 1, 3),
               paletteOf({kD, kE}),
               {0, 0x40}},
        Format{"EachPixelScaleTimesInEachOfScaleRows",
               [](const fs::path &p) {
                   // Doubling gives the indices 1 1 2 2, or 01 01 10 10 = 0x5A, in two equal rows.
                   // The unused kA still takes index 0.
                   return imageio::writePng(p, imageOf(2, {kB, kC}), kLeading, 2);
               },
               headerOf(4, 2, 2, 3),
               paletteOf({kA, kB, kC}),
               {0, 0x5A, 0, 0x5A}},
        Format{"FiveColoursAtFourBits",
               [](const fs::path &p) {
                   return imageio::writePng(p, imageOf(5, {kA, kB, kC, kD, kE}), {});
               },
               headerOf(5, 1, 4, 3),
               paletteOf({kA, kB, kC, kD, kE}),
               {0, 0x01, 0x23, 0x40}},
        Format{"MoreColoursThanAPaletteAsRgb",
               [](const fs::path &p) { return imageio::writePng(p, manyColors(), {}); },
               headerOf(257, 1, 8, 2),
               {},
               manyColorsRow()},
        Format{"PaletteRowsAsGiven",
               [](const fs::path &p) {
                   // The function fills one index for each pixel and the writer packs them: row 0
                   // is 0 2 1, or 0x24, and row 1 is 1 2 1, or 0x64.
                   return imageio::writePalettePng(p, 3, 2, kLeading, [](int y, std::span<uint8_t> indices) {
                       indices[0] = static_cast<uint8_t>(y);
                       indices[1] = 2;
                       indices[2] = 1;
                   });
               },
               headerOf(3, 2, 2, 3),
               paletteOf({kA, kB, kC}),
               {0, 0x24, 0, 0x64}}),
    [](const ::testing::TestParamInfo<Format> &info) { return std::string(info.param.name); });

// A picture that compresses badly: over 12 kB however written.
RgbImage noise() {
    RgbImage image(64, 64, {0, 0, 0});
    uint32_t state = 12345;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Unsigned arithmetic wraps, and the fixed start gives the same picture in each run.
            // The lowest byte is left out of the colours because the low bits of such a generator
            // repeat after few steps.
            state = state * 1103515245 + 12345;
            image.set(x, y,
                      {static_cast<uint8_t>(state >> 24), static_cast<uint8_t>(state >> 16),
                       static_cast<uint8_t>(state >> 8)});
        }
    }
    return image;
}

// Files larger than a kilobyte fail to write (EFBIG) while it lives.
class FileSizeLimit {
public:
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process. It is ignored before the limit is lowered, so that
        // an oversized write returns EFBIG instead.
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard one stays, as an ordinary process could not
        // raise it again in the destructor.
        const rlimit limited{1024, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit goes back first, while the signal is still ignored.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, signal_);
    }
    // A copy would restore the saved limit when it ended, while the original was still meant to
    // hold.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    void (*signal_)(int) = nullptr;
};

struct Failure {
    const char *name;
    std::function<void(const fs::path &target)> prepare;  // given the target in a missing folder
    int code;                                             // the errno the write fails with
    bool limited = false;
};

class FailedWrites : public FolderTest, public ::testing::WithParamInterface<Failure> {};

// The folder's files and their bytes.
std::map<std::string, std::vector<uint8_t>> contentsOf(const fs::path &folder) {
    // Folders are listed too, with no bytes, so one that is added or removed shows in the
    // comparison.
    std::map<std::string, std::vector<uint8_t>> contents;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        contents[fs::relative(entry.path(), folder).string()] =
            entry.is_regular_file() ? readBytes(entry.path()) : std::vector<uint8_t>{};
    return contents;
}

TEST_P(FailedWrites, LeaveTheTargetAsItWasAndNoTemporary) {
    // The folder "in" does not exist yet; a case that needs it makes it in prepare.
    const fs::path target = file("in") / "target.png";
    GetParam().prepare(target);
    const auto before = contentsOf(folder_.path());
    // Well over the 1024 bytes of FileSizeLimit, so replaceFile meets the limit as the noise
    // picture does.
    const std::string bytes(5000, 'x');
    std::string error;
    int code = 0;
    {
        // Present only for limited cases, and gone at the end of the block, so the checks and
        // their reports are not written under the limit.
        std::optional<FileSizeLimit> limit;
        if (GetParam().limited) limit.emplace();
        error = imageio::writePng(target, noise(), {});
        code = imageio::replaceFile(target, bytes);
    }
    EXPECT_EQ(error, "cannot write '" + target.string() + "': " + std::strerror(GetParam().code));
    EXPECT_EQ(code, GetParam().code);
    EXPECT_EQ(contentsOf(folder_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FailedWrites,
    ::testing::Values(Failure{"InAMissingFolder", [](const fs::path &) {}, ENOENT},
                      Failure{"ThatIsAFolder",
                              [](const fs::path &t) {
                                  fs::create_directories(t);
                                  // A file inside lets the comparison show that the folder's
                                  // contents survive as well.
                                  writeFile(t / "inside", {1, 2, 3});
                              },
                              EISDIR},
                      Failure{"ThatCannotGrow",
                              [](const fs::path &t) {
                                  fs::create_directory(t.parent_path());
                                  // Written before the limit is set; its three bytes must still be
                                  // there after both writes fail.
                                  writeFile(t, {'o', 'l', 'd'});
                              },
                              EFBIG, true},
                      // Another run's temporary is not ours to overwrite or remove.
                      Failure{"BesideAnotherRunsTemporary",
                              [](const fs::path &t) {
                                  fs::create_directory(t.parent_path());
                                  writeFile(t, {'o', 'l', 'd'});
                                  // The temporary is named after the target and the process id, so
                                  // using this process's own id makes the names collide. A change
                                  // to that naming has to be made here too.
                                  writeFile(t.string() + "." + std::to_string(getpid()) + ".tmp", {'t', 'm', 'p'});
                              },
                              EEXIST}),
    [](const ::testing::TestParamInfo<Failure> &info) { return std::string(info.param.name); });

TEST(ReplacedFiles, HoldTheNewBytesAndNoTemporaryIsLeft) {
    const ScratchFolder folder("replaced");
    const fs::path target = folder / "target";
    // Longer than the new contents, so that a write over the old bytes without cutting them off
    // would leave a tail.
    writeFile(target, {'o', 'l', 'd', ' ', 'a', 'n', 'd', ' ', 'l', 'o', 'n', 'g'});
    ASSERT_EQ(imageio::replaceFile(target, "new"), 0);
    EXPECT_EQ(readBytes(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
    // The target must be the folder's only entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace epd::test

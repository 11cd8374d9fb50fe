// The files one picture's outputs leave: replaced whole with their permissions, through symbolic
// links, refused when they are the input, each other or a hard link, all or none; FIFOs written
// in place; pictures read from FIFOs; and the bounds on a picture's memory.
#include "fixtures.h"
#include "imageconv/imageconv.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using epd::image::ImageError;
using epd::image::Outputs;
using epd::test::opaque;

// A folder entry as the tests compare it: a file's bytes and permission bits, a link's target.
struct Entry {
    char kind;  // 'f' file, 'l' symbolic link, 'p' FIFO, 'd' folder
    std::string content;
    // Stays 0 for links and folders, whose bits stateOf() doesn't record, so an expected entry for
    // one of these names no mode.
    unsigned mode = 0;
    // Compares all three fields, so a file with the right bytes but the wrong permissions, or a
    // link replaced by a plain file, counts as a difference.
    bool operator==(const Entry &) const = default;
};

// GoogleTest finds this by its name when a comparison fails. It gives the size in place of the
// bytes, since a canvas's raw planes would flood the message; std::dec follows the octal mode so
// that the size is not printed in octal too.
void PrintTo(const Entry &e, std::ostream *out) {
    *out << e.kind << " " << std::oct << e.mode << std::dec << " " << e.content.size() << " bytes";
}

using State = std::map<std::string, Entry>;

// Reads until end of file. On a FIFO this blocks until a writer has opened it and closed it again;
// a file that can't be opened gives an empty string.
std::string contentOf(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Walks the folder and its subfolders, keyed by path relative to it, as "real/r.raw". A temporary
// file left behind shows up as an extra key, so comparing the whole map also proves that nothing
// was left over. Links to folders are listed but not entered.
State stateOf(const fs::path &folder) {
    State state;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        struct stat found {};
        // lstat describes the link itself. stat would follow it, so a link would be taken for its
        // target, and a link to nothing would fail.
        lstat(entry.path().c_str(), &found);
        // Drops the file type and keeps the permission bits with setuid, setgid and sticky:
        // 0100644 becomes 0644.
        const unsigned mode = found.st_mode & 07777;
        if (S_ISLNK(found.st_mode)) {
            state[name] = {'l', fs::read_symlink(entry.path()).string()};
        } else if (S_ISFIFO(found.st_mode)) {
            // The content is left empty without opening the FIFO, as opening one that has no
            // writer would block the test.
            state[name] = {'p', {}, mode};
        } else if (S_ISDIR(found.st_mode)) {
            // The folder's permissions are left out; what it holds has entries of its own.
            state[name] = {'d', {}};
        } else {
            state[name] = {'f', contentOf(entry.path()), mode};
        }
    }
    return state;
}

// The stream is a temporary, so the bytes are flushed and the file closed before chmod runs. The
// mode is set by chmod because the stream creates the file with the default mode less the umask,
// which could not give 0600 or 0640 here.
void writeText(const fs::path &file, const std::string &text, unsigned mode = 0644) {
    std::ofstream(file, std::ios::binary) << text;
    chmod(file.c_str(), mode);
}

// A canvas with black and red in it, and its raw planes.
epd::Canvas drawn() {
    epd::Canvas canvas;
    canvas.fillRect({10, 10, 50, 30}, epd::Color::Black);
    canvas.fillRect({100, 40, 30, 30}, epd::Color::Red);
    return canvas;
}

// The planes are held in a local so that begin() and end() belong to the same container.
std::string rawOf(const epd::Canvas &canvas) {
    const auto raw = canvas.raw();
    return {raw.begin(), raw.end()};
}

// What a written raw file must hold. It comes from the same drawn() that the tests hand to the
// writers, so a change of the drawing needs no change in the cases.
const std::string kNewRaw = rawOf(drawn());
// 255 bytes is the longest name that the usual Linux file systems take, so adding even one
// character for a temporary's name would make it fail.
const std::string kLongName(255, 'n');
const std::string kHardLinkText = "it is a hard link (the file has other names), which replacing it would break";

// One run: prepare fills the folder and may be empty, add names the outputs, and the run is judged
// by the error's text and by the complete state of the folder afterwards, refused or not.
struct OutputCase {
    const char *name;
    std::function<void(const fs::path &dir)> prepare;
    const char *input;  // the picture's name in the folder; "" for none
    std::function<void(Outputs &, const fs::path &dir)> add;
    std::string error;  // "" when written; else after "'FOLDER/"
    State after;
};

void PrintTo(const OutputCase &c, std::ostream *out) { *out << c.name; }

// The umask belongs to the whole process and decides a new file's permissions, so it is fixed for
// each test and put back afterwards. With 022 a file created as 0666 ends as 0644, which is what
// the NewFile case expects whatever umask the tests are started under.
class OutputFiles : public epd::test::FolderTest, public ::testing::WithParamInterface<OutputCase> {
protected:
    // umask() returns the mask it replaces, which is the one to restore.
    void SetUp() override { saved_ = umask(022); }
    void TearDown() override { umask(saved_); }
    mode_t saved_ = 0;
};

// The refusals may come while the outputs are constructed, added or written, so all three steps
// stand in the try block. The Outputs object is gone before the folder is examined, so whatever
// its destructor does is included in the state.
TEST_P(OutputFiles, LeaveTheFolderAsExpected) {
    const OutputCase &c = GetParam();
    const fs::path dir = folder_.path();
    if (c.prepare) c.prepare(dir);
    std::string error;
    try {
        Outputs outputs(std::string(c.input).empty() ? fs::path() : dir / c.input);
        c.add(outputs, dir);
        outputs.write(drawn());
    } catch (const ImageError &failed) {
        error = failed.what();
    }
    // A case gives the message from the name onwards, as the folder differs from run to run:
    // "a.raw': cannot write" is compared as "'FOLDER/a.raw': cannot write".
    EXPECT_EQ(error, c.error.empty() ? "" : "'" + dir.string() + "/" + c.error);
    // Checked after a refusal as well: the old bytes must still be there, with no stray file
    // beside them.
    EXPECT_EQ(stateOf(dir), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputFiles,
    ::testing::Values(
        OutputCase{"NewFile",
                   {},
                   "",
                   [](Outputs &o, const fs::path &d) { o.raw(d / "a.raw"); },
                   "",
                   {{"a.raw", {'f', kNewRaw, 0644}}}},
        OutputCase{"KeepsItsPermissions",
                   [](const fs::path &d) { writeText(d / "a.raw", "old", 0600); },
                   "",
                   [](Outputs &o, const fs::path &d) { o.raw(d / "a.raw"); },
                   "",
                   {{"a.raw", {'f', kNewRaw, 0600}}}},
        OutputCase{"ThroughASymbolicLink",
                   [](const fs::path &d) {
                       // The link's target is relative and resolved from the link's own folder,
                       // not from the working directory. Afterwards the link must still be a link,
                       // and the file behind it must have the new bytes with its old 0640.
                       fs::create_directory(d / "real");
                       writeText(d / "real" / "r.raw", "old", 0640);
                       fs::create_symlink("real/r.raw", d / "link.raw");
                   },
                   "",
                   [](Outputs &o, const fs::path &d) { o.raw(d / "link.raw"); },
                   "",
                   {{"link.raw", {'l', "real/r.raw"}}, {"real", {'d', {}}}, {"real/r.raw", {'f', kNewRaw, 0640}}}},
        OutputCase{"LinkToNothing",
                   [](const fs::path &d) { fs::create_symlink("gone.raw", d / "link.raw"); },
                   "",
                   [](Outputs &o, const fs::path &d) { o.raw(d / "link.raw"); },
                   "link.raw': cannot write the file: No such file or directory",
                   {{"link.raw", {'l', "gone.raw"}}}},
        OutputCase{"HardLink",
                   [](const fs::path &d) {
                       // Both names share one inode. Renaming a new file over a.raw would leave
                       // b.raw with the old bytes, so the two would no longer be the same file.
                       writeText(d / "a.raw", "old");
                       fs::create_hard_link(d / "a.raw", d / "b.raw");
                   },
                   "",
                   [](Outputs &o, const fs::path &d) { o.raw(d / "a.raw"); },
                   "a.raw': cannot write the file: " + kHardLinkText,
                   {{"a.raw", {'f', "old", 0644}}, {"b.raw", {'f', "old", 0644}}}},
        // The temporary's name is cut short, not the output refused.
        OutputCase{"LongestName",
                   {},
                   "",
                   [](Outputs &o, const fs::path &d) { o.raw(d / kLongName); },
                   "",
                   {{kLongName, {'f', kNewRaw, 0644}}}},
        OutputCase{"TheInput",
                   [](const fs::path &d) { writeText(d / "in.raw", "old"); },
                   "in.raw",
                   [](Outputs &o, const fs::path &d) { o.raw(d / "in.raw"); },
                   "in.raw': cannot write the file: it is the picture being read",
                   {{"in.raw", {'f', "old", 0644}}}},
        OutputCase{"TheInputThroughAHardLink",
                   [](const fs::path &d) {
                       // The two names are different paths with no link to resolve, so comparing
                       // paths can't tell that they are one file; its device and inode numbers
                       // can.
                       writeText(d / "in.raw", "old");
                       fs::create_hard_link(d / "in.raw", d / "alias.raw");
                   },
                   "in.raw",
                   [](Outputs &o, const fs::path &d) { o.raw(d / "alias.raw"); },
                   "alias.raw': cannot write the file: it is the picture being read",
                   {{"alias.raw", {'f', "old", 0644}}, {"in.raw", {'f', "old", 0644}}}},
        OutputCase{"TheInputThroughASymbolicLink",
                   [](const fs::path &d) {
                       // Adds the output with cpp() where the cases before used raw(), so the
                       // check is seen to cover another kind of output.
                       writeText(d / "in.raw", "old");
                       fs::create_symlink("in.raw", d / "link.raw");
                   },
                   "in.raw",
                   [](Outputs &o, const fs::path &d) { o.cpp(d / "link.raw", "x", "y"); },
                   "link.raw': cannot write the file: it is the picture being read",
                   {{"in.raw", {'f', "old", 0644}}, {"link.raw", {'l', "in.raw"}}}},
        OutputCase{"TheInputByAnotherPath",
                   [](const fs::path &d) {
                       // The folder sub has to exist, because the system looks it up before going
                       // back through "..". The error repeats the path as it was given, not its
                       // shortened form.
                       writeText(d / "in.raw", "old");
                       fs::create_directory(d / "sub");
                   },
                   "in.raw",
                   [](Outputs &o, const fs::path &d) { o.preview(d / "sub/../in.raw"); },
                   "sub/../in.raw': cannot write the file: it is the picture being read",
                   {{"in.raw", {'f', "old", 0644}}, {"sub", {'d', {}}}}},
        OutputCase{"TwoOutputsOneNewFile",
                   {},
                   "",
                   [](Outputs &o, const fs::path &d) { o.raw(d / "x").preview(d / "./x"); },
                   "./x': cannot write the file: it is another of the outputs",
                   {}},
        OutputCase{"TwoOutputsOneFile",
                   [](const fs::path &d) { writeText(d / "x", "old"); },
                   "",
                   [](Outputs &o, const fs::path &d) { o.raw(d / "x").cpp(d / "x", "x", "y"); },
                   "x': cannot write the file: it is another of the outputs",
                   {{"x", {'f', "old", 0644}}}},
        // Nothing is placed until every output is written.
        OutputCase{"AllOrNone",
                   [](const fs::path &d) { writeText(d / "a.raw", "old"); },
                   "",
                   [](Outputs &o, const fs::path &d) { o.raw(d / "a.raw").cpp(d / "missing/x.cpp", "x", "y"); },
                   "missing/x.cpp': cannot write the file: No such file or directory",
                   {{"a.raw", {'f', "old", 0644}}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Writes the bytes into a FIFO (blocking until it is opened for reading) from a thread of its own.
class FifoWriter {
public:
    // Opening a FIFO for writing waits for a reader, so doing it on the caller's thread would
    // block before the caller could start to read. The path and the bytes are the thread's own
    // copies, which don't depend on the caller's arguments.
    FifoWriter(const fs::path &fifo, std::string bytes)
        : thread_([fifo, bytes = std::move(bytes)] { std::ofstream(fifo, std::ios::binary) << bytes; }) {}
    // A std::thread destroyed while still joinable ends the program, so it is joined here. The
    // join waits until the bytes are written: the FIFO must be opened for reading while this
    // object lives.
    ~FifoWriter() { thread_.join(); }
    FifoWriter(const FifoWriter &) = delete;
    FifoWriter &operator=(const FifoWriter &) = delete;

private:
    std::thread thread_;
};

// The FIFO must still be there, with its kind and mode, after the write. Had the output been
// written to a temporary and renamed over it, the entry would be a plain file and the reader would
// never get the bytes.
TEST(OutputFifo, IsWrittenInPlace) {
    const epd::test::ScratchFolder folder("output_fifo");
    const fs::path fifo = folder / "out";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    // Started before the write, which can't get past opening the FIFO until someone reads. The
    // reader ends when the writer closes, and got may be looked at only after the join.
    std::thread reader([&] { got = contentOf(fifo); });
    epd::image::writeRaw(fifo, drawn());
    reader.join();
    EXPECT_EQ(got, kNewRaw);
    EXPECT_EQ(stateOf(folder.path()), (State{{"out", {'p', {}, 0600}}}));
}

// A red disc on a gradient, so that shifted or swapped rows, columns or channels change the
// result. The disc's radius is about 17.3: (57, 30) gives 289 and is inside, (58, 30) gives 324
// and is outside. At 60 x 40 the gradient reaches 118 and 117, within 8 bits.
epd::test::Pixel scene(int x, int y) {
    if ((x - 40) * (x - 40) + (y - 30) * (y - 30) < 300) return opaque(220, 30, 30);
    return opaque(static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 3), 128);
}

struct PictureCase {
    const char *name;
    std::function<void(const fs::path &file)> write;
};

void PrintTo(const PictureCase &c, std::ostream *out) { *out << c.name; }

class FifoPictures : public epd::test::FolderTest, public ::testing::WithParamInterface<PictureCase> {};

// Read once: the format is told from the first bytes without opening the file again.
TEST_P(FifoPictures, ConvertAsTheirFiles) {
    // The name has no extension, so nothing but the content can tell the format.
    GetParam().write(file("picture"));
    const fs::path fifo = file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const epd::Canvas expected = epd::image::convert(file("picture"));
    std::optional<epd::Canvas> got;
    {
        // The picture's bytes are read into memory before the thread starts. The inner block ends
        // the writer's life, and so joins its thread, once the conversion has read the FIFO.
        const FifoWriter writer(fifo, contentOf(file("picture")));
        got = epd::image::convert(fifo);
    }
    EXPECT_EQ(got->raw(), expected.raw());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FifoPictures,
    ::testing::Values(PictureCase{"Png",
                                  [](const fs::path &f) {
                                      epd::test::writePng(f, 60, 40, {PNG_COLOR_TYPE_RGB, 8}, scene);
                                  }},
                      PictureCase{"InterlacedPng",
                                  [](const fs::path &f) {
                                      // Adam7 spreads the picture over seven passes, and a FIFO
                                      // can't be rewound, so they must all be decoded from one
                                      // reading.
                                      epd::test::writePng(f, 60, 40, {PNG_COLOR_TYPE_RGBA, 16, true}, scene);
                                  }},
                      PictureCase{"Jpeg", [](const fs::path &f) { epd::test::writeJpeg(f, 60, 40, {}, scene); }},
                      PictureCase{
                          "ProgressiveJpeg",
                          [](const fs::path &f) { epd::test::writeJpeg(f, 60, 40, {.progressive = true}, scene); }}),
    [](const auto &info) { return std::string(info.param.name); });

struct MemoryCase {
    const char *name;
    std::function<void(const fs::path &file)> write;
    std::string says;  // after "'FILE': "
};

void PrintTo(const MemoryCase &c, std::ostream *out) { *out << c.name; }

class PictureMemory : public epd::test::FolderTest, public ::testing::WithParamInterface<MemoryCase> {};

// A conversion that succeeds is reported as a failure. The whole message is compared, so the
// file's name and the picture's size must both be in it.
TEST_P(PictureMemory, IsBoundedAndTheRefusalNamesTheFile) {
    GetParam().write(file("big"));
    try {
        epd::image::convert(file("big"));
        ADD_FAILURE() << "converted";
    } catch (const ImageError &failed) {
        EXPECT_EQ(std::string(failed.what()), "'" + file("big").string() + "': " + GetParam().says);
    }
}

// One flat colour compresses to little, so the files stay small though the decoded pictures are
// large.
const auto kGrey = [](int, int) { return opaque(90, 90, 90); };

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureMemory,
    ::testing::Values(
        // 3000 x 8 bytes a row, 3000 rows held: 72,000,000 bytes.
        MemoryCase{"InterlacedSixteenBitRgba",
                   [](const fs::path &f) {
                       // 72,000,000 bytes are 68.7 MiB, which the message rounds down to 68.
                       // Without interlacing the same picture would need just three rows of 24,000
                       // bytes and be converted.
                       epd::test::writePng(f, 3000, 3000, {PNG_COLOR_TYPE_RGBA, 16, true}, kGrey);
                   },
                   "not enough memory to decode (3000 x 3000): an interlaced PNG is held whole, and this one takes 68 "
                   "MiB, more than the 64 MiB taken"},
        // 25,000,000 luma and 2 x 6,250,000 chroma coefficients of 2 bytes, held whole: 75 MB.
        MemoryCase{"ProgressiveJpeg",
                   [](const fs::path &f) { epd::test::writeJpeg(f, 5000, 5000, {.progressive = true}, kGrey); },
                   "not enough memory to decode (5000 x 5000)"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

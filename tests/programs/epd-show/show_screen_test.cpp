// epd-show --screen: a document from a file or standard input shown with one full refresh, its
// pictures named from its own folder; a bad one named with the field at fault, and nothing shown.
#include "screen/screen.h"

#include "imageconv/imageconv.h"
#include "picture.h"
#include "run_program.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using epd::test::Outcome;

class ShowScreen : public epd::test::FolderTest {
protected:
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the program starts. The folder has to exist already, as ofstream does not create one.
    void write(const std::string &name, const std::string &text) const { std::ofstream(file(name)) << text; }
    Outcome show(const std::string &arguments, const std::string &input = "") const {
        // The input is put between single quotes for the shell, so it must not contain one itself.
        // printf '%s' passes it on without reading its percent signs or backslashes and without
        // adding a newline.
        const std::string feed = input.empty() ? "" : "printf '%s' '" + input + "' | ";
        return epd::test::runShell(feed + EPD_SHOW_PATH + " " + arguments,
                                   {.folder = folder_.path(), .environment = {{"EPD_SIM_OUT", "sim"}}});
    }
    // Uses EXPECT and not ASSERT, because a fatal assertion can't return from a function that has
    // a value to give. If the picture can't be read, an empty one is returned and the test goes
    // on.
    epd::emulated::Picture shown() const {
        std::string error;
        const std::optional<epd::emulated::Picture> picture =
            epd::emulated::readPicture(file("sim/01-full.png"), error);
        EXPECT_TRUE(picture) << error;
        return picture.value_or(epd::emulated::Picture{});
    }
};

// The picture's path is relative, so the document can only be shown if it is looked up from the
// right folder.
constexpr const char *kDocument =
    R"({"orientation":"portrait","elements":[{"type":"rectangle","x":4,"y":4,"width":"50%","height":30,"fill":"red"},)"
    R"({"type":"image","x":0,"y":100,"width":122,"height":60,"file":"pictures/grey.png","dither":"ordered"},)"
    R"({"type":"text","x":"50%","y":"100%","anchor":"bottom","text":"Out {t|--}","font":"font16"}]})";

TEST_F(ShowScreen, ShowsTheDocumentWithOneFullRefresh) {
    fs::create_directories(file("doc/pictures"));
    // The second rectangle covers the left half of the first: columns 0 to 124 are red, 125 to 249
    // stay black.
    const epd::Canvas grey = [] {
        epd::Canvas canvas;
        canvas.fillRect({0, 0, 250, 122}, epd::Color::Black);
        canvas.fillRect({0, 0, 125, 122}, epd::Color::Red);
        return canvas;
    }();
    epd::image::writePreview(file("doc/pictures/grey.png"), grey);
    write("doc/screen.json", kDocument);
    // The expected picture is made by the library in the test's own process, with the folder the
    // program has to work out for itself.
    const epd::screen::Screen expected = epd::screen::Screen::parse(kDocument, {.files = true, .folder = file("doc")});
    const epd::emulated::Picture picture = epd::image::pictureOf(expected.render());

    Outcome outcome = show("--screen doc/screen.json");
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(shown(), picture);
    // The program numbers its pictures, so a second refresh would have left this file.
    EXPECT_FALSE(fs::exists(file("sim/02-full.png")));
    // From standard input, the pictures are named from the working folder.
    fs::remove_all(file("sim"));
    // Here the working folder is doc, so the output path climbs one level to land where shown()
    // looks.
    outcome = epd::test::runShell(std::string("cd doc && ") + EPD_SHOW_PATH + " --screen - < screen.json",
                                  {.folder = folder_.path(), .environment = {{"EPD_SIM_OUT", "../sim"}}});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(shown(), picture);
}

struct Refusal {
    const char *name;
    std::string arguments;
    std::string input;
    // 1 where a document or its values can't be used, 2 where the options don't go together.
    int status;
    // The start of the message after the program's name. A row that ends in a newline fixes the
    // whole first line, while one without leaves the rest open.
    std::string says;
};

void PrintTo(const Refusal &row, std::ostream *out) { *out << row.name; }

// ShowScreen is already a googletest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second testing::Test base.
class ShowScreenRefusal : public ShowScreen, public testing::WithParamInterface<Refusal> {};

TEST_P(ShowScreenRefusal, SaysWhyAndShowsNothing) {
    // Its first circle is complete and the second has no radius. Elements count from 0, hence
    // /elements/1/radius.
    write("bad.json", R"({"elements":[{"type":"circle","x":0,"y":0,"radius":3},{"type":"circle","x":0,"y":0}]})");
    const Outcome outcome = show(GetParam().arguments, GetParam().input);
    EXPECT_EQ(outcome.status, GetParam().status);
    // rfind() with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(outcome.errors.rfind("epd-show: " + GetParam().says, 0), 0U) << outcome.errors;
    EXPECT_FALSE(fs::exists(file("sim")));
}

// Several rows pair the faulty bad.json with options that clash and expect the option's message,
// so the options must be judged before the document. BadValues likewise expects the fault in the
// values to be named ahead of the one in the document.
INSTANTIATE_TEST_SUITE_P(
    Documents, ShowScreenRefusal,
    testing::Values(Refusal{"FieldAtFault", "--screen bad.json", "", 1,
                            "'bad.json': /elements/1/radius: missing: expected a whole number from 0 to 1000\n"},
                    Refusal{"FromStandardInput", "--screen -", R"({"elements":{}})", 1,
                            "the screen: /elements: expected an array of at most 128 elements, not {}\n"},
                    Refusal{"Missing", "--screen none.json", "", 1, "'none.json': cannot read the file"},
                    Refusal{"WithAPictureOption", "--screen bad.json --dither none", "", 2,
                            "--dither converts a picture FILE; it does not go with --screen\n"},
                    Refusal{"BadValues", "--screen bad.json --values -", R"({"t":{}})", 1,
                            "the values: /t: expected a text, a number, an array of numbers, true, false or null\n"},
                    Refusal{"ValuesWithoutAScreen", "--text hi --values v.json", "", 2,
                            "--values goes with --screen\n"},
                    Refusal{"WithAView", "--screen bad.json --portrait", "", 2,
                            "--screen takes its view from the document's \"orientation\"\n"},
                    Refusal{"WithText", "--screen bad.json --text hi", "", 2,
                            "give one of FILE, --raw FILE, --screen FILE, --text TEXT or --clear\n"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

// What epd-web previews, shows and stores against what the programs write for the same input and
// options, each program run as a user runs it: epd-img's planes (--raw) and preview (--preview) for a
// picture, and epd-show's emulated panel for a picture, a message and a clear screen.
#include "fixtures.h"
#include "local_server.h"
#include "picture.h"
#include "run_program.h"
#include "scratch_folder.h"
#include "web_client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using epd::test::contentOf;
using epd::test::pictureIn;

// A picture whose proportions differ from the panel's, so that fit and anchor decide what shows.
epd::test::Pixel scene(int x, int y) {
    if ((x - 24) * (x - 24) + (y - 18) * (y - 18) < 150) return epd::test::opaque(225, 25, 25);
    return epd::test::opaque(static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 3), 70);
}

// One call with or without ?preview=1.
using Call = std::function<httplib::Result(httplib::Client &, const fs::path &folder, bool preview)>;

Call pictureBody(const std::string &file, const std::string &query, const std::string &type) {
    return [=](httplib::Client &api, const fs::path &folder, bool preview) {
        return api.Post("/api/picture?" + query + (preview ? "&preview=1" : ""), contentOf(folder / file), type);
    };
}

Call message(const std::string &json) {
    return [=](httplib::Client &api, const fs::path &, bool preview) {
        return api.Post(preview ? "/api/text?preview=1" : "/api/text", json, "application/json");
    };
}

struct ProgramCase {
    const char *name;
    Call call;
    bool previews;                     // whether the call has a preview
    std::vector<std::string> command;  // the program and its arguments; "@NAME" is NAME in the test's folder
    const char *picture;               // the program's picture of the panel, in the test's folder
    const char *planes;                // the program's raw planes there, or nullptr
};

void PrintTo(const ProgramCase &c, std::ostream *out) { *out << c.name; }

class SameAsPrograms : public epd::test::FolderTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(SameAsPrograms, PreviewShowAndStoredScreenAreWhatTheProgramWrites) {
    epd::test::writePng(file("scene.png"), 96, 72, {.colorType = 2, .bitDepth = 8}, scene);
    epd::test::writeJpeg(file("scene.jpg"), 96, 72, {}, scene);
    std::vector<std::string> command;
    for (const std::string &word : GetParam().command)
        command.push_back(word.starts_with("@") ? file(word.substr(1)).string() : word);
    const epd::test::Outcome program =
        epd::test::runProgram(command, {.environment = {{"EPD_SIM_OUT", file("sim").string()}}});
    ASSERT_EQ(program.status, 0) << program.errors;
    const epd::emulated::Picture expected = pictureIn(file(GetParam().picture));

    const epd::test::LocalServer server(file("state"));
    httplib::Client api = server.client();
    const auto pictureOf = [this](const std::string &png) {
        std::ofstream(file("answer.png"), std::ios::binary) << png;
        return pictureIn(file("answer.png"));
    };
    if (GetParam().previews) {
        const httplib::Result preview = GetParam().call(api, folder_.path(), true);
        ASSERT_TRUE(preview);
        ASSERT_EQ(preview->status, 200) << preview->body;
        EXPECT_EQ(preview->get_header_value("Content-Type"), "image/png");
        EXPECT_EQ(pictureOf(preview->body), expected) << "the preview";
        EXPECT_FALSE(fs::exists(file("state/screen.raw"))) << "a preview shows nothing";
    }
    const httplib::Result shown = GetParam().call(api, folder_.path(), false);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->status, 200) << shown->body;
    EXPECT_NE(shown->body.find(R"("result":"shown")"), std::string::npos) << shown->body;
    EXPECT_EQ(pictureOf(api.Get("/api/screen.png")->body), expected) << "the screen served";
    EXPECT_EQ(pictureIn(file("state/screen.png")), expected) << "the screen stored";
    if (GetParam().planes != nullptr) {
        EXPECT_EQ(contentOf(file("state/screen.raw")), contentOf(file(GetParam().planes))) << "the planes stored";
    }
}

// epd-img's outputs for a case.
const std::vector<std::string> kImgOutputs{"--raw", "@img.raw", "--preview", "@img.png"};

std::vector<std::string> epdImg(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), EPD_IMG_PATH);
    arguments.insert(arguments.end(), kImgOutputs.begin(), kImgOutputs.end());
    return arguments;
}

std::vector<std::string> epdShow(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), EPD_SHOW_PATH);
    return arguments;
}

INSTANTIATE_TEST_SUITE_P(
    Api, SameAsPrograms,
    ::testing::Values(
        ProgramCase{"PngAsTheBody", pictureBody("scene.png", "", "image/png"), true, epdImg({"@scene.png"}), "img.png",
                    "img.raw"},
        ProgramCase{"JpegWithEveryOption",
                    pictureBody("scene.jpg",
                                "fit=cover&anchor=right&background=red&dither=atkinson&palette=bw&orientation=portrait&"
                                "contrast=20&brightness=-10&sharpen=0&gamma=1.5",
                                "image/jpeg"),
                    true,
                    epdImg({"@scene.jpg",   "--fit",    "cover",     "--anchor", "right",      "--background", "red",
                            "--dither",     "atkinson", "--palette", "bw",       "--portrait", "--contrast",   "20",
                            "--brightness", "-10",      "--sharpen", "0",        "--gamma",    "1.5"}),
                    "img.png", "img.raw"},
        ProgramCase{"PngInAFormStretched",
                    [](httplib::Client &api, const fs::path &folder, bool preview) {
                        const httplib::MultipartFormDataItems form{
                            {"picture", contentOf(folder / "scene.png"), "scene.png", "image/png"}};
                        return api.Post(preview ? "/api/picture?fit=stretch&dither=none&preview=1"
                                                : "/api/picture?fit=stretch&dither=none",
                                        form);
                    },
                    true, epdImg({"@scene.png", "--fit", "stretch", "--dither", "none"}), "img.png", "img.raw"},
        ProgramCase{"PictureAsEpdShowShowsIt",
                    pictureBody("scene.png", "anchor=bottom-right&background=black&dither=ordered", "image/png"), true,
                    epdShow({"@scene.png", "--anchor", "bottom-right", "--background", "black", "--dither", "ordered"}),
                    "sim/01-full.png", nullptr},
        ProgramCase{"Message",
                    message(R"({"title":"Gone out","text":"Back at six, the key is under the mat","color":"red",)"
                            R"("align":"center"})"),
                    true,
                    epdShow({"--text", "Back at six, the key is under the mat", "--title", "Gone out", "--color", "red",
                             "--align", "center"}),
                    "sim/01-full.png", nullptr},
        ProgramCase{"MessagePortrait", message(R"({"text":"Tea is ready","align":"right","orientation":"portrait"})"),
                    true, epdShow({"--text", "Tea is ready", "--align", "right", "--portrait"}), "sim/01-full.png",
                    nullptr},
        ProgramCase{"Clear", [](httplib::Client &api, const fs::path &, bool) { return api.Post("/api/clear"); }, false,
                    epdShow({"--clear"}), "sim/01-full.png", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

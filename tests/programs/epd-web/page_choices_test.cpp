// The page's lists of choices against the name tables that the API takes: each list offers every
// value of its table and no other, in the table's order, with the value a request gets when it leaves
// it out selected, and the API takes every value the page offers.
#include "fixtures.h"
#include "local_server.h"
#include "scratch_folder.h"
#include "web_client.h"

#include "imageconv/options.h"
#include "web/page_choices.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

namespace fs = std::filesystem;
using epd::test::contentOf;

// One option of a list; selected is true when the option's tag carries the attribute.
struct Offered {
    std::string value;
    bool selected;
};

// Each <select> of the page, by its id, with its <option>s in their order.
std::map<std::string, std::vector<Offered>> listsOf(const std::string &html) {
    // The id has to be the first attribute. [\s\S] also matches line breaks, which "." does not,
    // and the lazy "*?" stops at the first closing tag, so one list does not swallow the next.
    const std::regex select(R"re(<select id="([^"]+)"[^>]*>([\s\S]*?)</select>)re");
    // The tag must hold the value and at most " selected"; an option written with further
    // attributes is not seen.
    const std::regex option(R"re(<option value="([^"]*)"( selected)?>)re");
    std::map<std::string, std::vector<Offered>> lists;
    for (auto found = std::sregex_iterator(html.begin(), html.end(), select); found != std::sregex_iterator();
         ++found) {
        // Indexing creates the entry, so a list without options still appears, as an empty one.
        std::vector<Offered> &offered = lists[(*found)[1]];
        // A named copy, because the regex iterators below point into the string and need it to
        // outlive them.
        const std::string options = (*found)[2];
        for (auto row = std::sregex_iterator(options.begin(), options.end(), option); row != std::sregex_iterator();
             ++row)
            offered.push_back({(*row)[1], (*row)[2].matched});
    }
    return lists;
}

// Keeps the table's order, which the comparison with the page relies on.
template <typename Enum, std::size_t N>
std::vector<std::string> namesIn(const epd::cli::NameTable<Enum, N> &table) {
    std::vector<std::string> names;
    for (const epd::cli::Named<Enum> &row : table) names.emplace_back(row.name);
    return names;
}

using Preview = std::function<httplib::Result(httplib::Client &, const fs::path &folder, const std::string &value)>;

// A preview of the test's picture with one query option set to the value.
Preview pictureWith(const std::string &option) {
    // Captures the option by value, since the returned function outlives the argument. With "fit"
    // and "contain" it posts to /api/picture?preview=1&fit=contain. The value is not escaped, so
    // it must be fit for a URL as it stands, and the folder must already hold scene.png.
    return [option](httplib::Client &api, const fs::path &folder, const std::string &value) {
        return api.Post("/api/picture?preview=1&" + option + "=" + value, contentOf(folder / "scene.png"), "image/png");
    };
}

// A preview of a message with one field set to the value.
Preview messageWith(const std::string &field) {
    // The folder is not needed here. The body is joined by hand, so "color" and "black" give
    // {"text":"Back at six","color":"black"}; a value with a quote or a backslash would break the
    // JSON.
    return [field](httplib::Client &api, const fs::path &, const std::string &value) {
        return api.Post("/api/text?preview=1", R"({"text":"Back at six",")" + field + R"(":")" + value + R"("})",
                        "application/json");
    };
}

struct ListCase {
    const char *name;
    const char *select;              // the <select>'s id
    std::vector<std::string> names;  // its table's, in its order
    const char *byDefault;           // what a request that leaves the value out gets
    Preview preview;
};

// GoogleTest finds this by its name and prints the case's name in place of the struct's bytes.
void PrintTo(const ListCase &c, std::ostream *out) { *out << c.name; }

class PageLists : public epd::test::FolderTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(PageLists, OfferEveryValueOfTheirTableAndTheApiTakesEach) {
    // Written first because the picture previews read it from the folder. The largest colour
    // values are 39 * 6 = 234 and 29 * 8 = 232, so the casts to a byte lose nothing.
    epd::test::writePng(file("scene.png"), 40, 30, {.colorType = 2, .bitDepth = 8}, [](int x, int y) {
        return epd::test::opaque(static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), 200);
    });
    const epd::test::LocalServer server(file("state"));
    httplib::Client api = server.client();
    const std::map<std::string, std::vector<Offered>> lists = listsOf(api.Get("/")->body);
    const auto found = lists.find(GetParam().select);
    // Fatal, since the list is dereferenced just below.
    ASSERT_NE(found, lists.end()) << "the page has no list " << GetParam().select;

    std::vector<std::string> offered;
    std::vector<std::string> selected;
    for (const Offered &option : found->second) {
        offered.push_back(option.value);
        if (option.selected) selected.push_back(option.value);
    }
    EXPECT_EQ(offered, GetParam().names);
    // Comparing with a list of one value also fails when no option, or more than one, is selected.
    EXPECT_EQ(selected, std::vector<std::string>{GetParam().byDefault});
    for (const std::string &value : offered) {
        const httplib::Result result = GetParam().preview(api, folder_.path(), value);
        // A result without a response is false, and reading its status or body would then be
        // invalid, so the test stops here.
        ASSERT_TRUE(result) << value;
        EXPECT_EQ(result->status, 200) << value << ": " << result->body;
        EXPECT_EQ(result->get_header_value("Content-Type"), "image/png") << value;
    }
    EXPECT_FALSE(fs::exists(file("state/screen.raw"))) << "a preview shows nothing";
}

// The names come from the tables, but the defaults are written out, so changing a default means
// changing its row here as well. Both orientation lists share one table and differ in the request
// that tries them.
const std::vector<ListCase> kListCases{
    {"Fit", "photo-fit", namesIn(epd::image::kFits), "contain", pictureWith("fit")},
    {"Anchor", "photo-anchor", namesIn(epd::image::kAnchors), "center", pictureWith("anchor")},
    {"Background", "photo-background", namesIn(epd::image::kBackgrounds), "white", pictureWith("background")},
    {"Dither", "photo-dither", namesIn(epd::image::kDithers), "search", pictureWith("dither")},
    {"Palette", "photo-palette", namesIn(epd::image::kPalettes), "bwr", pictureWith("palette")},
    {"PhotoOrientation", "photo-orientation", namesIn(epd::image::kOrientations), "landscape",
     pictureWith("orientation")},
    {"TextColor", "color", namesIn(epd::image::kTextColors), "black", messageWith("color")},
    {"TextAlign", "align", namesIn(epd::image::kAligns), "left", messageWith("align")},
    {"TextOrientation", "text-orientation", namesIn(epd::image::kOrientations), "landscape",
     messageWith("orientation")},
};

// The first column becomes part of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Page, PageLists, ::testing::ValuesIn(kListCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Each number <input> of the page, by its id: its name and its attributes as written.
std::map<std::string, std::map<std::string, std::string>> numberFieldsOf(const std::string &html) {
    // Takes the attributes on both sides of type="number", so their order around it does not
    // matter, but the id must come first.
    const std::regex input(R"re(<input id="([^"]+)"([^>]*) type="number"([^>]*)>)re");
    const std::regex attribute(R"re(([a-z]+)="([^"]*)")re");
    std::map<std::string, std::map<std::string, std::string>> fields;
    for (auto found = std::sregex_iterator(html.begin(), html.end(), input); found != std::sregex_iterator(); ++found) {
        // Each part that is not empty starts with the space before its first attribute, so joining
        // them does not run two attributes together.
        const std::string attributes = (*found)[2].str() + (*found)[3].str();
        std::map<std::string, std::string> &field = fields[(*found)[1]];
        for (auto row = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
             row != std::sregex_iterator(); ++row)
            field[(*row)[1]] = (*row)[2];
        // The title is left out of the comparison; any other attribute with a quoted value that
        // the expression picks up must match the expected ones.
        field.erase("title");
    }
    return fields;
}

class PageChoices : public epd::test::FolderTest {};

// The photo's number fields hold the API's bounds and defaults, and the API takes their values at
// both ends.
TEST_F(PageChoices, NumberFieldsHoldTheBoundsAndDefaultsThatTheApiTakes) {
    epd::test::writePng(file("scene.png"), 40, 30, {.colorType = 2, .bitDepth = 8}, [](int x, int y) {
        return epd::test::opaque(static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), 200);
    });
    const epd::test::LocalServer server(file("state"));
    httplib::Client api = server.client();
    using Field = std::map<std::string, std::string>;
    // The values are compared as text: "0.20" would not equal "0.2". A number field that the page
    // gains must be added here too, because the whole maps are compared.
    const std::map<std::string, Field> expected{
        {"photo-contrast", {{"name", "contrast"}, {"min", "-100"}, {"max", "100"}, {"step", "1"}, {"value", "0"}}},
        {"photo-brightness", {{"name", "brightness"}, {"min", "-100"}, {"max", "100"}, {"step", "1"}, {"value", "0"}}},
        {"photo-sharpen", {{"name", "sharpen"}, {"min", "0"}, {"max", "300"}, {"step", "1"}, {"value", "40"}}},
        {"photo-gamma", {{"name", "gamma"}, {"min", "0.2"}, {"max", "5"}, {"step", "any"}, {"value", "1"}}},
    };
    const std::map<std::string, Field> fields = numberFieldsOf(api.Get("/")->body);
    EXPECT_EQ(fields, expected);
    // Sends each field's own bounds under its own name, for photo-gamma gamma=0.2 and gamma=5.
    // Both ends are therefore inclusive.
    for (const auto &[id, field] : fields) {
        for (const char *end : {"min", "max"}) {
            const httplib::Result result = pictureWith(field.at("name"))(api, folder_.path(), field.at(end));
            ASSERT_TRUE(result) << id;
            EXPECT_EQ(result->status, 200) << id << " " << end << ": " << result->body;
        }
    }
}

TEST_F(PageChoices, EveryListOfThePageIsOneOfTheTablesAndNoMarkIsLeft) {
    const epd::test::LocalServer server(file("state"));
    const std::string page = server.client().Get("/")->body;
    std::set<std::string> lists;
    for (const auto &[id, options] : listsOf(page)) lists.insert(id);
    std::set<std::string> known;
    for (const ListCase &row : kListCases) known.insert(row.select);
    // Equal sets work both ways: a list on the page without a case above fails, and so does a case
    // whose list is gone from the page.
    EXPECT_EQ(lists, known);
    EXPECT_EQ(page.find("<!--choices"), std::string::npos);
}

// A mark needs a known table name and its closing "-->"; the second text runs into </select>
// without one. Text that holds no mark comes back unchanged.
TEST(PageChoicesFilling, IsRefusedForAMarkThatNamesNoTableOrIsNotClosed) {
    EXPECT_THROW((void)epd::web::withChoices("<select><!--choices colour--></select>"), std::logic_error);
    EXPECT_THROW((void)epd::web::withChoices("<select><!--choices fit</select>"), std::logic_error);
    EXPECT_EQ(epd::web::withChoices("<p>no lists</p>"), "<p>no lists</p>");
}

// Each row ends in a line break, the last one too, and only the default row carries " selected",
// in the form that listsOf looks for.
TEST(PageChoicesFilling, WritesEachRowAsAnOptionWithItsNameAndMeaning) {
    EXPECT_EQ(epd::web::withChoices("<select><!--choices palette--></select>"),
              "<select><option value=\"bwr\" selected>bwr — black, white and red</option>\n"
              "<option value=\"bw\">bw — black and white only</option>\n</select>");
}

// The panel's picture takes the size of the default model's landscape view.
TEST(PageChoicesFilling, GivesTheScreenThePanelsSize) {
    // This mark stands inside the tag and is replaced by the two attributes, leaving the rest of
    // the tag as it was.
    EXPECT_EQ(epd::web::withChoices("<img id=\"screen\" <!--screen size--> hidden>"),
              "<img id=\"screen\" width=\"250\" height=\"122\" hidden>");
}

}  // namespace

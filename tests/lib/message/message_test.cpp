// Messages as people write them, set as epd-show --text and epd-web set them: the lines each must
// give, with every word whole while any size can keep it whole.
#include "message/message.h"

#include "imageconv/imageconv.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using epd::Orientation;

// A word of n letters W.
std::string ws(std::size_t n) { return std::string(n, 'W'); }

struct MessageCase {
    const char *name;
    std::string text;
    Orientation orientation;
    std::vector<std::string> lines;
};

void PrintTo(const MessageCase &row, std::ostream *out) { *out << row.name; }

const MessageCase kMessageCases[] = {
    {"OneLongWord", "Temperature", Orientation::Landscape, {"Temperature"}},
    {"AnotherLongWord", "Recording", Orientation::Landscape, {"Recording"}},
    {"ShortWordUpright", "Hello", Orientation::Portrait, {"Hello"}},
    {"WordsUpright", "Do not disturb", Orientation::Portrait, {"Do not", "disturb"}},
    {"SentenceUpright", "Dinner is ready", Orientation::Portrait, {"Dinner", "is", "ready"}},
    {"Sentence",
     "The meeting moved to room 4.2 at half past three",
     Orientation::Landscape,
     {"The meeting", "moved to room 4.2", "at half past three"}},
    // A hyphen and a slash are places to break, the hyphen and slash staying on the line.
    {"Hyphenated",
     "Well-known state-of-the-art",
     Orientation::Portrait,
     {"Well-", "known", "state-", "of-the-", "art"}},
    {"Slashed", "Bins: paper/plastic/glass", Orientation::Portrait, {"Bins:", "paper/", "plastic/", "glass"}},
    // Too wide for the screen even at the smallest size: broken, each part but the last with a
    // hyphen, at the largest size that breaks it and no other word.
    {"WordWiderThanTheScreen",
     ws(80),
     Orientation::Landscape,
     {ws(14) + "-", ws(14) + "-", ws(14) + "-", ws(14) + "-", ws(14) + "-", ws(10)}},
    {"OnlyTheWordTooWideIsBroken",
     "See " + ws(80) + " later",
     Orientation::Landscape,
     {"See", ws(17) + "-", ws(17) + "-", ws(17) + "-", ws(17) + "-", ws(12) + " later"}},
};

class Message : public testing::TestWithParam<MessageCase> {};

TEST_P(Message, KeepsEveryWordWholeThatItCan) {
    const MessageCase &c = GetParam();
    epd::message::Message message;
    message.text = c.text;
    message.orientation = c.orientation;
    const epd::message::Arranged arranged = epd::message::arrange(message, epd::Font::dejaVu(16));
    std::vector<std::string> lines;
    for (const epd::TextLine &line : arranged.body.layout.lines) lines.push_back(line.text);
    EXPECT_EQ(lines, c.lines) << "at " << arranged.body.font.pixelSize() << " px";
}

INSTANTIATE_TEST_SUITE_P(Messages, Message, testing::ValuesIn(kMessageCases),
                         [](const testing::TestParamInfo<MessageCase> &info) { return std::string(info.param.name); });

struct TypedCase {
    const char *name;
    std::string text;
    std::string typed;
    std::size_t dropped;
};

const TypedCase kTypedCases[] = {
    {"Tab", "a\tb", "a    b", 0},
    {"CarriageReturn", "one\rtwo", "one\ntwo", 0},
    {"WindowsLineEnds", "one\r\ntwo\r\n", "one\ntwo\n", 0},
    {"BareCarriageReturnsAreEachALineEnd", "a\r\rb", "a\n\nb", 0},
    {"ControlCharacters", "a\x01\x1b[0mb\x7f", "a[0mb", 3},
    {"C1ControlButNotLatin1", "x\xc2\x85y\xc2\xa0z\xc3\xa9", "xy\xc2\xa0z\xc3\xa9", 1},
    {"NulInTheMiddle", std::string("a\0b", 3), "ab", 1},
};

void PrintTo(const TypedCase &row, std::ostream *out) { *out << row.name; }

class Typed : public testing::TestWithParam<TypedCase> {};

TEST_P(Typed, TabsAreSpacesCrEndsALineOtherControlsGo) {
    std::size_t dropped = 0;
    EXPECT_EQ(epd::message::typed(GetParam().text, dropped), GetParam().typed);
    EXPECT_EQ(dropped, GetParam().dropped);
}

INSTANTIATE_TEST_SUITE_P(Messages, Typed, testing::ValuesIn(kTypedCases),
                         [](const testing::TestParamInfo<TypedCase> &info) { return std::string(info.param.name); });

// Set glyph by glyph, left to right, such text would read backwards: it is refused, in a title too.
TEST(Message, RightToLeftScriptsAreRefused) {
    struct Case {
        const char *text;
        bool rightToLeft;
    };
    const Case cases[] = {
        {"Hello", false},
        {"\u0531\u0580\u0574", false},                    // Armenian, just below Hebrew
        {"\u0928\u092e\u0938\u094d\u0924\u0947", false},  // Devanagari, just above the Arabic blocks
        {"Shalom \u05e9\u05dc\u05d5\u05dd", true},        // Hebrew among Latin
        {"\u0645\u0631\u062d\u0628\u0627", true},         // Arabic
        {"\ufefb", true},                                 // an Arabic presentation form
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(epd::writtenRightToLeft(c.text), c.rightToLeft);
        epd::message::Message message;
        message.text = c.text;
        if (c.rightToLeft) {
            EXPECT_THROW(epd::message::arrange(message, epd::Font::dejaVu(16)), epd::image::ImageError);
            message.text = "Hello";
            message.title = c.text;
            EXPECT_THROW(epd::message::arrange(message, epd::Font::dejaVu(16)), epd::image::ImageError);
        } else {
            EXPECT_NO_THROW(epd::message::arrange(message, epd::Font::dejaVu(16)));
        }
    }
}

}  // namespace

// The canvas record, the pixel writer and the plane operations.
#include "epd_gui.h"
#include "plane_view.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace epd::test;

Plane filled(uint8_t value) {
    Plane plane;
    plane.fill(value);
    return plane;
}

// The comparison is byte by byte, so a change to any field of the record makes it differ, even a
// field no test names.
bool sameRecord(const GuiImage &a, const GuiImage &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Two Image_Init calls leave the second buffer selected, hence RWimage. The record keeps plane and
// view sizes apart: 122 pixels need (122 + 7) / 8 = 16 bytes a row, while rotation by 270 makes
// the view 250 wide.
TEST(Canvas, ShowGeometryIsAViewOf250By122) {
    showCanvas();
    EXPECT_EQ(Image.buffer, RWimage);
    EXPECT_EQ(Image.width, 250);
    EXPECT_EQ(Image.height, 122);
    EXPECT_EQ(Image.memWidth, 122);
    EXPECT_EQ(Image.memHeight, 250);
    EXPECT_EQ(Image.rowBytes, 16);
    EXPECT_EQ(Image.rows, 250);
    EXPECT_EQ(Image.rotate, 270);
    EXPECT_EQ(Image.mirror, 1);
    EXPECT_EQ(Image.color, 255);
}

TEST(Canvas, ViewOriginIsTheLastPlaneRowsPixel121) {
    showCanvas();
    Gui_SetPixel(0, 0, GUI_BLACK);
    Plane expected = filled(0xFF);
    // Plane pixel (121, 249) is in byte 121 / 8 = 15 of its row, under mask 0x80 >> (121 % 8) =
    // 0x40. Ink is a cleared bit.
    expected[249 * 16 + 15] = 0xFF & ~0x40;
    EXPECT_EQ(copyOf(BWimage), expected);
    EXPECT_EQ(copyOf(RWimage), filled(0xFF));
}

// A coordinate equal to the view size passes the view test and is dropped after rotation.
TEST(Canvas, PixelsOnTheViewEdgesAreDropped) {
    showCanvas();
    // Rotation by 270 with mirroring turns x = 250 into plane row 249 - 250 = -1, and y = 122 into
    // column -1. The last two calls lie beyond the view test itself.
    Gui_SetPixel(250, 0, GUI_BLACK);
    Gui_SetPixel(5, 122, GUI_BLACK);
    Gui_SetPixel(251, 0, GUI_BLACK);
    Gui_SetPixel(0, 123, GUI_RED);
    EXPECT_EQ(copyOf(BWimage), filled(0xFF));
    EXPECT_EQ(copyOf(RWimage), filled(0xFF));
}

TEST(Canvas, BlackAndRedArePaintedIndependently) {
    struct Case {
        uint16_t first, second;
        bool black, red;  // ink left in each plane
    };
    // Black and red each clear a bit in their own plane and leave the other alone, so both inks
    // can stay on one pixel. White removes both, and so does the colour value 256.
    const Case cases[] = {
        {GUI_RED, GUI_WHITE, false, false}, {GUI_BLACK, GUI_RED, true, true},  {GUI_RED, GUI_BLACK, true, true},
        {GUI_BLACK, 256, false, false},     {GUI_WHITE, GUI_RED, false, true}, {GUI_BLACK, GUI_BLACK, true, false},
    };
    for (const Case &c : cases) {
        showCanvas();
        Gui_SetPixel(7, 9, c.first);
        Gui_SetPixel(7, 9, c.second);
        const Pixels pixel{{7, 9}};
        EXPECT_EQ(inkOf(BWimage), c.black ? pixel : Pixels{}) << c.first << " then " << c.second;
        EXPECT_EQ(inkOf(RWimage), c.red ? pixel : Pixels{}) << c.first << " then " << c.second;
    }
}

// Plane pixel reached by view (3, 2) on a 16 x 8 plane, for each rotation and mirroring.
TEST(Canvas, RotationThenMirroringPicksThePlanePixel) {
    struct Case {
        uint16_t rotate;
        uint8_t mirror;
        int X, Y;
    };
    // Worked for the 16 x 8 plane: rotation by 90 gives X = 15 - 2 = 13, Y = 3, and mirror 1 then
    // flips X to 15 - 13 = 2. Rotation by 180 with mirror 3 cancels out and returns to (3, 2).
    const Case cases[] = {
        {0, 0, 3, 2}, {90, 0, 13, 3}, {180, 0, 12, 5}, {270, 0, 2, 4}, {0, 1, 12, 2},
        {0, 2, 3, 5}, {0, 3, 12, 5},  {90, 1, 2, 3},   {180, 3, 3, 2}, {270, 2, 2, 3},
    };
    for (const Case &c : cases) {
        showCanvas();
        Image_Init(BWimage, 16, 8, c.rotate, 255);
        // The mirror is set after Image_Init because initialising puts it back to 1, as showCanvas
        // relies on.
        Gui_SetMirror(c.mirror);
        Gui_SetPixel(3, 2, GUI_BLACK);
        Plane expected = filled(0xFF);
        // Sixteen pixels make 2 bytes a row. For (13, 3) that is byte 1 + 3 * 2 = 7 with mask 0x80
        // >> 5 = 0x04.
        expected[c.X / 8 + c.Y * 2] &= static_cast<uint8_t>(~(0x80 >> (c.X % 8)));
        EXPECT_EQ(copyOf(BWimage), expected) << "rotate " << c.rotate << " mirror " << int{c.mirror};
    }
}

TEST(Canvas, UnsupportedRotateOrMirrorIsIgnored) {
    showCanvas();
    const GuiImage before = Image;
    Gui_SetRotate(45);
    Gui_SetMirror(4);
    EXPECT_TRUE(sameRecord(Image, before));
    // Supported values must still get through after the refused ones, 0 included.
    Gui_SetRotate(90);
    Gui_SetMirror(0);
    EXPECT_EQ(Image.rotate, 90);
    EXPECT_EQ(Image.mirror, 0);
}

TEST(Canvas, ARecordWithAnUnsupportedRotationDrawsNothing) {
    // Image_Init stores the 45 that Gui_SetRotate ignores, so the pixel writer has to reject it.
    // Gui_Clear does not depend on the rotation and supplies the white background.
    Image_Init(BWimage, 122, 250, 45, 255);
    Gui_Clear(0xFF);
    Gui_SetPixel(3, 3, GUI_BLACK);
    EXPECT_EQ(copyOf(BWimage), filled(0xFF));
}

// Only the record itself can hold such a mirror value; an unknown one must not act as none.
TEST(Canvas, ARecordWithAnUnsupportedMirrorDrawsNothing) {
    for (const uint16_t mirror : {4, 255}) {
        showCanvas();
        Image.mirror = mirror;
        Gui_SetPixel(3, 3, GUI_BLACK);
        Gui_SetPixel(4, 3, GUI_RED);
        EXPECT_EQ(copyOf(BWimage), filled(0xFF)) << "mirror " << mirror;
        EXPECT_EQ(copyOf(RWimage), filled(0xFF)) << "mirror " << mirror;
    }
}

TEST(Canvas, ClearFillsBothPlanesOnlyOnceSetUp) {
    showCanvas();
    Gui_Clear(0);
    EXPECT_EQ(copyOf(BWimage), filled(0));
    EXPECT_EQ(copyOf(RWimage), filled(0));
    Gui_Clear(0x1A5);  // only the low byte is written
    EXPECT_EQ(copyOf(BWimage), filled(0xA5));

    // A zeroed record has no buffer, so clearing does nothing. The planes still hold 0xA5 from the
    // call before, which makes a stray fill with 0xFF visible.
    Image = GuiImage{};
    Gui_Clear(0xFF);
    EXPECT_EQ(copyOf(BWimage), filled(0xA5));
    EXPECT_EQ(copyOf(RWimage), filled(0xA5));
}

TEST(Canvas, ClearWindowsPaintsTheHalfOpenWindow) {
    showCanvas();
    // The end coordinates are excluded: x runs from 2 to 4 and y from 3 to 4, six pixels in all.
    // The white window below covers just (3, 3).
    Gui_ClearWindows(2, 3, 5, 5, GUI_RED);
    EXPECT_EQ(inkOf(RWimage), (Pixels{{2, 3}, {3, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}}));
    EXPECT_EQ(inkOf(BWimage), Pixels{});
    Gui_ClearWindows(3, 3, 4, 4, GUI_WHITE);
    EXPECT_EQ(inkOf(RWimage), (Pixels{{2, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}}));
}

TEST(Canvas, DrawBitMapCopiesIntoTheSelectedPlane) {
    showCanvas();
    Plane source;
    for (std::size_t i = 0; i < source.size(); ++i) {
        // The pattern steps by 7 a byte and 112 a 16-byte row (modulo 256), so a copy displaced by
        // a byte or a row would not match.
        source[i] = static_cast<uint8_t>(i * 7);
    }
    Gui_DrawBitMap(source.data());
    EXPECT_EQ(copyOf(RWimage), source);
    EXPECT_EQ(copyOf(BWimage), filled(0xFF));
    // Selecting changes the target of the copy only; the geometry from showCanvas still applies.
    Gui_SelectImage(BWimage);
    Gui_DrawBitMap(source.data());
    EXPECT_EQ(copyOf(BWimage), source);
}

// A geometry whose rows would not fit in a plane is refused whole, so that clearing and copying
// stay inside the 4000 bytes (the sanitizer build checks every access).
TEST(Canvas, GeometryLargerThanAPlaneIsRefused) {
    struct Case {
        uint16_t w, h;
        bool accepted;
    };
    // The limit is bytes per row times rows, at most 4000. A width of 128 gives 16 * 250 = 4000
    // and fits, while 129 needs 17 * 250 = 4250. A width of 0 takes no bytes, so any height
    // passes.
    const Case cases[] = {
        {122, 250, true},  {128, 250, true}, {128, 251, false}, {129, 250, false}, {200, 250, false},
        {65535, 1, false}, {1, 4000, true},  {1, 4001, false},  {0, 65535, true},
    };
    for (const Case &c : cases) {
        showCanvas();
        const GuiImage before = Image;
        // Rotation 0 and BWimage both differ from what showCanvas leaves, so an accepted call
        // changes the record even for 122 x 250, and an unchanged record means refusal.
        Image_Init(BWimage, c.w, c.h, 0, 0);
        EXPECT_EQ(!sameRecord(Image, before), c.accepted) << c.w << " x " << c.h;
    }

    showCanvas();
    // The refused call must not switch the buffer either: the bitmap still lands in RWimage with
    // the old geometry.
    Image_Init(BWimage, 200, 250, 270, 255);
    Plane source = filled(0x5A);
    Gui_DrawBitMap(source.data());
    EXPECT_EQ(copyOf(RWimage), source);
    EXPECT_EQ(copyOf(BWimage), filled(0xFF));
    Gui_Clear(0x33);
    EXPECT_EQ(copyOf(RWimage), filled(0x33));
    EXPECT_EQ(copyOf(BWimage), filled(0x33));

    // Starting from an empty record, a refusal leaves the buffer null, and drawing and clearing
    // then leave the 0x33 bytes in place.
    Image = GuiImage{};
    Image_Init(BWimage, 128, 251, 0, 0);
    EXPECT_EQ(Image.buffer, nullptr);
    Gui_DrawBitMap(source.data());
    Gui_Clear(0);
    EXPECT_EQ(copyOf(BWimage), filled(0x33));
}

}  // namespace

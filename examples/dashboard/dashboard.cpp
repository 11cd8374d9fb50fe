// A small dashboard: a title in a TrueType font, a red badge, an icon drawn from a bitmap, a
// reading, and a note wrapped to its box. One full refresh, then the panel sleeps.
#include <epd2in13/epd2in13.hpp>

#include <array>
#include <cstdint>
#include <exception>
#include <iostream>
#include <span>
#include <string_view>
#include <vector>

namespace {

// A thermometer, 16 x 16: '#' is ink.
constexpr std::array<std::string_view, 16> kThermometer = {
    "......####......", ".....#....#.....", ".....#....#.....", ".....#.##.#.....",
    ".....#.##.#.....", ".....#.##.#.....", ".....#.##.#.....", ".....#.##.#.....",
    ".....#.##.#.....", "....#..##..#....", "...#.######.#...", "...#.######.#...",
    "...#.######.#...", "....#.####.#....", ".....#....#.....", "......####......",
};

// Rows of '#' and '.' packed as a Bitmap wants them: most significant bit first, whole bytes a row.
std::vector<uint8_t> packRows(std::span<const std::string_view> rows, int width) {
    const int stride = (width + 7) / 8;
    std::vector<uint8_t> bits(rows.size() * stride);
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (int x = 0; x < width; ++x)
            if (rows[y][x] == '#') bits[y * stride + x / 8] |= 0x80 >> (x % 8);
    return bits;
}

}  // namespace

int main() {
    // First thing: Ctrl-C or SIGTERM then wait for the refresh in progress to finish.
    epd::StopSignals stop;
    try {
        using epd::Color;
        epd::Canvas canvas;  // landscape, 250 x 122, white

        const epd::Font title = epd::Font::dejaVu(20, "DejaVuSans-Bold.ttf");
        const epd::Font badge = epd::Font::dejaVu(13, "DejaVuSans-Bold.ttf");
        const epd::Font reading = epd::Font::dejaVu(18, "DejaVuSans-Bold.ttf");
        const epd::Font body = epd::Font::dejaVu(13);

        canvas.text(8, 4, "Greenhouse", title, Color::Black);

        // The badge: white text centred on a red rounded rectangle.
        const epd::Rect badgeBox{170, 5, 72, 22};
        canvas.fillRoundRect(badgeBox, 6, Color::Red);
        const epd::TextExtent label = epd::measure("ALERT", badge);
        canvas.text(badgeBox.x + (badgeBox.width - label.advance) / 2,
                    badgeBox.y + (badgeBox.height - badge.lineHeight()) / 2, "ALERT", badge, Color::White);

        canvas.line(8, 32, 241, 32, Color::Black, 2);

        const std::vector<uint8_t> icon = packRows(kThermometer, 16);
        canvas.bitmap(8, 40, {.width = 16, .height = 16, .bits = icon}, Color::Black);
        canvas.text(30, 38, "21.5 °C", reading, Color::Black);
        const std::string_view humidity = "humidity 84 %";
        canvas.text(241 - epd::measure(humidity, body).advance, 42, humidity, body, Color::Black);

        canvas.textBox({8, 64, 234, 54},
                       "Humidity is above 80 % in the north bed. Open the vents before noon "
                       "and check the drip line.",
                       body, Color::Black);

        if (stop.taken()) return stop.exitStatus();
        epd::Panel panel;
        panel.show(canvas);
    } catch (const std::exception &error) {
        std::cerr << "dashboard: " << error.what() << '\n';
        return 1;
    }
    // A signal that came during the refresh: the Panel is gone, the panel asleep.
    return stop.taken() ? stop.exitStatus() : 0;
}

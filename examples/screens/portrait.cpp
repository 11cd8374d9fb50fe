// A shopping list on the panel stood upright: a portrait canvas of 122 x 250, drawn in its own
// coordinates; the panel turns it as it sends it.
#include <epd2in13/epd2in13.hpp>

#include <array>
#include <exception>
#include <iostream>
#include <string_view>

int main() {
    // First thing: Ctrl-C or SIGTERM then wait for the refresh in progress to finish.
    epd::StopSignals stop;
    try {
        using epd::Color;
        epd::Canvas canvas(epd::Orientation::Portrait);  // 122 wide, 250 high
        const epd::Font title = epd::Font::dejaVu(18, "DejaVuSans-Bold.ttf");
        const epd::Font item = epd::Font::dejaVu(14);

        canvas.fillRect({0, 0, canvas.width(), 30}, Color::Red);
        canvas.text(8, 4, "Shopping", title, Color::White);
        constexpr std::array<std::string_view, 6> kItems = {"bread", "apples", "coffee", "eggs", "rice", "soap"};
        int y = 42;
        for (const std::string_view name : kItems) {
            canvas.rect({8, y + 3, 12, 12}, Color::Black, 1);
            canvas.text(28, y, name, item, Color::Black);
            y += 32;
        }

        if (stop.taken()) return stop.exitStatus();
        epd::Panel panel;
        panel.show(canvas);
    } catch (const std::exception &error) {
        std::cerr << "portrait: " << error.what() << '\n';
        return 1;
    }
    // A signal that came during the refresh: the Panel is gone, the panel asleep.
    return stop.taken() ? stop.exitStatus() : 0;
}

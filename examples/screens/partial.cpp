// A counter that changes without the flashing of a full refresh: one full refresh of the frame,
// then a partial refresh of the number's area only, five times, each as soon as the last is done.
#include <epd2in13/epd2in13.hpp>

#include <exception>
#include <iostream>
#include <string>

int main() {
    // First thing: Ctrl-C or SIGTERM then wait for the refresh in progress to finish.
    epd::StopSignals stop;
    try {
        using epd::Color;
        epd::Canvas canvas;  // landscape, 250 x 122, white
        const epd::Font label = epd::Font::dejaVu(16);
        const epd::Font digits = epd::Font::dejaVu(48, "DejaVuSans-Bold.ttf");
        // Only this area changes, and only it is sent again.
        const epd::Rect number{120, 30, 110, 60};

        canvas.rect(canvas.bounds(), Color::Black, 2);
        canvas.text(12, 50, "Visitors", label, Color::Black);
        canvas.fillRect({12, 76, 90, 4}, Color::Red);

        epd::Panel panel;
        for (int count = 0; count <= 5 && !stop.taken(); ++count) {
            canvas.fillRect(number, Color::White);
            // Black: a partial refresh moves only the black and white particles.
            canvas.text(number.x + 8, number.y, std::to_string(count), digits, Color::Black);
            if (count == 0) {
                panel.show(canvas);
            } else {
                panel.showPartial(canvas, number);
            }
        }
    } catch (const std::exception &error) {
        std::cerr << "partial: " << error.what() << '\n';
        return 1;
    }
    // A signal that came during a refresh: the Panel is gone, the panel asleep.
    return stop.taken() ? stop.exitStatus() : 0;
}

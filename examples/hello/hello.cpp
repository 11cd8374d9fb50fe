// Hello, e-paper: a framed greeting in black and red, shown with one full refresh.
#include <epd2in13/epd2in13.hpp>

#include <exception>
#include <iostream>

int main() {
    // First thing: Ctrl-C or SIGTERM then wait for the refresh in progress to finish.
    epd::StopSignals stop;
    try {
        epd::Canvas canvas;  // landscape, 250 x 122, white
        canvas.rect(canvas.bounds(), epd::Color::Black, 2);

        const epd::Font font = epd::Font::dejaVu(36, "DejaVuSans-Bold.ttf");
        canvas.text(16, 12, "Hello,", font, epd::Color::Black);
        canvas.text(16, 62, "e-paper!", font, epd::Color::Red);

        if (stop.taken()) return stop.exitStatus();
        // Starts the link; the destructor puts the panel to sleep and leaves the lines idle.
        epd::Panel panel;
        panel.show(canvas);
    } catch (const std::exception &error) {
        std::cerr << "hello: " << error.what() << '\n';
        return 1;
    }
    // A signal that came during the refresh: the Panel is gone, the panel asleep.
    return stop.taken() ? stop.exitStatus() : 0;
}

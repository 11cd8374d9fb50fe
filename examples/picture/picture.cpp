// A picture on the panel: a PNG or JPEG converted into the panel's three colours, then shown with
// one full refresh.
//   picture FILE [--drawing] [--cover] [--portrait]
// --drawing: a drawing in flat colours (a logo, a screenshot): each pixel its nearest colour,
//            unsharpened, where a photograph is dithered and sharpened a little
// --cover:   the whole screen, the picture cut to fit, rather than the whole picture with margins
// --portrait: the panel stood upright, 122 wide and 250 high
#include <epd2in13/epd2in13.hpp>
#include <epd2in13/image.hpp>

#include <cstddef>
#include <exception>
#include <iostream>
#include <span>
#include <string_view>

int main(int argc, char **argv) {
    // First thing: Ctrl-C or SIGTERM then wait for the refresh in progress to finish.
    epd::StopSignals stop;
    const std::span<char *> arguments(argv, static_cast<std::size_t>(argc));
    if (arguments.size() < 2) {
        std::cerr << "usage: picture FILE [--drawing] [--cover] [--portrait]\n";
        return 2;
    }
    epd::image::Options options;  // the defaults suit photographs
    for (const std::string_view option : arguments.subspan(2)) {
        if (option == "--drawing") {
            options.dither = epd::image::Dither::None;
            options.sharpen = 0;
        } else if (option == "--cover") {
            options.fit = epd::image::Fit::Cover;
        } else if (option == "--portrait") {
            options.orientation = epd::Orientation::Portrait;
        } else {
            std::cerr << "picture: unknown option '" << option << "'\n";
            return 2;
        }
    }
    try {
        // Converted before the panel is woken: a file that cannot be read leaves the panel as it is.
        const epd::Canvas canvas = epd::image::convert(arguments[1], options);
        if (stop.taken()) return stop.exitStatus();
        epd::Panel panel;
        panel.show(canvas);
    } catch (const std::exception &error) {
        std::cerr << "picture: " << error.what() << '\n';
        return 1;
    }
    // A signal that came during the refresh: the Panel is gone, the panel asleep.
    return stop.taken() ? stop.exitStatus() : 0;
}

// A program of one's own on epd2in13::epd2in13 alone that defines, for its own use, names the
// classic interface and the GPIO library use: it must link, and run on the link EPD_LINK names.
// It shows one canvas: a black bar across the top and "Hi" in the built-in 12-pixel font.
#include <epd2in13/epd2in13.hpp>

#include <cstdint>
#include <exception>
#include <iostream>

// The program's own, with its own meanings.
void delay(unsigned int /*milliseconds*/) {}
extern "C" void pinMode(int /*pin*/, int /*mode*/) {}
extern "C" void digitalWrite(int /*pin*/, int /*value*/) {}
uint8_t Image[16];
int INPUT = 7;
int LOW = 7;
bool EPD_Link_Failed = true;
int Font12 = 12;

int main() {
    delay(0);
    pinMode(0, 0);
    digitalWrite(0, 0);
    try {
        epd::Canvas canvas;
        canvas.fillRect({0, 0, 250, 8}, epd::Color::Black);
        canvas.text(4, 20, "Hi", epd::Font::builtin(epd::BuiltinFont::Font12), epd::Color::Black);
        epd::Panel panel;
        panel.show(canvas);
    } catch (const std::exception &error) {
        std::cerr << "own-names: " << error.what() << '\n';
        return 1;
    }
    return Image[0] + INPUT + LOW + Font12 + (EPD_Link_Failed ? 1 : 0) == 27 ? 0 : 2;
}

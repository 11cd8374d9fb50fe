// A message on the panel: a text, and a red title above it, each set at the largest size that fits
// its part of the screen with every word whole, as epd-show --text, epd-web and the Python package
// set them. Lines break between words, or after a hyphen or slash within one; only a word wider than
// the screen even at the smallest size is broken, with a hyphen.
#pragma once

#include "epd2in13/canvas.hpp"
#include "epd2in13/geometry.hpp"
#include "epd2in13/text.hpp"

#include <functional>
#include <optional>
#include <string>

namespace epd::message {

// The smallest size tried, in pixels to the em; a text that does not fit at it is refused.
inline constexpr int kSmallestSize = 8;

struct Message {
    std::string text;
    std::optional<std::string> title;
    Color color = Color::Black;
    Align align = Align::Left;
    Orientation orientation = Orientation::Landscape;
    // The panel it is set for; nullptr, the default model.
    const PanelModel *model = nullptr;
};

// Whether the text holds nothing to show (only white space and control characters, or nothing).
bool blank(std::string_view text);

// Text as people type it, made ready to lay out: a tab becomes kTabSpaces spaces, a carriage
// return or CR LF a line end, and any other control character (C0, DEL, C1) is left out, counted
// in `dropped`.
inline constexpr std::size_t kTabSpaces = 4;
std::string typed(std::string_view text, std::size_t &dropped);

// One part of a message as it is set: the font chosen, the box it is set in on the canvas, and its lines.
struct SetPart {
    Font font;
    Rect box;
    TextLayout layout;
};

struct Arranged {
    std::optional<SetPart> title;
    SetPart body;
};

// The message, its text and title as typed(), laid out in the font's face (its size does not
// matter), without drawing it. epd::image::ImageError naming the part that does not fit even at
// kSmallestSize, or for text in a script written right to left (writtenRightToLeft()), which
// cannot be set yet. `tried` is called before each size is tried, so that a program can cut the
// search short (by throwing) when it is asked to stop; `warning` hears once of control characters
// left out.
Arranged arrange(const Message &message, const Font &font, const std::function<void()> &tried = {},
                 const FontWarning &warning = {});

// The message drawn as arrange() sets it.
Canvas compose(const Message &message, const Font &font, const std::function<void()> &tried = {},
               const FontWarning &warning = {});

}  // namespace epd::message

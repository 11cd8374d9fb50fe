#include "message/message.h"

#include "imageconv/imageconv.h"

namespace epd::message {

namespace {

// Text is set this far inside the screen's edge, and the body this far below a title.
constexpr int kMargin = 3;
constexpr int kTitleGap = 2;
// A title takes at most this share of the height.
constexpr int kTitleShare = 3;

// The largest font that sets the whole text in width x height; nullopt when none from the smallest size up does.
std::optional<Font> largestFitting(const Font &font, std::string_view text, int width, int height,
                                   const TextBoxOptions &options, const std::function<void()> &tried) {
    for (int size = height; size >= kSmallestSize; --size) {
        if (tried) tried();
        const Font sized = font.withSize(size);
        if (layoutText(text, sized, width, height, options).complete) return sized;
    }
    return std::nullopt;
}

}  // namespace

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

Canvas compose(const Message &message, const Font &font, const std::function<void()> &tried) {
    Canvas canvas(message.orientation);
    const TextBoxOptions options{.align = message.align, .ellipsis = false};
    Rect box{kMargin, kMargin, canvas.width() - 2 * kMargin, canvas.height() - 2 * kMargin};
    const auto tooLong = [](std::string_view what) {
        return image::ImageError(std::string(what) + " does not fit the screen, even at " +
                                 std::to_string(kSmallestSize) + " pixels");
    };
    if (message.title) {
        const std::optional<Font> title =
            largestFitting(font, *message.title, box.width, box.height / kTitleShare, options, tried);
        if (!title) throw tooLong("the title");
        const TextLayout layout = canvas.textBox(box, *message.title, *title, Color::Red, options);
        const int used = layout.lines.back().y + title->lineHeight() + kTitleGap;
        box = {box.x, box.y + used, box.width, box.height - used};
    }
    const std::optional<Font> body = largestFitting(font, message.text, box.width, box.height, options, tried);
    if (!body) throw tooLong("the text");
    canvas.textBox(box, message.text, *body, message.color, options);
    return canvas;
}

}  // namespace epd::message

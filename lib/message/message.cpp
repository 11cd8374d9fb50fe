#include "message/message.h"

#include "imageconv/imageconv.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace epd::message {

namespace {

const PanelModel &modelOf(const Message &message) { return message.model != nullptr ? *message.model : defaultModel(); }

// Text is set this far inside the screen's edge, and the body this far below a title.
constexpr int kMargin = 3;
constexpr int kTitleGap = 2;
// A title takes at most this share of the height.
constexpr int kTitleShare = 3;

// The text set at one size, and whether that size keeps whole every word that any size can.
struct Trial {
    bool fits;
    TextLayout layout;
};

Trial setAt(const Font &font, std::string_view text, const Rect &box, const TextBoxOptions &options,
            int unavoidableBreaks) {
    TextLayout layout = layoutText(text, font, box.width, box.height, options);
    const bool fits = layout.complete && layout.brokenWords <= unavoidableBreaks;
    return {fits, std::move(layout)};
}

// The largest font that sets the whole text in the box with every line broken between words (or
// after a hyphen or slash); a word wider than the box even at the smallest size is broken, with a
// hyphen, at the largest size that breaks no more words than the smallest does. nullopt when not
// even the smallest size sets the whole text. The sizes are searched by halves and measured by
// the glyphs' advances: nothing is drawn.
std::optional<SetPart> largestFitting(const Font &font, std::string_view text, const Rect &box,
                                      const TextBoxOptions &options, const std::function<void()> &tried) {
    if (tried) tried();
    const Font smallestFont = font.withSize(kSmallestSize);
    Trial smallest = setAt(smallestFont, text, box, options, INT_MAX);
    if (!smallest.layout.complete) return std::nullopt;
    const int unavoidable = smallest.layout.brokenWords;
    SetPart best{smallestFont, box, std::move(smallest.layout)};
    int good = kSmallestSize;
    int bad = std::max(box.height, kSmallestSize) + 1;
    while (bad - good > 1) {
        if (tried) tried();
        const int size = good + (bad - good) / 2;
        Font sized = font.withSize(size);
        Trial trial = setAt(sized, text, box, options, unavoidable);
        if (!trial.fits) {
            bad = size;
            continue;
        }
        good = size;
        best = {std::move(sized), box, std::move(trial.layout)};
    }
    return best;
}

void draw(Canvas &canvas, const SetPart &part, Color color) {
    for (const TextLine &line : part.layout.lines) {
        canvas.text(part.box.x + line.x, part.box.y + line.y, line.text, part.font, color);
    }
}

}  // namespace

std::string typed(std::string_view text, std::size_t &dropped) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        const auto next = pos + 1 < text.size() ? static_cast<unsigned char>(text[pos + 1]) : 0;
        if (byte == '\t') {
            out.append(kTabSpaces, ' ');
        } else if (byte == '\r' || byte == '\n') {
            out += '\n';
            if (byte == '\r' && next == '\n') ++pos;
        } else if (byte < 0x20 || byte == 0x7F) {
            ++dropped;
        } else if (byte == 0xC2 && next >= 0x80 && next < 0xA0) {
            // A C1 control: two bytes in UTF-8.
            ++pos;
            ++dropped;
        } else {
            out += text[pos];
        }
    }
    return out;
}

bool blank(std::string_view text) {
    std::size_t dropped = 0;
    return typed(text, dropped).find_first_not_of(" \n") == std::string::npos;
}

Arranged arrange(const Message &typedMessage, const Font &font, const std::function<void()> &tried,
                 const FontWarning &warning) {
    Message message = typedMessage;
    std::size_t dropped = 0;
    message.text = typed(message.text, dropped);
    if (message.title) message.title = typed(*message.title, dropped);
    for (const std::string *part : {&message.text, message.title ? &*message.title : nullptr}) {
        if (part != nullptr && writtenRightToLeft(*part)) {
            throw image::ImageError("the text is in a script written right to left (Hebrew, Arabic and others like "
                                    "them), which cannot be set yet: its letters would stand in the wrong order");
        }
    }
    if (dropped != 0 && warning) {
        warning(std::to_string(dropped) + (dropped == 1 ? " control character" : " control characters") +
                " left out of the text");
    }
    const Canvas canvas(modelOf(message), message.orientation);
    const TextBoxOptions options{.align = message.align, .ellipsis = false, .wordBreak = WordBreak::Hyphen};
    Rect box{kMargin, kMargin, canvas.width() - 2 * kMargin, canvas.height() - 2 * kMargin};
    const auto tooLong = [](std::string_view what) {
        return image::ImageError(std::string(what) + " does not fit the screen, even at " +
                                 std::to_string(kSmallestSize) + " pixels");
    };
    std::optional<SetPart> title;
    if (message.title) {
        title =
            largestFitting(font, *message.title, {box.x, box.y, box.width, box.height / kTitleShare}, options, tried);
        if (!title) throw tooLong("the title");
        const std::vector<TextLine> &lines = title->layout.lines;
        const int used = lines.empty() ? 0 : lines.back().y + title->font.lineHeight() + kTitleGap;
        box = {box.x, box.y + used, box.width, box.height - used};
    }
    std::optional<SetPart> body = largestFitting(font, message.text, box, options, tried);
    if (!body) throw tooLong("the text");
    return {std::move(title), std::move(*body)};
}

Canvas compose(const Message &message, const Font &font, const std::function<void()> &tried,
               const FontWarning &warning) {
    const Arranged arranged = arrange(message, font, tried, warning);
    Canvas canvas(modelOf(message), message.orientation);
    if (arranged.title) draw(canvas, *arranged.title, Color::Red);
    draw(canvas, arranged.body, message.color);
    return canvas;
}

}  // namespace epd::message

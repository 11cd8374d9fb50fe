// epd-show: a picture (PNG, JPEG or raw planes), a message, a screen document or a white screen on the panel, with
// one refresh, then the panel in deep sleep. Exits 0 only when the panel took the picture; SIGINT
// or SIGTERM let the refresh in progress finish and the panel sleep, then end it with 130 or 143.
#include "cli/options.h"
#include "cli/usages.h"
#include "imageconv/imageconv.h"
#include "imageconv/options.h"
#include "message/message.h"
#include "screen/screen.h"

#include "epd2in13/epd2in13.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace {

namespace cli = epd::cli;
using cli::UsageError;

// --text - reads the text from standard input, up to this many bytes.
constexpr std::string_view kStandardInput = "-";
// 65536 bytes. The bound is inclusive: a text of exactly that size is read, one byte more is
// refused. The help for --text states the same 64 KiB in words.
constexpr std::size_t kMostInputText = std::size_t{64} * 1024;

// A stream's bytes, refused past `most` (what it is, what it holds and the option name it in the message).
std::string readBounded(std::FILE *stream, std::size_t most, const std::string &what, std::string_view kind,
                        std::string_view option) {
    std::string text;
    std::array<char, 4096> buffer{};
    // fread returns 0 at the end of the stream and on an error alike, so the loop ends for both
    // and ferror tells them apart afterwards.
    while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), stream)) {
        text.append(buffer.data(), got);
        // Checked after each block, so an endless stream is given up early: the text never grows
        // more than one 4096-byte buffer past the bound.
        if (text.size() > most) {
            throw std::runtime_error(what + " holds more than " + std::to_string(most) + " bytes of " +
                                     std::string(kind) + ", the most " + std::string(option) + " reads");
        }
    }
    if (std::ferror(stream) != 0) throw std::runtime_error("cannot read the " + std::string(kind) + " from " + what);
    return text;
}

// Does for standard input the blank check that parse makes for a text on the command line. It
// throws a runtime_error, not a UsageError, because the arguments themselves were right.
std::string inputText() {
    std::string text = readBounded(stdin, kMostInputText, "standard input", "text", "--text -");
    if (epd::message::blank(text)) throw std::runtime_error("standard input holds no text to show");
    return text;
}

// What parse gathers and show acts on. Unless help is set, a Command that parse returns has either
// clear or exactly one of picture, raw, screen and text, and canvasOf relies on that.
struct Command {
    std::optional<std::filesystem::path> picture;
    std::optional<std::filesystem::path> raw;
    std::optional<std::filesystem::path> screen;
    std::optional<std::filesystem::path> values;
    std::optional<std::string> text;
    std::optional<std::string> title;
    std::optional<std::filesystem::path> font;
    epd::Color color = epd::Color::Black;
    epd::Align align = epd::Align::Left;
    epd::image::Options options;
    // Gathers the view options; parse copies the orientation it comes to into options.
    epd::image::ViewChoice view;
    epd::Refresh refresh = epd::Refresh::Full;
    const epd::PanelModel *model = &epd::defaultModel();
    bool clear = false;
    bool help = false;
    // The first conversion option given that changes a picture, not the view.
    std::optional<std::string> pictureOption;
    // Whether any option but --help was given.
    bool anyOption = false;
};

// The loop records options in whatever order they come, and the checks on how they combine wait
// until it has ended, since a later argument can still supply the source. Values that are wrong by
// themselves, such as a blank --title, are refused inside the loop.
Command parse(std::span<const std::string_view> arguments) {
    Command command;
    cli::Arguments args(arguments);
    while (!args.done()) {
        const std::string_view option = args.next();
        if (args.isHelp()) {
            command.help = true;
            continue;
        }
        if (args.isOperand()) {
            // Set here because this branch continues before the general assignment below, and
            // --clear has to refuse a FILE too.
            command.anyOption = true;
            epd::image::takePicture(option, command.picture);
            continue;
        }
        if (option == "--clear") {
            args.noValue();
            command.clear = true;
            continue;
        }
        // The panel's model goes with every form, --clear's too.
        if (option == "--model") {
            // Kept in two places that must agree: convert reads the model from options, while the
            // other sources and the panel itself take command.model.
            command.model = &cli::model(option, args.value());
            command.options.model = command.model;
            continue;
        }
        // Reached by all options except --help, --clear and --model, so "--clear --fast" and
        // "--fast --clear" are both refused, while "--clear --model NAME" passes.
        command.anyOption = true;
        if (option == "--fast") {
            args.noValue();
            command.refresh = epd::Refresh::Fast;
        } else if (option == "--raw") {
            command.raw = args.value();
        } else if (option == "--screen") {
            command.screen = args.value();
        } else if (option == "--values") {
            command.values = args.value();
        } else if (option == "--text") {
            command.text = args.value();
            // A lone - passes because standard input has not been read yet; inputText checks what
            // it holds later.
            if (*command.text != kStandardInput && epd::message::blank(*command.text)) {
                throw UsageError("--text needs some text to show");
            }
        } else if (option == "--title") {
            command.title = args.value();
            if (epd::message::blank(*command.title)) throw UsageError("--title needs some text to show");
        } else if (option == "--font") {
            command.font = args.value();
        } else if (option == "--color") {
            command.color = cli::choose(option, args.value(), epd::image::kTextColors);
        } else if (option == "--align") {
            command.align = cli::choose(option, args.value(), epd::image::kAligns);
        } else if (command.view.take(option, args)) {
            // Worked out again after each view option. These are taken ahead of the conversion
            // options so that they do not count as a pictureOption, which --text would refuse.
            command.options.orientation = command.view.orientation();
        } else if (epd::image::takeConversionOption(option, args, command.options, command.view)) {
            // Only remembered, not refused, since the FILE it belongs to may still follow. The
            // first one is kept for the error message.
            if (!command.pictureOption) command.pictureOption = option;
        } else {
            args.refuse();
        }
    }
    if (command.help) return command;
    if (command.clear) {
        if (command.anyOption) throw UsageError("--clear takes no other option or file");
        return command;
    }
    // A FILE together with --text gives 2 and no source at all gives 0; both are refused.
    const int sources =
        (command.picture ? 1 : 0) + (command.raw ? 1 : 0) + (command.screen ? 1 : 0) + (command.text ? 1 : 0);
    if (sources != 1) throw UsageError("give one of FILE, --raw FILE, --screen FILE, --text TEXT or --clear");
    if (!command.text && (command.title || command.font)) throw UsageError("--title and --font go with --text");
    if (command.values && !command.screen) throw UsageError("--values goes with --screen");
    // This tests the resulting orientation, not whether a view option was given, so options that
    // come to Landscape pass.
    if (command.screen && command.options.orientation != epd::Orientation::Landscape) {
        throw UsageError("--screen takes its view from the document's \"orientation\"");
    }
    // Exactly one source is set by now, so without a picture, a text or a screen it can only be
    // --raw, which is why the last choice needs no test.
    if (!command.picture && command.pictureOption) {
        throw UsageError(*command.pictureOption + " converts a picture FILE; it does not go with " +
                         (command.text     ? "--text"
                          : command.screen ? "--screen"
                                           : "--raw"));
    }
    return command;
}

// Also handed to Font::named and compose as their callback for warnings, which puts those on
// standard error under the program's name.
void warn(const std::string &message) { std::cerr << "epd-show: " << message << "\n"; }

epd::Font fontOf(const Command &command, int size) {
    return command.font ? epd::Font::named(*command.font, size, warn) : epd::Font::dejaVu(size);
}

// A stop signal taken while a message is composed: the program ends before the panel is woken.
struct StoppedInSetUp : std::exception {};

// Composes the canvas for --text: opens the font, gets the text, reports characters the font
// lacks, then lets compose lay it out.
epd::Canvas message(const Command &command, epd::StopSignals &stop) {
    // After the font is opened and before each size tried, so that a stop need not wait for a slow font.
    const auto checkpoint = [&stop] {
        // An exception takes the stop out through compose's own calls up to show, which ends
        // without reporting an error.
        if (stop.taken()) throw StoppedInSetUp();
    };
    // Opened before standard input is read, so a font that cannot be used fails without waiting
    // for the text.
    const epd::Font font = fontOf(command, epd::message::kSmallestSize);
    checkpoint();
    const std::string text = *command.text == kStandardInput ? inputText() : *command.text;
    std::size_t dropped = 0;
    // Title and text are joined by a newline so that one note covers both. Missing glyphs only
    // cause the note; the message is still composed.
    const std::u32string missing =
        epd::missingGlyphs(epd::message::typed(command.title.value_or("") + "\n" + text, dropped), font);
    if (!missing.empty()) std::cerr << "epd-show: " << cli::missingGlyphsNote(missing) << "\n";
    const epd::message::Message message{.text = text,
                                        .title = command.title,
                                        .color = command.color,
                                        .align = command.align,
                                        .orientation = command.options.orientation,
                                        .model = command.model};
    return epd::message::compose(message, font, checkpoint, warn);
}

// A file's bytes ("-" standard input), at most `most` of them.
std::string fileText(const std::filesystem::path &file, std::size_t most, std::string_view option) {
    if (file == kStandardInput) return readBounded(stdin, most, "standard input", "JSON", option);
    // The unique_ptr closes the file on each way out, including when readBounded throws because
    // the file is too long. For a null pointer the deleter is not run.
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> opened(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!opened) throw std::runtime_error(cli::cannotRead(file, std::strerror(errno)));
    return readBounded(opened.get(), most, "'" + file.string() + "'", "JSON", option);
}

// The document names its pictures and fonts from its own folder.
epd::Canvas screen(const Command &command) {
    namespace screen = epd::screen;
    const std::filesystem::path &file = *command.screen;
    const bool input = file == kStandardInput;
    const std::string document = fileText(file, screen::kMaxDocumentBytes, "--screen");
    // Puts the source in front of the document's error: a file menu.json gives "'menu.json': ..."
    // and standard input gives "the screen: ..." or "the values: ...".
    const auto named = [](const std::filesystem::path &from, std::string_view what,
                          const screen::DocumentError &error) {
        return std::runtime_error((from == kStandardInput ? std::string(what) : "'" + from.string() + "'") + ": " +
                                  error.what());
    };
    // Stays empty without --values, and is passed to render all the same.
    screen::Values values;
    if (command.values) {
        // Has its own try block so that an error in the values names the values file and not the
        // screen document.
        try {
            screen::setValues(fileText(*command.values, screen::kMaxValuesBytes, "--values"), values);
        } catch (const screen::DocumentError &error) {
            throw named(*command.values, "the values", error);
        }
    }
    // For "dir/menu.json" the folder is "dir", for a bare "menu.json" it is an empty path. A
    // document from standard input has no folder, so the working directory stands in.
    const screen::Sources sources{.files = true,
                                  .folder = input ? std::filesystem::current_path() : file.parent_path()};
    try {
        return screen::Screen::parse(document, sources, *command.model).render(values);
    } catch (const screen::DocumentError &error) {
        throw named(file, "the screen", error);
    }
}

// The last line dereferences picture without a test: parse has made sure that it is set when none
// of the other forms is.
epd::Canvas canvasOf(const Command &command, epd::StopSignals &stop) {
    // A white screen, with the full refresh that --clear keeps to.
    if (command.clear) return epd::Canvas(*command.model);
    if (command.raw) return epd::image::readRaw(*command.raw, epd::Orientation::Landscape, *command.model);
    if (command.text) return message(command, stop);
    if (command.screen) return screen(command);
    return epd::image::convert(*command.picture, command.options);
}

// The canvas is finished before the Panel is made, so a bad file, font or document is reported
// without touching the panel.
void show(const Command &command, epd::StopSignals &stop) {
    // An optional, because the canvas is made inside the try block and used after it.
    std::optional<epd::Canvas> canvas;
    try {
        canvas = canvasOf(command, stop);
    } catch (const StoppedInSetUp &) {
        // A plain return, not a failure: main sees the stop itself and picks the exit status.
        return;
    }
    // Stopped before the panel was woken: it is left as it is.
    if (stop.taken()) return;
    // The Panel is constructed inside the try block too, so a PanelError from setting it up gets
    // the same explanation as one from the refresh.
    try {
        epd::Panel panel({.model = command.model});
        panel.show(*canvas, command.refresh);
        panel.sleep();
    } catch (const epd::PanelError &error) {
        throw std::runtime_error(std::string("the panel did not take the picture: ") + error.what());
    }
}

}  // namespace

// Made before anything else, so that signals are watched during parsing and composing as well, and
// it outlives the callback that holds it by reference.
int main(int argc, char **argv) {
    epd::StopSignals stop;
    cli::ignoreBrokenPipes();
    const int status = cli::runProgram(epd::usage::show(), argc, argv, parse,
                                       [&stop](const Command &command) { show(command, stop); });
    // A stop overrides the program's own status, even when the picture was shown: SIGINT gives 128
    // + 2 = 130 and SIGTERM 128 + 15 = 143.
    return stop.taken() || stop.last() != 0 ? stop.exitStatus() : status;
}

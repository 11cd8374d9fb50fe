// epd-img: a PNG or JPEG made into a three-colour picture for the panel, written as raw planes,
// as C++ source in the stored pictures' layout, or as a preview of the emulated panel.
#include "cli/options.h"
#include "cli/usages.h"
#include "imageconv/imageconv.h"
#include "imageconv/options.h"

#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>

namespace {

namespace cli = epd::cli;
using epd::image::Options;

// What parse gathers and main's callback reads. An empty optional means the option was not given.
// Unless help is set, a Command that parse returns has an input and at least one of raw, cpp and
// preview, so main dereferences input without a test.
struct Command {
    std::optional<std::filesystem::path> input;
    Options options;
    epd::image::ViewChoice view;
    std::optional<std::filesystem::path> raw;
    std::optional<std::filesystem::path> cpp;
    std::optional<std::filesystem::path> preview;
    std::string name = "picture";
    int scale = 1;
    bool help = false;
};

// The name becomes the front of NAME_black and NAME_red, so a keyword such as int passes and gives
// int_black. "my_pic2" passes, while "2pics" fails on its first character and "my-pic" on the
// dash. The casts are needed because isdigit and isalnum are undefined for negative char values.
bool isIdentifier(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())) != 0) return false;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') return false;
    }
    return true;
}

Command parse(std::span<const std::string_view> arguments) {
    Command command;
    cli::Arguments args(arguments);
    while (!args.done()) {
        const std::string_view option = args.next();
        if (args.isOperand()) {
            epd::image::takePicture(option, command.input);
        } else if (args.isHelp()) {
            command.help = true;
        } else if (option == "--raw") {
            // A repeated output option overwrites the earlier path, so the last one given counts.
            command.raw = args.value();
        } else if (option == "--cpp") {
            command.cpp = args.value();
        } else if (option == "--preview") {
            command.preview = args.value();
        } else if (option == "--name") {
            command.name = args.value();
            if (!isIdentifier(command.name)) cli::invalid(option, command.name, "a C++ identifier");
        } else if (option == "--preview-scale") {
            command.scale = cli::number(option, args.value(), 1, epd::usage::kMostPreviewScale);
        } else if (option == "--model") {
            // Only the address is kept, so the model that cli::model returns has to outlive the
            // Command.
            command.options.model = &cli::model(option, args.value());
        } else if (!epd::image::takeConversionOption(option, args, command.options, command.view)) {
            args.refuse();
        }
    }
    // Help returns before the completeness checks, so --help works without a picture or an output.
    if (command.help) return command;
    if (!command.input) throw cli::UsageError("no picture given");
    if (!command.raw && !command.cpp && !command.preview)
        throw cli::UsageError("nothing to write: give --raw, --cpp or --preview");
    return command;
}

// The settings a C++ file was made with, for its first line.
std::string describe(const Command &command) {
    std::string text = "Made by epd-img from " + command.input->filename().string() + " (" +
                       epd::image::commandLineOf(command.options) + ").";
    // A file name may hold a newline, which would push the rest of this text off the C++ file's
    // first line. Each control character therefore becomes a space, and the length stays the same.
    for (char &c : text) {
        if (std::iscntrl(static_cast<unsigned char>(c)) != 0) c = ' ';
    }
    return text;
}

}  // namespace

int main(int argc, char **argv) {
    cli::ignoreBrokenPipes();
    return cli::runProgram(epd::usage::img(), argc, argv, parse, [](const Command &command) {
        // Every output is checked against the picture and the others before the conversion.
        epd::image::Outputs outputs(*command.input);
        if (command.raw) outputs.raw(*command.raw);
        if (command.cpp) outputs.cpp(*command.cpp, command.name, describe(command));
        if (command.preview) outputs.preview(*command.preview, command.scale);
        // The picture is converted once and all the outputs are written from that one result, so
        // they agree with each other.
        outputs.write(epd::image::convert(*command.input, command.options));
    });
}

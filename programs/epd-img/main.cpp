// epd-img: a PNG or JPEG made into a three-colour picture for the panel, written as raw planes,
// as C++ source in the stored pictures' layout, or as a preview of the emulated panel.
#include "cli/options.h"
#include "imageconv/imageconv.h"
#include "imageconv/options.h"

#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>

namespace {

namespace cli = epd::cli;
using epd::image::Options;

constexpr int kMostScale = 16;

std::string usage() {
    return "usage: epd-img IN [options] [--raw FILE] [--cpp FILE [--name NAME]] [--preview FILE [--preview-scale N]]\n"
           "Makes a PNG or JPEG into a picture for the 2.13-inch black, white and red panel.\n"
           "Outputs (at least one):\n"
           "  --raw FILE                 the 8000 bytes of a canvas: black plane, then red plane\n"
           "  --cpp FILE                 C++ source with NAME_black[4000] and NAME_red[4000] in the\n"
           "                             stored pictures' layout (PictureLayout::Stored)\n"
           "  --name NAME                the arrays' name prefix, a C++ identifier (default: picture)\n"
           "  --preview FILE             a PNG of the picture as the emulated panel shows it\n"
           "  --preview-scale N          each panel pixel N x N in the preview, 1..16 (default: 1)\n"
           "IN may be - (standard input), a FIFO or a device. An output of - is standard output; a device\n"
           "or FIFO is written in place; a file is replaced once every output is written, keeping its\n"
           "permissions (through a symbolic link, the file it names). An output that is IN or another\n"
           "output, or a file with other hard links, is refused before anything is written.\n"
           "Conversion:\n" +
           epd::image::conversionHelp() + "Other:\n" + cli::optionLine("--help", "show this text") +
           cli::optionLine("--version", "print the version");
}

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
        if (args.isHelp()) {
            command.help = true;
        } else if (option == "--raw") {
            command.raw = args.value();
        } else if (option == "--cpp") {
            command.cpp = args.value();
        } else if (option == "--preview") {
            command.preview = args.value();
        } else if (option == "--name") {
            command.name = args.value();
            if (!isIdentifier(command.name)) cli::invalid(option, command.name, "a C++ identifier");
        } else if (option == "--preview-scale") {
            command.scale = cli::number(option, args.value(), 1, kMostScale);
        } else if (!epd::image::takeConversionOption(option, args, command.options, command.view)) {
            epd::image::takePicture(option, command.input);
        }
    }
    if (command.help) return command;
    if (!command.input) throw cli::UsageError("no picture given");
    if (!command.raw && !command.cpp && !command.preview)
        throw cli::UsageError("nothing to write: give --raw, --cpp or --preview");
    return command;
}

// The number in as few digits as read back the same.
std::string shortest(double value) {
    std::array<char, 32> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() ? std::string(digits.data(), end) : std::to_string(value);
}

// The settings a C++ file was made with, for its first line.
std::string describe(const Command &command) {
    using namespace epd::image;
    const Options &o = command.options;
    std::string text = "Made by epd-img from " + command.input->filename().string() + " (--fit " +
                       std::string(cli::nameOf(o.fit, kFits)) + " --background " +
                       std::string(cli::nameOf(o.background, kBackgrounds)) + " --dither " +
                       std::string(cli::nameOf(o.dither, kDithers)) + " --palette " +
                       std::string(cli::nameOf(o.palette, kPalettes)) + " --contrast " + std::to_string(o.contrast) +
                       " --brightness " + std::to_string(o.brightness) + " --anchor " +
                       std::string(cli::nameOf(o.anchor, kAnchors)) + " --sharpen " + std::to_string(o.sharpen) +
                       " --gamma " + shortest(o.gamma) +
                       (o.orientation == epd::Orientation::Landscape
                            ? ""
                            : " --rotate " + std::string(cli::nameOf(o.orientation, kRotations))) +
                       ").";
    for (char &c : text) {
        if (std::iscntrl(static_cast<unsigned char>(c)) != 0) c = ' ';
    }
    return text;
}

}  // namespace

int main(int argc, char **argv) {
    cli::ignoreBrokenPipes();
    return cli::runProgram("epd-img", argc, argv, usage(), parse, [](const Command &command) {
        // Every output is checked against the picture and the others before the conversion.
        epd::image::Outputs outputs(*command.input);
        if (command.raw) outputs.raw(*command.raw);
        if (command.cpp) outputs.cpp(*command.cpp, command.name, describe(command));
        if (command.preview) outputs.preview(*command.preview, command.scale);
        outputs.write(epd::image::convert(*command.input, command.options));
    });
}

/*
 * Builds the help for epd-show as one value: a usage form for each kind of source, then the
 * options in sections. Names of colours, alignments and rotations come from tables in image, and
 * the raw size from the default panel model, so those parts follow the code. The conversion
 * options are the same list that epd-img shows. Which options go together is written out by hand,
 * and has to match the checks the program's parser makes once it has read all its arguments.
 */
#include "cli/usages.h"
#include "imageconv/options.h"

#include "epd2in13/model.hpp"

#include <string>

namespace epd::usage {

// Some words here repeat values in the program and change with them: the 64 KiB for --text is
// kMostInputText, and the defaults Color::Black and Align::Left are the initial values of its
// Command. Passing those two through nameOf at least keeps their spelling the same as in the list
// of choices.
cli::ProgramDoc show() {
    using image::kAligns;
    using image::kTextColors;
    // Made from the table that parse hands to cli::choose, so a colour added there is accepted and
    // listed at once.
    const std::string color = "[--color " + cli::choices(kTextColors) + "]";
    // Works like the colour list, from kAligns. Both strings are built ahead because they go into
    // the middle of the --text form.
    const std::string align = "[--align " + cli::choices(kAligns) + "]";
    // The --text form holds a newline before its --align part, which splits that one long form
    // over two lines; the other forms are separate entries in the list. The heading of the
    // conversion section tells users what parse enforces: with --text, only the options that set
    // the view are taken.
    return {.name = "epd-show",
            .summary = "a picture, a message or a screen document on the panel",
            .forms = {"FILE [conversion options] [--fast] [--model NAME]", "--raw FILE [--fast] [--model NAME]",
                      "--screen FILE [--values FILE] [--fast] [--model NAME]", "--clear [--model NAME]",
                      "--text TEXT [--title TITLE] [--font FILE] " + color + "\n" + align + " [--rotate " +
                          cli::choices(image::kRotations) + "] [--flip] [--fast] [--model NAME]"},
            .description =
                "Shows a picture, a message or a screen document on the panel with a full refresh, then puts\n"
                "the panel to sleep.\n",
            .sections = {{.options = {{.flag = "FILE",
                                       .help = "a PNG or JPEG, converted as epd-img converts it; after --, FILE\n"
                                               "may start with - (-- -x.png)"},
                                      {.flag = "--raw",
                                       .metavar = "FILE",
                                       .help = "a canvas's planes, as epd-img --raw writes them (" +
                                               std::to_string(defaultModel().rawBytes()) +
                                               " bytes for\nthe default model)"},
                                      {.flag = "--screen",
                                       .metavar = "FILE",
                                       .help = "a screen document (JSON, docs/screens.md); - reads it from\n"
                                               "standard input"},
                                      {.flag = "--values",
                                       .metavar = "FILE",
                                       .help = "the values it shows, as a JSON object by name (without it\n"
                                               "they show their fallbacks)"},
                                      {.flag = "--clear", .help = "a white screen"},
                                      {.flag = "--text",
                                       .metavar = "TEXT",
                                       .help = "UTF-8 text, wrapped at words, at the largest size that fits;\n"
                                               "- reads it from standard input (at most 64 KiB)"},
                                      {.flag = "--title", .metavar = "TITLE", .help = "a red heading above the text"},
                                      {.flag = "--font",
                                       .metavar = "FILE",
                                       .byDefault = "DejaVu Sans",
                                       .help = "a TrueType or OpenType font, by its path or by its name in\n"
                                               "the font folders"},
                                      {.flag = "--color",
                                       .choices = cli::choicesOf(kTextColors),
                                       .byDefault = std::string(cli::nameOf(Color::Black, kTextColors)),
                                       .help = "the text's colour"},
                                      {.flag = "--align",
                                       .choices = cli::choicesOf(kAligns),
                                       .byDefault = std::string(cli::nameOf(Align::Left, kAligns)),
                                       .help = "where the lines stand"},
                                      {.flag = "--fast", .help = "the fast refresh instead of the full one"},
                                      cli::modelOption()}},
                         {.heading = "Other", .options = {cli::helpOption(), cli::versionOption()}},
                         {.heading = "Conversion (of FILE; --text takes the view's options alone)",
                          .options = image::conversionOptions()}},
            .takesFiles = true};
}

}  // namespace epd::usage

/*
 * Builds the help for epd-img as one value, in sections for the outputs, the panel, the common
 * options and the conversion. Sizes are worked out from the default panel model when the function
 * runs, and the shared option entries come from cli and image helpers, so those parts follow the
 * code they describe. The rest is plain text that has to be kept in step with the program's parser
 * by hand.
 */
#include "cli/usages.h"
#include "imageconv/options.h"

#include "epd2in13/model.hpp"

#include <string>

namespace epd::usage {

// The defaults shown for --name and --preview-scale, "picture" and "1", are literals that repeat
// the initial values in the program's Command, so a change to one needs the other. The upper limit
// of the scale is different: the parser and this text both read kMostPreviewScale.
cli::ProgramDoc img() {
    const PanelModel &model = defaultModel();
    // The size of one plane, used as the length of both arrays in the --cpp help. The --raw help
    // uses rawBytes instead, since that file holds the black and the red plane together.
    const std::string plane = std::to_string(model.planeBytes());
    // Designated initializers have to follow the order in which the struct declares its fields, so
    // an entry added here goes in its declared place.
    return {.name = "epd-img",
            .summary = "a PNG or JPEG made into a picture for the panel",
            .forms = {"IN [options] [--raw FILE] [--cpp FILE [--name NAME]] [--preview FILE [--preview-scale N]]"},
            .description = "Makes a PNG or JPEG into a picture for a panel, by default the " +
                           std::string(model.description) + " one.\n",
            .sections = {{.heading = "Outputs (at least one)",
                          .options = {{.flag = "--raw",
                                       .metavar = "FILE",
                                       .help = "a canvas's planes: black, then red (" +
                                               std::to_string(model.rawBytes()) + " bytes for the default model)"},
                                      {.flag = "--cpp",
                                       .metavar = "FILE",
                                       .help = "C++ source with NAME_black[" + plane + "] and NAME_red[" + plane +
                                               "] (the default model's) in the\n"
                                               "stored pictures' layout (PictureLayout::Stored)"},
                                      {.flag = "--name",
                                       .metavar = "NAME",
                                       .byDefault = "picture",
                                       .help = "the arrays' name prefix, a C++ identifier"},
                                      {.flag = "--preview",
                                       .metavar = "FILE",
                                       .help = "a PNG of the picture as the emulated panel shows it"},
                                      {.flag = "--preview-scale",
                                       .metavar = "N",
                                       .least = "1",
                                       .most = std::to_string(kMostPreviewScale),
                                       .byDefault = "1",
                                       .help = "each panel pixel N x N in the preview"}},
                          .text = "IN may be - (standard input), a FIFO or a device; after --, IN may start with - "
                                  "(-- -x.png).\n"
                                  "An output of - is standard output; a device or FIFO is written in place; a file "
                                  "is replaced\n"
                                  "once every output is written, keeping its permissions (through a symbolic link, "
                                  "the file it\n"
                                  "names). An output that is IN or another output, or a file with other hard links, "
                                  "is refused\n"
                                  "before anything is written.\n"},
                         {.heading = "Panel", .options = {cli::modelOption()}},
                         {.heading = "Other", .options = {cli::helpOption(), cli::versionOption()}},
                         {.heading = "Conversion", .options = image::conversionOptions()}},
            .takesFiles = true};
}

}  // namespace epd::usage

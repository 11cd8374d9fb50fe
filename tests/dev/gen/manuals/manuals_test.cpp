// The manual page and the bash completion of a small program, worked out by hand: every kind of
// line the programs' usages hold (an operand, a file, a folder, a number, a choice, a flag, forms
// of two lines, headings and paragraphs, text that troff would take as its own).
#include "manuals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace cli = epd::cli;

const cli::ProgramDoc kSketch{
    .name = "sketch",
    .summary = "lines drawn from a file",
    .forms = {"IN [--out DIR] [--pen black|red]", "--list\n[--wide]"},
    .description = "Draws the lines of IN.\n'Quoted' and .dotted lines\n\nA second paragraph, C:\\path.\n",
    .sections = {{.options = {{.flag = "IN", .help = "the lines, - for standard input"},
                              {.flag = "--out", .metavar = "DIR", .help = "where they go"},
                              {.flag = "--log", .metavar = "FILE", .help = "what was drawn"},
                              {.flag = "--width",
                               .metavar = "N",
                               .least = "1",
                               .most = "9",
                               .byDefault = "2",
                               .help = "the pen's width"},
                              {.flag = "--pen",
                               .choices = {{"black", "ink"}, {"red", "red ink"}},
                               .byDefault = "red",
                               .help = "the colour"}}},
                 {.heading = "Other",
                  .options = {{.flag = "--wide", .help = "the whole width\nof the panel"}, cli::helpOption()},
                  .text = "Ends at the first blank line.\n"}},
    .takesFiles = true};

TEST(Manuals, TheManualPageIsTheUsageInTroff) {
    EXPECT_EQ(epd::manuals::manualPage(kSketch, "1.2.3", {"other", "third"}),
              ".\\\" Made by dev/gen/manuals from sketch's usage declaration: do not edit.\n"
              ".TH SKETCH 1 \"\" \"epd2in13 1.2.3\" \"User Commands\"\n"
              ".SH NAME\n"
              "sketch \\- lines drawn from a file\n"
              ".SH SYNOPSIS\n"
              ".B sketch\n"
              "IN [\\-\\-out DIR] [\\-\\-pen black|red]\n"
              ".br\n"
              ".B sketch\n"
              "\\-\\-list\n"
              "[\\-\\-wide]\n"
              ".SH DESCRIPTION\n"
              "Draws the lines of IN.\n"
              "\\&'Quoted' and .dotted lines\n"
              ".PP\n"
              "A second paragraph, C:\\epath.\n"
              ".SH OPTIONS\n"
              ".TP\n"
              "\\fIIN\\fR\n"
              "the lines, \\- for standard input\n"
              ".TP\n"
              "\\fB\\-\\-out\\fR \\fIDIR\\fR\n"
              "where they go\n"
              ".TP\n"
              "\\fB\\-\\-log\\fR \\fIFILE\\fR\n"
              "what was drawn\n"
              ".TP\n"
              "\\fB\\-\\-width\\fR \\fIN\\fR\n"
              "the pen's width, 1..9 (default: 2)\n"
              ".TP\n"
              "\\fB\\-\\-pen\\fR \\fIblack\\fR|\\fIred\\fR\n"
              "the colour:\n"
              ".RS\n"
              ".PD 0\n"
              ".TP\n"
              ".B black\n"
              "ink\n"
              ".TP\n"
              ".B red\n"
              "red ink (default)\n"
              ".PD\n"
              ".RE\n"
              ".SS Other\n"
              ".TP\n"
              "\\fB\\-\\-wide\\fR\n"
              "the whole width\n"
              "of the panel\n"
              ".TP\n"
              "\\fB\\-\\-help\\fR\n"
              "show this text\n"
              ".PP\n"
              "Ends at the first blank line.\n"
              ".SH SEE ALSO\n"
              ".BR other (1),\n"
              ".BR third (1)\n");
}

TEST(Manuals, TheCompletionOffersTheOptionsTheirNamesAndFiles) {
    EXPECT_EQ(epd::manuals::completion(kSketch),
              "# bash completion for sketch\n"
              "# Made by dev/gen/manuals from sketch's usage declaration: do not edit.\n"
              "_sketch() {\n"
              "    local cur prev words cword split\n"
              "    _init_completion -s || return\n"
              "\n"
              "    case $prev in\n"
              "    --log)\n"
              "        _filedir\n"
              "        return\n"
              "        ;;\n"
              "    --out)\n"
              "        _filedir -d\n"
              "        return\n"
              "        ;;\n"
              "    --pen)\n"
              "        COMPREPLY=($(compgen -W 'black red' -- \"$cur\"))\n"
              "        return\n"
              "        ;;\n"
              "    --width)\n"
              "        return\n"
              "        ;;\n"
              "    esac\n"
              "    $split && return\n"
              "\n"
              "    if [[ $cur == -* ]]; then\n"
              "        COMPREPLY=($(compgen -W '--out --log --width --pen --wide --help' -- \"$cur\"))\n"
              "        return\n"
              "    fi\n"
              "    _filedir\n"
              "} &&\n"
              "    complete -F _sketch sketch\n");
}

// A program that takes no files offers its options for every word.
TEST(Manuals, WithoutFilesTheCompletionOffersOptionsAlone) {
    const cli::ProgramDoc quiet{.name = "quiet-one",
                                .summary = "nothing",
                                .forms = {""},
                                .sections = {{.options = {cli::helpOption(), cli::versionOption()}}}};
    EXPECT_EQ(epd::manuals::completion(quiet),
              "# bash completion for quiet-one\n"
              "# Made by dev/gen/manuals from quiet-one's usage declaration: do not edit.\n"
              "_quiet_one() {\n"
              "    local cur prev words cword split\n"
              "    _init_completion -s || return\n"
              "    $split && return\n"
              "\n"
              "    COMPREPLY=($(compgen -W '--help --version' -- \"$cur\"))\n"
              "} &&\n"
              "    complete -F _quiet_one quiet-one\n");
    EXPECT_EQ(epd::manuals::manualPage(quiet, "1", {}), ".\\\" Made by dev/gen/manuals from quiet-one's usage "
                                                        "declaration: do not edit.\n"
                                                        ".TH QUIET\\-ONE 1 \"\" \"epd2in13 1\" \"User Commands\"\n"
                                                        ".SH NAME\n"
                                                        "quiet\\-one \\- nothing\n"
                                                        ".SH SYNOPSIS\n"
                                                        ".B quiet\\-one\n"
                                                        ".SH OPTIONS\n"
                                                        ".TP\n"
                                                        "\\fB\\-\\-help\\fR\n"
                                                        "show this text\n"
                                                        ".TP\n"
                                                        "\\fB\\-\\-version\\fR\n"
                                                        "print the version\n");
}

}  // namespace

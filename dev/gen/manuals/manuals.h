// A program's manual page (troff, man(7) macros, section 1) and bash completion, made from the
// usage it declares (cli::ProgramDoc), so that neither can drift from its --help.
#pragma once

#include "cli/options.h"

#include <string>
#include <string_view>
#include <vector>

namespace epd::manuals {

// The page, with the project's version in its heading and the other programs under SEE ALSO.
std::string manualPage(const cli::ProgramDoc &program, std::string_view version,
                       const std::vector<std::string> &seeAlso);

// A bash-completion script: the options, each choice option's names, file names after an option
// whose value is a FILE (folders after a DIR) and, where the program takes files, for its operands.
std::string completion(const cli::ProgramDoc &program);

}  // namespace epd::manuals

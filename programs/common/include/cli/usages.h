// Each program's usage, defined beside the program: what its --help prints and what its manual page
// and shell completion are made of.
#pragma once

#include "cli/options.h"

namespace epd::usage {

cli::ProgramDoc demo();
cli::ProgramDoc sim();
cli::ProgramDoc img();
// The most epd-img's --preview-scale takes.
inline constexpr int kMostPreviewScale = 16;
cli::ProgramDoc show();
cli::ProgramDoc clock();
cli::ProgramDoc doctor();
cli::ProgramDoc web();

}  // namespace epd::usage

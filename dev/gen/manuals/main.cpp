// manuals: writes each named program's manual page and bash completion, made from the usage the
// program declares, as OUT_DIR/man1/PROGRAM.1 and OUT_DIR/completions/PROGRAM.
//
// usage: manuals OUT_DIR PROGRAM...
#include "cli/usages.h"
#include "manuals.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Usage = epd::cli::ProgramDoc (*)();

// Each program is paired with the function that returns its declaration; a name missing here is
// refused by main, so a new program needs its entry.
constexpr std::pair<std::string_view, Usage> kPrograms[] = {
    {"epd-demo", epd::usage::demo}, {"epd-sim", epd::usage::sim},     {"epd-img", epd::usage::img},
    {"epd-show", epd::usage::show}, {"epd-clock", epd::usage::clock}, {"epd-doctor", epd::usage::doctor},
    {"epd-web", epd::usage::web},
};

// The error code of create_directories is not looked at, because a folder that could not be made
// shows up as a failed open. The stream is closed before it is tested, so that an error in
// flushing the last buffered bytes counts too.
bool write(const std::filesystem::path &file, const std::string &text) {
    std::error_code code;
    std::filesystem::create_directories(file.parent_path(), code);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (out) return true;
    std::cerr << "manuals: cannot write " << file << ": " << std::strerror(errno) << "\n";
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::cerr << "usage: manuals OUT_DIR PROGRAM...\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::vector<std::string> names(argv + 2, argv + argc);
    for (const std::string &name : names) {
        Usage usage = nullptr;
        for (const auto &[known, declared] : kPrograms) {
            if (known == name) usage = declared;
        }
        // Names are looked up one at a time, so the files of the names before an unknown one have
        // already been written.
        if (usage == nullptr) {
            std::cerr << "manuals: no program " << name << "\n";
            return 2;
        }
        const epd::cli::ProgramDoc program = usage();
        // SEE ALSO lists the other names on this command line, not the whole table, so all
        // programs that should refer to each other belong in one call.
        std::vector<std::string> others;
        for (const std::string &other : names) {
            if (other != name) others.push_back(other);
        }
        // A failed page skips the completion and ends the run.
        if (!write(out / "man1" / (name + ".1"), epd::manuals::manualPage(program, epd::cli::version(), others)) ||
            !write(out / "completions" / name, epd::manuals::completion(program)))
            return 1;
    }
    return 0;
}

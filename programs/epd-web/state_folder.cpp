/*
 * Makes sure the state folder belongs to the program before anything is kept in it, with a marker
 * file as the proof. A missing folder is made and marked, an empty one is marked, a marked one is
 * accepted as it is, and anything else ends in an exception.
 */
#include "web/state_folder.h"

#include "cli/options.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace epd::web {

namespace fs = std::filesystem;

namespace {

std::runtime_error refusal(const fs::path &folder, const std::string &why) {
    return std::runtime_error("--state " + cli::quoted(folder) + " " + why);
}

void mark(const fs::path &folder) {
    std::ofstream out(folder / kStateMarker);
    out << "epd-web keeps its state here: the screen, its history, the sign-in sessions and the token.\n";
    if (!out.flush()) throw refusal(folder, "cannot be marked as epd-web's: cannot write " + std::string(kStateMarker));
}

}  // namespace

void claimStateFolder(const fs::path &folder) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    // Tested before the error code, which a missing path may set too.
    if (status.type() == fs::file_type::not_found) {
        if (folder.has_parent_path()) fs::create_directories(folder.parent_path());
        // The folder is open to its owner alone from the moment it exists; mkdir also fails if
        // something else took the name since the check.
        if (::mkdir(folder.c_str(), S_IRWXU) != 0)
            throw refusal(folder, "cannot be made: " + std::generic_category().message(errno));
        mark(folder);
        return;
    }
    if (error) throw refusal(folder, "cannot be read: " + error.message());
    if (status.type() != fs::file_type::directory) throw refusal(folder, "is not a folder");
    if (fs::is_regular_file(folder / kStateMarker)) return;
    if (!fs::is_empty(folder))
        throw refusal(folder, "holds files that are not epd-web's (it has no " + std::string(kStateMarker) +
                                  "): give a new or an empty folder, which epd-web then keeps as its own");
    mark(folder);
}

}  // namespace epd::web

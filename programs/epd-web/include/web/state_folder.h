// The state folder is the server's own: one it made, or an empty one it was given, marked as its own
// by a file it writes there. Anything else is refused, so that nothing of anyone else's is changed.
#pragma once

#include <filesystem>

namespace epd::web {

// The marker's name in the folder.
inline constexpr const char *kStateMarker = ".epd-web-state";

// Makes the folder (mode 0700) and its marker when the folder does not exist, marks an empty
// folder as its own (its mode left as it is), and takes a folder with the marker as it is;
// std::runtime_error naming the folder when it is something else, with nothing changed.
void claimStateFolder(const std::filesystem::path &folder);

}  // namespace epd::web

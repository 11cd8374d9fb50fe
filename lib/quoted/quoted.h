// A file name (or any text from outside) as messages show it: in single quotes, with control
// characters, DEL and bytes that are not UTF-8 escaped as C writes them ('a\nb', '\x1b[2J'), so
// that a name can neither break a message's line nor command the terminal.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace epd {

std::string quoted(std::string_view text);
std::string quoted(const std::filesystem::path &file);
inline std::string quoted(const std::string &text) { return quoted(std::string_view(text)); }
inline std::string quoted(const char *text) { return quoted(std::string_view(text)); }

}  // namespace epd

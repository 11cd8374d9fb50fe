// The page's files, built into the program from programs/epd-web/page.
#pragma once

#include <span>
#include <string_view>

namespace epd::web {

struct PageFile {
    std::string_view path;  // as requested: "/" for index.html
    std::string_view type;  // its Content-Type
    std::string_view body;
};

std::span<const PageFile> pageFiles();

}  // namespace epd::web

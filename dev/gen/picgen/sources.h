// The committed C++ sources of the stored pictures, as text.
#pragma once

#include "artwork.h"

#include <string>
#include <string_view>

namespace picgen {

struct Sources {
    std::string fullScreen;  // classic/demo/pictures_full_screen.cpp: gImage_0 to gImage_3
    std::string clock;       // classic/demo/pictures_clock.cpp: gImage_basemap0/1, Num, gImage_numdot
};

// fontName is the font file's name and rasterizer what rendered it, both recorded in the header
// line of each source.
Sources writeSources(const Artwork &art, std::string_view fontName, std::string_view rasterizer);

}  // namespace picgen

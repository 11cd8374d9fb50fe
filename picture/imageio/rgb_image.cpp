/*
 * Builds a filled image, its pixel count multiplied in size_t, beyond int's range.
 */
#include "imageio/rgb_image.h"

namespace epd::imageio {

RgbImage::RgbImage(int width, int height, Rgb fill)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

}  // namespace epd::imageio

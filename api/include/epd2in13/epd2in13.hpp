// The whole C++ API: canvas, text and panel.
#pragma once

#include "epd2in13/canvas.hpp"
#include "epd2in13/geometry.hpp"
#include "epd2in13/panel.hpp"
#include "epd2in13/text.hpp"

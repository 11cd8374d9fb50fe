// The whole C++ API: panel models, canvas, text, panel and stopping on signals.
#pragma once

#include "epd2in13/canvas.hpp"
#include "epd2in13/geometry.hpp"
#include "epd2in13/model.hpp"
#include "epd2in13/panel.hpp"
#include "epd2in13/stop.hpp"
#include "epd2in13/text.hpp"

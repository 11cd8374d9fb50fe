// The one place where libpng's errors are caught. libpng leaves a failed call by longjmp, so
// every call that can fail runs inside pngGuard; the jump lands there and crosses only frames
// without C++ objects to destroy.
#pragma once

#include <png.h>

#include <string>

namespace epd::imageio::detail {

// Makes a read or write struct whose errors are kept as text in *message and end in pngGuard.
png_structp createReadStruct(std::string *message);
png_structp createWriteStruct(std::string *message);

// Runs call(context): false when libpng failed inside it, its message then in the struct's text.
// Whatever call runs must hold no object with a destructor: a failure skips the rest of it.
bool pngGuard(png_structp png, void (*call)(void *context), void *context);

// pngGuard over a lambda, which captures by reference and does only libpng's calls.
template <typename Step>
bool guarded(png_structp png, const Step &step) {
    return pngGuard(
        png, [](void *context) { (*static_cast<const Step *>(context))(); }, const_cast<Step *>(&step));
}

}  // namespace epd::imageio::detail

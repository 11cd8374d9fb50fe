/*
 * Turns a libpng error into a false return: the structs made here carry both handlers and the
 * string for the text, and pngGuard sets the point that onError jumps back to.
 */
#include "png_guard.h"

#include <csetjmp>

namespace epd::imageio::detail {
namespace {

void onError(png_structp png, png_const_charp message) {
    *static_cast<std::string *>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}
// Warnings (a damaged text chunk, say) leave the picture whole.
void onWarning(png_structp, png_const_charp) {}

}  // namespace

png_structp createReadStruct(std::string *message) {
    return png_create_read_struct(PNG_LIBPNG_VER_STRING, message, onError, onWarning);
}

png_structp createWriteStruct(std::string *message) {
    return png_create_write_struct(PNG_LIBPNG_VER_STRING, message, onError, onWarning);
}

bool pngGuard(png_structp png, void (*call)(void *context), void *context) {
    // Set anew for each call, because the jump point is invalid once this function returns.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    call(context);
    return true;
}

}  // namespace epd::imageio::detail

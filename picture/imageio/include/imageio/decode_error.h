// Why a PNG or JPEG could not be read.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace epd::imageio {

enum class DecodeFailure : uint8_t {
    Truncated,    // the file ends before the picture does
    Unreadable,   // reading the file failed
    Corrupt,      // the bytes are not a picture the library can decode
    OutOfMemory,  // the library's state could not be made
};

// what() is the decoding library's own message.
class DecodeError : public std::runtime_error {
public:
    DecodeError(DecodeFailure failure, const std::string &message) : std::runtime_error(message), failure_(failure) {}
    DecodeFailure failure() const { return failure_; }

private:
    DecodeFailure failure_;
};

}  // namespace epd::imageio

// JPEG files decoded a row at a time, at full size or at 1/2, 1/4 or 1/8 of it.
#pragma once

#include "imageio/decode_error.h"
#include "imageio/file.h"

#include <cstdint>
#include <memory>
#include <span>

namespace epd::imageio {

// How the picture is stored: grey and colour (YCbCr or RGB) decode to grey or RGB rows; the
// four-channel ones are told apart so that a reader can refuse them by name.
enum class JpegColor : uint8_t { Grey, Color, Cmyk, Ycck };

struct JpegSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// How the rows come once decoding starts.
struct JpegRows {
    JpegSize size;
    int channels = 3;  // 1 grey, 3 RGB, a byte a sample
};

// Every libjpeg failure is a DecodeError, and so is every warning of lost or made-up picture
// data (a file cut short, corrupt data): a picture is taken whole or not. Stray bytes between
// segments, which many cameras write and which cost nothing of the picture, are let pass.
class JpegReader {
public:
    // Reads the file's header and keeps its APP1 markers.
    explicit JpegReader(File file);
    ~JpegReader();
    JpegReader(JpegReader &&) noexcept;
    JpegReader &operator=(JpegReader &&) noexcept;

    JpegSize size() const;
    JpegColor color() const;
    // The body of the first EXIF APP1 marker after its "Exif\0\0" (a TIFF header and IFD0),
    // empty when there is none.
    std::span<const uint8_t> exif() const;
    // Decodes at 1/denominator of the size (1, 2, 4 or 8); the size the rows then have.
    JpegSize scale(unsigned denominator);
    JpegRows start();
    void readRow(std::span<uint8_t> row);
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace epd::imageio

// The conversion's parts that the programs use besides the public epd::image (epd2in13/image.hpp):
// the stored pictures' planes, the emulated panel's picture of a canvas, and the outputs of one
// picture written all or none.
#pragma once

#include "epd2in13/image.hpp"
#include "picture.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace epd::image {

// A PNG or JPEG file's bytes in memory (named `name` in messages), converted as a file is, but
// fitted into `area` of the view (which must lie within it) rather than the whole view; the rest
// of the canvas is the background. A picture that claims more than mostPixels is refused unread.
Canvas convertInto(std::span<const uint8_t> encoded, const std::filesystem::path &name, const Rect &area,
                   const Options &options = {}, unsigned long long mostPixels = kMaxPixels);

// The canvas's planes as the show's stored pictures hold them (PictureLayout::Stored).
struct StoredPlanes {
    std::vector<uint8_t> black;
    std::vector<uint8_t> red;
};
StoredPlanes storedPlanes(const Canvas &canvas);

// What the emulated panel shows after the canvas went to it with a full refresh.
emulated::Picture pictureOf(const Canvas &canvas);

// The files made from one picture, written all or none. Each is an imageio::OutputFile: a regular
// file (or one a symbolic link names) is written under a temporary name beside it and renamed over
// it, keeping its permissions, once every output has been written; a regular file with other hard
// links is refused; a device, FIFO or socket is written in place, after the others' temporaries;
// "-" is standard output. An output that is the picture read (the same file, through any name) or
// another output is refused when it is added, before anything is written.
class Outputs {
public:
    // Outputs made from the picture file `input` ("-": standard input); empty for none.
    explicit Outputs(const std::filesystem::path &input = {});
    ~Outputs();
    Outputs(const Outputs &) = delete;
    Outputs &operator=(const Outputs &) = delete;

    // Canvas::raw(): the black plane, then the red plane.
    Outputs &raw(const std::filesystem::path &file);
    // C++ source defining `const uint8_t NAME_black[4000]` and `NAME_red[4000]` (stored layout),
    // the comment (one line) at its top.
    Outputs &cpp(const std::filesystem::path &file, std::string_view name, std::string_view comment);
    // The emulator's picture of the canvas, each pixel scale x scale.
    Outputs &preview(const std::filesystem::path &file, int scale = 1);

    // ImageError naming the file that could not be written; the others are then left as they were.
    void write(const Canvas &canvas) const;

private:
    enum class Kind : uint8_t { Raw, Cpp, Preview };
    struct Output {
        std::filesystem::path file;
        Kind kind;
        std::string name;     // of the C++ arrays
        std::string comment;  // atop the C++ source
        int scale = 1;
    };
    // What a name leads to: an existing file by device and inode, a missing one by its folder's
    // and its own name.
    struct Identity {
        uint64_t device = 0;
        uint64_t inode = 0;
        std::string name;
        bool operator==(const Identity &) const = default;
    };
    static std::optional<Identity> identityOf(const std::filesystem::path &file, int standardStream);
    void add(Output output);
    std::vector<Output> outputs_;
    std::vector<Identity> taken_;  // the outputs' files, after the input's when inputTaken_
    bool inputTaken_ = false;
};

// C++ source in the stored pictures' layout, as Outputs writes it; ImageError when it cannot.
void writeCpp(const std::filesystem::path &file, const Canvas &canvas, std::string_view name, std::string_view comment);

}  // namespace epd::image

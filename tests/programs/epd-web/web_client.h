// Talking to an epd-web server on the loopback address: whole requests through cpp-httplib's client,
// and raw bytes through a socket for the requests no client would send.
#pragma once

#include "picture.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace epd::test {

inline constexpr const char *kLoopback = "127.0.0.1";

// What came back on a connection: the raw response, and whether the server closed it.
struct Exchange {
    std::string response;
    bool closed = false;
    std::size_t sent = 0;  // the bytes sent before the server answered or closed
};

// Sends the bytes, a pause between each `chunk` of them (until the server answers or closes), then reads until the
// server closes the connection or `wait` passes with nothing more.
Exchange exchange(int port, std::string_view bytes, std::size_t chunk = 0,
                  std::chrono::milliseconds pause = std::chrono::milliseconds(0),
                  std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

// A file's bytes.
std::string contentOf(const std::filesystem::path &file);

// The emulated panel's picture in a PNG file; a failure of the test, and an empty picture, when the
// file holds none.
emulated::Picture pictureIn(const std::filesystem::path &file);

// The status of a raw response ("HTTP/1.1 413 ..." gives 413); 0 when there is none.
int statusOf(const std::string &response);

}  // namespace epd::test

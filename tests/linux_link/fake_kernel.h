// A stand-in for the kernel interfaces the linux link provider calls: the /dev listing, the GPIO
// character devices with their line requests (uAPI v2), and spidev. While alive it answers every
// call of the provider and records what reached the lines and the SPI bus.
#pragma once

#include "linux_link.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace epd::test {

class FakeKernel {
public:
    struct Chip {
        std::string device;                        // name in /dev, e.g. "gpiochip0"
        std::vector<std::string> lineNames;        // by offset
        std::map<uint32_t, std::string> heldBy;    // lines some other consumer holds, with its label
        std::map<uint32_t, int> requestError;      // errno of a refused request, reported nowhere else
        int openError = 0;                         // errno of opening the chip, 0 if it opens
    };

    // A granted line request, with the configuration it has now.
    struct Request {
        std::string chip;  // "/dev/gpiochipN"
        uint32_t offset;
        std::string name;
        std::string consumer;
        uint64_t flags;
        bool released = false;
        int level = 0;  // as an output: set by its configuration, then by every write
    };

    // What reached the wires: a line level set or read, or one SPI transfer.
    struct WireEvent {
        enum class Kind { Write, Read, Transfer } kind;
        std::string line;             // Write, Read
        int level = 0;                // Write, Read
        std::vector<uint8_t> bytes;   // Transfer: the bytes sent
        uint32_t speed = 0;           // Transfer: speed asked for
        uint8_t bits = 0;             // Transfer: word size asked for
    };

    struct SpiState {
        bool open = false;
        uint8_t mode = 0xFF;
        uint8_t bits = 0;
        uint32_t speed = 0;
    };

    // Installs itself as the provider's kernel; the destructor restores the real one.
    FakeKernel();
    ~FakeKernel();
    FakeKernel(const FakeKernel &) = delete;
    FakeKernel &operator=(const FakeKernel &) = delete;

    // The machine, set before the provider is used.
    std::vector<Chip> chips;
    std::vector<std::string> otherDevices{"null", "zero", "gpiomem", "spidev0.1"};
    bool spiPresent = true;
    int spiOpenError = 0;

    // What the provider did.
    const std::vector<Request> &requests() const { return requests_; }
    const std::vector<WireEvent> &wire() const { return wire_; }
    const SpiState &spi() const { return spi_; }
    // Calls on descriptors the kernel never handed out or has closed, and requests it does not know.
    int strayCalls() const { return strayCalls_; }
    // Descriptors handed out and not closed.
    std::size_t openDescriptors() const { return handles_.size(); }

private:
    struct Handle {
        enum class Kind { Chip, Line, Spi } kind;
        std::size_t index;  // into chips or requests_
    };

    static FakeKernel *active_;
    static const linux_link::Kernel kTable;

    int open(const char *path);
    int close(int fd);
    int ioctl(int fd, unsigned long request, void *arg);
    int chipIoctl(const Chip &chip, unsigned long request, void *arg);
    int lineIoctl(Request &line, unsigned long request, void *arg);
    int spiIoctl(unsigned long request, void *arg);
    DIR *opendir(const char *path);
    dirent *readdir(DIR *dir);
    int fail(int error);
    int stray(int error);
    int handOut(Handle handle);

    std::vector<Request> requests_;
    std::vector<WireEvent> wire_;
    SpiState spi_;
    int strayCalls_ = 0;
    std::map<int, Handle> handles_;
    int nextFd_ = 100;
    int dirToken_ = 0;
    std::vector<std::string> listing_;
    std::size_t listed_ = 0;
    dirent entry_{};
};

// Line names of a chip with the 28 header lines named "GPIO0" to "GPIO27" at their BCM offsets,
// followed by `extra` lines named as given.
std::vector<std::string> headerLineNames(const std::vector<std::string> &extra = {});

}  // namespace epd::test

// The wiringPi link: the wiringPi library, loaded with dlopen when the link first starts, so that
// none of the library's global names meets a name of the program's (the classic interface defines
// the same names). EPD_WIRINGPI_LIBRARY names the library file; without it the loader looks for
// libwiringPi.so where it looks for any library. The library stays loaded to the end of the run.
#include "wiringpi_link.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace epd::wiringpi {
namespace {

constexpr const char *kLibraryVariable = "EPD_WIRINGPI_LIBRARY";
constexpr const char *kLibraryName = "libwiringPi.so";

// The library's calls that the link makes, in its C signatures.
struct Calls {
    int (*setup)(void);
    void (*pinMode)(int, int);
    void (*pullUpDnControl)(int, int);
    void (*digitalWrite)(int, int);
    int (*digitalRead)(int);
    int (*spiSetup)(int, int);
    int (*spiDataRW)(int, unsigned char *, int);
};

template <typename Function>
bool find(void *library, const char *name, Function &function) {
    void *address = dlsym(library, name);
    // POSIX gives a function's address as a data pointer; this is the documented way back.
    function = reinterpret_cast<Function>(address);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    return address != nullptr;
}

class WiringPiLink final : public Link {
public:
    std::string_view name() const override { return "wiringpi"; }
    int setUp() override {
        if (!load()) return -1;
        // wiringPi ends the process itself when its set-up fails, unless WIRINGPI_CODES is set;
        // then it returns -1 and the caller can say so. Set only where the user has not set it.
        setenv("WIRINGPI_CODES", "1", 0);
        errno = 0;
        const int result = calls_.setup();
        if (result < 0) error_ = withErrno("the wiringPi library could not start", errno);
        return result;
    }
    void setMode(int pin, PinMode mode) override {
        if (loaded()) calls_.pinMode(pin, static_cast<int>(mode));
    }
    void setPull(int pin, Pull pull) override {
        if (loaded()) calls_.pullUpDnControl(pin, static_cast<int>(pull));
    }
    int setUpSpi(int channel, int speed) override {
        if (!load()) return -1;
        errno = 0;
        const int result = calls_.spiSetup(channel, speed);
        if (result < 0) error_ = withErrno("the wiringPi library could not open SPI", errno);
        return result;
    }
    void write(int pin, int level) override {
        if (loaded()) calls_.digitalWrite(pin, level);
    }
    // Without the library the busy line reads low, as an idle panel's, so a wait comes to its end.
    int read(int pin) override { return loaded() ? calls_.digitalRead(pin) : 0; }
    int transfer(int channel, std::span<uint8_t> bytes) override {
        if (!loaded()) return -1;
        return calls_.spiDataRW(channel, bytes.data(), static_cast<int>(bytes.size()));
    }
    // The library's calls return only when the bytes are out: a pause has nothing to wait for.
    void pause(uint32_t /*count*/) override {}
    // The library does not tell of failures while running.
    bool failed() const override { return false; }
    std::string error() const override { return error_; }
    void shutdown() override {}

private:
    static std::string withErrno(const char *what, int error) {
        return error != 0 ? std::string(what) + ": " + std::strerror(error) : std::string(what);
    }

    bool loaded() const { return library_ != nullptr; }

    // Loads the library and finds its calls, once; false (with the reason) when it cannot.
    bool load() {
        if (loaded()) return true;
        const char *named = std::getenv(kLibraryVariable);
        const char *file = named != nullptr && named[0] != '\0' ? named : kLibraryName;
        void *library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char *reason = dlerror();
            error_ = std::string("cannot load the wiringPi library ") + file + ": " +
                     (reason != nullptr ? reason : "not found") + " (install wiringPi, or set " + kLibraryVariable +
                     " to its file)";
            return false;
        }
        Calls calls{};
        const bool complete =
            find(library, "wiringPiSetup", calls.setup) && find(library, "pinMode", calls.pinMode) &&
            find(library, "pullUpDnControl", calls.pullUpDnControl) &&
            find(library, "digitalWrite", calls.digitalWrite) && find(library, "digitalRead", calls.digitalRead) &&
            find(library, "wiringPiSPISetup", calls.spiSetup) && find(library, "wiringPiSPIDataRW", calls.spiDataRW);
        if (!complete) {
            error_ = std::string("the library ") + file + " lacks a call of wiringPi's";
            dlclose(library);
            return false;
        }
        library_ = library;
        calls_ = calls;
        return true;
    }

    void *library_ = nullptr;
    Calls calls_{};
    std::string error_;
};

}  // namespace

Link &link() {
    static WiringPiLink provider;
    return provider;
}

}  // namespace epd::wiringpi

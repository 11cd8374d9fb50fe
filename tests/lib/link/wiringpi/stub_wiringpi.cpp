// A stand-in for the wiringPi shared library, for testing the wiringpi build path on machines
// without it: the seven operations the driver calls, each writing one line of the host link's
// trace format to the file named by EPD_STUB_TRACE. The busy line always reads 0.
#include <cstdio>
#include <cstdlib>

namespace {

FILE *traceFile() {
    static FILE *file = [] {
        const char *path = std::getenv("EPD_STUB_TRACE");
        return path != nullptr ? std::fopen(path, "w") : nullptr;
    }();
    return file;
}

}  // namespace

extern "C" {

// With EPD_STUB_FAIL_SETUP set the set-up fails as the library's does: it returns -1 where
// WIRINGPI_CODES asks for return codes, and otherwise ends the process.
int wiringPiSetup(void) {
    if (std::getenv("EPD_STUB_FAIL_SETUP") == nullptr) {
        std::fprintf(traceFile(), "wiringPiSetup -> 0\n");
        return 0;
    }
    if (std::getenv("WIRINGPI_CODES") == nullptr) std::exit(EXIT_FAILURE);
    std::fprintf(traceFile(), "wiringPiSetup -> -1\n");
    return -1;
}

void pinMode(int pin, int mode) { std::fprintf(traceFile(), "pinMode %d %d\n", pin, mode); }

void pullUpDnControl(int pin, int pud) { std::fprintf(traceFile(), "pullUpDnControl %d %d\n", pin, pud); }

void digitalWrite(int pin, int value) { std::fprintf(traceFile(), "digitalWrite %d %d\n", pin, value); }

int digitalRead(int pin) {
    std::fprintf(traceFile(), "digitalRead %d -> 0\n", pin);
    return 0;
}

int wiringPiSPISetup(int channel, int speed) {
    std::fprintf(traceFile(), "wiringPiSPISetup %d %d -> 0\n", channel, speed);
    return 0;
}

int wiringPiSPIDataRW(int channel, unsigned char *data, int len) {
    std::fprintf(traceFile(), "wiringPiSPIDataRW %d", channel);
    for (int i = 0; i < len; ++i) std::fprintf(traceFile(), " %02x", data[i]);
    std::fprintf(traceFile(), " -> %d\n", len);
    return len;
}

// The library's own millisecond pause; the driver must never call it.
void delay(unsigned int /*milliseconds*/) { std::fprintf(traceFile(), "library delay called\n"); }

}  // extern "C"

// The linux link provider over the stand-in kernel of its tests: a machine of the input's choosing
// (chip select, edges, spidev's buffer, the unbatched switch, an obstacle at start, one failing
// call), then any sequence of the seven operations and the driver's pause with arbitrary arguments.
// Each byte accepted must reach the wire in order unless a failure is reported, nothing may follow a
// failure or a failed start, every failure explains itself, and reads return the line's level.
#include "2in13_epd.h"
#include "fuzz_input.h"
#include "link/linux_link.h"
#include "linux_provider.h"
#include "stand_in_kernel.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace {

using epd::fuzz::Input;
using epd::test::StandInKernel;
using Call = StandInKernel::Call;

constexpr int kMostOperations = 2000;
constexpr std::size_t kMostTransferBytes = 64;
constexpr std::string_view kClocked = "clocked ";
constexpr std::string_view kFailureEnd = " Nothing more is sent to the panel.";
// A line that could not be left idle fails the run too, without stopping the traffic that may follow a restart.
constexpr std::string_view kNotIdle = "Cannot leave ";
constexpr std::string_view kTold = "told: ";

// The link's messages and the stand-in's echo of each clocked byte both go to standard error; glibc
// lets stderr point at a memory stream, which keeps them off the log and gives one ordered record.
class Captured {
public:
    Captured() : stream_(open_memstream(&text_, &size_)), original_(stderr) { stderr = stream_; }
    ~Captured() {
        restore();
        std::fclose(stream_);
        std::free(text_);
    }
    Captured(const Captured &) = delete;
    Captured &operator=(const Captured &) = delete;

    // The lines written since the last call.
    std::vector<std::string_view> lines() {
        std::fflush(stream_);
        std::vector<std::string_view> taken;
        const std::string_view all(text_, size_);
        for (std::size_t end; (end = all.find('\n', read_)) != std::string_view::npos; read_ = end + 1) {
            taken.push_back(all.substr(read_, end - read_));
        }
        return taken;
    }

    // The check's message must reach the real standard error.
    void require(bool holds, const char *what) {
        if (!holds) restore();
        epd::fuzz::require(holds, what);
    }

private:
    void restore() { stderr = original_; }

    char *text_ = nullptr;
    std::size_t size_ = 0;
    std::size_t read_ = 0;
    FILE *stream_;
    FILE *original_;
};

// Mostly the panel's own pins, sometimes any at all.
int pinOf(Input &in) {
    constexpr int kPins[] = {EPD_CS_PIN, EPD_RST_PIN, EPD_DC_PIN, EPD_BUSY_PIN};
    return in.usualOr(kPins);
}

int channelOf(Input &in) { return in.usualOr(std::array{EPD_SPI_CHANNEL}); }

// One byte picks the machine, one spidev's buffer (0: no such file), two the failing call and its turn.
// Returns whether the failing call, once it strikes, must be reported: a failed pause only shortens a wait.
bool arrange(Input &in, StandInKernel &kernel) {
    const uint8_t machine = in.byte();
    if ((machine & 0x01) != 0) kernel.freeChipSelect();
    if ((machine & 0x02) != 0) kernel.edgeError = EINVAL;
    kernel.busy = (machine & 0x04) != 0 ? StandInKernel::Busy::UntilWaited : StandInKernel::Busy::Idle;
    constexpr const char *kUnbatched[] = {nullptr, "1", "0", ""};
    if (const char *value = kUnbatched[(machine >> 3) & 3]) {
        setenv(epd::linux_link::kUnbatchedVariable, value, 1);
    } else {
        unsetenv(epd::linux_link::kUnbatchedVariable);
    }
    switch (machine >> 5) {
    case 4: kernel.chips[0].heldBy[17] = "gpioset"; break;
    case 5: kernel.chips[0].openError = EACCES; break;
    case 6: kernel.spiPresent = false; break;
    case 7: kernel.spiOpenError = EACCES; break;
    default: break;
    }
    const uint8_t buffer = in.byte();
    if (buffer != 0) kernel.spidevBufsiz = std::to_string(buffer < 0xF0 ? buffer : 4096 << (buffer & 3)) + "\n";
    constexpr Call kCalls[] = {Call::SpiMessage, Call::LineWrite, Call::LineRead, Call::EdgeWait, Call::Sleep};
    const uint8_t fault = in.byte();
    const int nth = 1 + in.byte();
    if (fault % 6 == 0) return false;
    kernel.failOn(kCalls[fault % 6 - 1], nth, EIO);
    return kCalls[fault % 6 - 1] != Call::Sleep;
}

// The link as the fuzzer expects it, fed with what the link wrote and the stand-in clocked.
class Checker {
public:
    Checker(StandInKernel &kernel, bool faultReported) : kernel_(kernel), faultReported_(faultReported) {}

    void operation(Input &in) {
        begin();
        const bool faulted = kernel_.callsAtFault().has_value();
        const uint8_t choice = in.byte() % 8;
        const bool startedAfresh = choice == 0;
        switch (choice) {
        case 0: setUp(); break;
        case 1: {
            const int pin = pinOf(in);
            pinMode(pin, in.take<int8_t>());
            break;
        }
        case 2: {
            const int pin = pinOf(in);
            pullUpDnControl(pin, in.take<int8_t>());
            break;
        }
        case 3: {
            const int pin = pinOf(in);
            digitalWrite(pin, in.take<int8_t>());
            break;
        }
        case 4: read(pinOf(in)); break;
        case 5: setUpSpi(in); break;
        case 6: transfer(in); break;
        default: epd::linux_link::observeDelay(in.byte()); break;
        }
        follow();
        if (!startedAfresh) requireFailureState();
        if (!faulted && kernel_.callsAtFault().has_value() && faultReported_) {
            require(failures_ > 0, "a failing call is reported as a failure");
        }
    }

    void shutDown() {
        begin();
        kernel_.reinstall();
        follow();
        require(pending_.empty(), "every byte accepted reaches the wire");
        require(kernel_.openDescriptors() == 0, "shutting down releases every line and device");
        require(kernel_.strayCalls() == 0, "the link makes only calls the kernel knows");
    }

private:
    void require(bool holds, const char *what) { captured_.require(holds, what); }

    bool live() const { return gpioUp_ && spiUp_ && !failed_; }

    // The link's failure state before the operation, and the failures reported during it.
    void begin() {
        wasFailed_ = epd::linux_link::linkFailed();
        failures_ = 0;
    }

    // Takes in what reached the wire and standard error during the operation, in their order.
    void follow() {
        for (const std::string_view line : captured_.lines()) {
            if (line.starts_with(kClocked)) {
                require(!failed_, "nothing reaches the wire after a failure");
                const auto byte =
                    static_cast<uint8_t>(std::stoul(std::string(line.substr(kClocked.size())), nullptr, 16));
                require(!pending_.empty() && pending_.front() == byte, "the bytes accepted reach the wire in order");
                pending_.pop_front();
            } else if (line.starts_with(kTold)) {
                const std::string_view reason = line.substr(kTold.size());
                if (reason.ends_with(kFailureEnd)) {
                    require(!failed_, "a failure is reported once");
                    failed_ = true;
                    pending_.clear();
                    ++failures_;
                } else if (reason.starts_with(kNotIdle)) {
                    ++failures_;
                }
                told_.emplace_back(reason);
            } else if (line.ends_with(kFailureEnd) || line.starts_with(kNotIdle)) {
                const auto said = std::find(told_.begin(), told_.end(), line);
                require(said != told_.end(), "the classic interface says only what the link told, once");
                told_.erase(said);
            }
        }
        require(failures_ == 0 || *epd::linux_link::linkError() != '\0', "a failure leaves an explanation");
    }

    // Outside a start, which begins afresh, the link stays failed from its first reported failure on.
    void requireFailureState() {
        require(epd::linux_link::linkFailed() == (wasFailed_ || failures_ > 0),
                "the link is failed exactly when a failure was reported");
    }

    void setUp() {
        const int result = wiringPiSetup();
        follow();
        require(pending_.empty(), "a start sends what was queued first");
        require(result == 0 || *epd::linux_link::linkError() != '\0', "a failed start says why");
        failed_ = false;
        gpioUp_ = result == 0;
    }

    void setUpSpi(Input &in) {
        const int channel = channelOf(in);
        const uint8_t choice = in.byte();
        const int speed = choice < 0xF0 ? EPD_SPI_SPEED : in.take<int32_t>();
        const int result = wiringPiSPISetup(channel, speed);
        follow();
        require(pending_.empty(), "a start sends what was queued first");
        require(result >= 0 || *epd::linux_link::linkError() != '\0', "a failed start says why");
        spiUp_ = result >= 0;
    }

    // Offered bytes count as queued until the link refuses them, as unbatched ones leave at once.
    void transfer(Input &in) {
        const int channel = channelOf(in);
        const std::span<const uint8_t> offered = in.bytes(kMostTransferBytes);
        std::vector<unsigned char> buffer(offered.begin(), offered.end());
        const bool wasLive = live();
        pending_.insert(pending_.end(), offered.begin(), offered.end());
        const auto length = static_cast<int>(buffer.size());
        const int result = wiringPiSPIDataRW(channel, buffer.data(), length);
        follow();
        if (result >= 0) {
            require(wasLive && channel == EPD_SPI_CHANNEL, "only a live link on its channel accepts bytes");
            require(result == length, "an accepted transfer takes every byte");
        } else if (failures_ == 0) {
            require(pending_.size() >= offered.size(), "refused bytes do not reach the wire");
            pending_.resize(pending_.size() - offered.size());
        }
    }

    void read(int pin) {
        const bool wasLive = live();
        const long before = kernel_.calls(Call::LineRead);
        const int level = digitalRead(pin);
        follow();
        const bool readLine = kernel_.calls(Call::LineRead) > before;
        require(wasLive || !readLine, "a link that is not up reads no line");
        if (failures_ > 0 || !readLine) {
            require(level == LOW, "a read without a level reads low");
            return;
        }
        const std::vector<std::string> &events = kernel_.wire().events();
        require(!events.empty() && events.back().starts_with("busy"), "a read is seen by the stand-in");
        require(level == events.back().back() - '0', "a read returns the level the line has");
    }

    StandInKernel &kernel_;
    const bool faultReported_;
    Captured captured_;
    std::deque<uint8_t> pending_;  // accepted, not yet clocked
    bool gpioUp_ = false;
    bool spiUp_ = false;
    bool failed_ = false;
    int failures_ = 0;               // reported during the current operation
    std::vector<std::string> told_;  // reasons told and not yet said by the classic interface
    bool wasFailed_ = false;
};

// The link leaves its failures to its caller to say; told here, they take their place among the
// bytes the stand-in echoes, apart from the classic interface's saying them.
void sayFailure(const char *reason) { std::fprintf(stderr, "%s%s\n", kTold.data(), reason); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in({data, size});
    epd::linux_link::tellFailures(sayFailure);
    StandInKernel kernel;
    kernel.echoBytes = true;
    Checker checker(kernel, arrange(in, kernel));
    for (int operations = 0; operations < kMostOperations && !in.empty(); ++operations) checker.operation(in);
    checker.shutDown();
    return 0;
}

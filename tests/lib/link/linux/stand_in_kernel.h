// A stand-in for the kernel behind the linux link: GPIO chips with their lines (uAPI v2), spidev with
// its limits, and the panel's four wires as they would move. It plays the hardware, not the link: the
// chip-select wire follows GPIO 8 when the program drives it, and the SPI controller when the SPI
// driver holds GPIO 8 (under any of the names it uses), with spidev's meaning of cs_change. Every call
// is counted, any kind of call can be made to fail on its K-th use, and the busy line can rise after
// each reset and refresh command. Its clock stands still but for the sleeps and the waits that time
// out, so bounded waits cost no time. For the set-up checks it also plays a few files: device nodes
// with their type, owner, group and mode, the device tree's model and module parameters.
//
// As on a Raspberry Pi: spidev places each transfer at the next DMA-aligned spot of its bounce buffer
// and refuses a message that does not fit with EMSGSIZE before clocking anything; a line's edge
// events wait in a queue of bounded length, the oldest dropped when it is full; and a read of a line
// request with no event waiting would block for ever (the link never makes its requests
// non-blocking), so it counts as a stray call. Line flags the kernel refuses (two directions, edges
// on an output, a bias without a direction: gpio_v2_line_flags_validate()) count as stray calls too.
//
// The SPI core's rules, as drivers/spi/spi.c has them: spi_transfer_one_message() hands the
// controller only a transfer with a buffer; one with neither a tx nor an rx buffer clocks nothing and
// is logged ("Bufferless transfer has length 1"), unless the controller asks for a dummy tx buffer
// (SPI_CONTROLLER_MUST_TX, spi_map_msg()), which sends zeros. A transfer with only an rx buffer
// clocks zeros, as spi-bcm2835's bcm2835_wr_fifo() does. Each cs_change between transfers costs
// _spi_transfer_cs_change_delay()'s default of 10 us (spidev leaves cs_change_delay at zero), each
// transfer's delay_usecs spi_transfer_delay_exec()'s wait; both are counted, not slept.
//
// What a released output does is the pin controller's: with Raspberry Pi OS's persist_gpio_outputs
// it keeps its level; in mainline's pinctrl-bcm2835 (bcm2835_pmx_gpio_disable_free()) it becomes an
// input, and the wire then rests where the pull resistor last requested for it holds it, or floats.
#pragma once

#include "epd2in13/link.hpp"
#include "link/linux_link.h"

#include <linux/spi/spidev.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace epd::test {

// What reached the panel, as the panel tells its bytes apart: each chip-select frame holding one byte
// is "C 3c" or "D ff" by the data/command level while it was clocked; any other frame is
// "frame" with its bytes, a byte clocked without chip select "unframed 3c". A change of reset is
// "RST 0", and each wait on the busy line "busy" with the successive levels read ("busy 1 0"); both
// note the other wires' levels ("[CS 1 DC 0 RST 1]", -1 for a wire left floating). The initial levels are those of the
// idle link: chip select inactive, command, reset released.
class WireLog {
public:
    // The level of a wire nothing drives or pulls.
    static constexpr int kFloating = -1;
    void level(const std::string &wire, int level);
    void byte(uint8_t value);
    void busyRead(int level);
    int levelOf(const std::string &wire) const { return levels_.at(wire); }
    const std::vector<std::string> &events() const { return events_; }

private:
    void add(std::string event);
    std::string levels() const;

    std::map<std::string, int> levels_{{"CS", 1}, {"DC", 0}, {"RST", 1}};
    std::vector<std::string> events_;
    std::vector<std::string> frame_;  // the bytes of the open frame, each with its level
    bool lastWasBusy_ = false;
    int lastBusy_ = 0;
};

// A string property of the device tree as the kernel gives it: the text and its terminating NUL.
std::string devicetreeString(std::string_view text);

class StandInKernel {
public:
    enum class Call { SpiMessage, LineWrite, LineRead, EdgeWait, Sleep };

    struct Chip {
        std::string device;                      // name in /dev, e.g. "gpiochip0"
        std::vector<std::string> lineNames;      // by offset
        std::map<uint32_t, std::string> heldBy;  // lines another consumer holds, with its label
        std::map<uint32_t, int> requestError;    // errno of a refused request
        int openError = 0;
    };

    // One line request as granted, with every configuration it has had, the first included.
    struct Request {
        std::string chip;  // "/dev/gpiochipN"
        std::string name;
        std::string consumer;
        std::vector<uint64_t> configs;
        std::vector<int> levels;  // the output level set with each configuration
        bool released = false;
        int level = 0;  // as an output: its level now
    };

    enum class Busy { Idle, UntilWaited, ForDuration, NeverFalls, StuckHigh };

    // A node of the file system as stat tells it: its type and permission bits, owner and group.
    struct Node {
        mode_t mode;
        uid_t owner = 0;
        gid_t group = 0;
    };

    // Installs itself as the link's kernel; the destructor restores the real one.
    StandInKernel();
    ~StandInKernel();
    StandInKernel(const StandInKernel &) = delete;
    StandInKernel &operator=(const StandInKernel &) = delete;

    // The machine: a Raspberry Pi with SPI enabled, the SPI driver holding GPIO 8 as chip select 0,
    // and an idle panel.
    std::vector<Chip> chips;
    bool spiPresent = true;
    int spiOpenError = 0;
    std::optional<std::string> spidevBufsiz;  // contents of the module parameter, if the file exists
    int edgeError = 0;                        // errno of a request for edge detection
    // ARCH_DMA_MINALIGN of the machine: 128 on arm64, 64 on 32-bit ARM.
    std::size_t dmaAlignment = 128;
    // SPI_CONTROLLER_MUST_TX: the core gives a transfer without a tx buffer one of zeros (the Pi 5's
    // DesignWare controller with its DMA set up; never spi-bcm2835).
    bool controllerMustTx = false;
    // Released outputs keep their level (persist_gpio_outputs=Y); otherwise they become inputs.
    bool persistOutputs = false;
    // Edge events a line request holds before the oldest is dropped (16 a line by default).
    std::size_t eventQueueSize = 16;
    // After each command 0x12 or 0x20 the busy line is high: until the program first waits for it, or
    // for a stretch of wall time during which its waits really sleep, or for ever. Stuck high, it is
    // high throughout, before any command too.
    Busy busy = Busy::Idle;
    std::chrono::milliseconds busyFor{0};
    // Makes the given kind of call fail with the error on its K-th use (counting from 1).
    void failOn(Call call, int nth, int error);
    // Sends the signal to the calling thread as the given kind of call is made for the K-th time, as
    // a user's Ctrl-C or a service manager's stop would arrive at that moment.
    void signalOn(Call call, int nth, int signal);
    // When the process exits, writes to the file each wire event, one a line, then the monotonic
    // clock ("clock 1200 ms") and the wires' levels as the panel is left with them ("levels CS 1 DC 0
    // RST 1").
    void recordAtExit(const std::string &path);
    // Frees GPIO 8, as dtoverlay=spi0-0cs does: the program drives chip select itself.
    void freeChipSelect();
    // Installs itself again, as a link shutdown and restart would see it.
    void reinstall();
    // The calls it answers, for code that reaches the kernel through such a table.
    static const linux_link::Kernel *table() { return &kTable; }
    // Writes each byte clocked ("clocked 3c") and each level written to a panel wire ("DC 1") to
    // standard error, for programs that end before anyone can look.
    bool echoBytes = false;
    static constexpr gid_t kGpioGroup = 997;
    static constexpr gid_t kSpiGroup = 999;
    // The user: an ordinary one, in the gpio and spi groups of a Raspberry Pi OS.
    uid_t uid = 1000;
    gid_t gid = 1000;
    std::vector<gid_t> groups{1000, kGpioGroup, kSpiGroup};
    std::map<std::string, gid_t> groupIds{{"gpio", kGpioGroup}, {"spi", kSpiGroup}};
    // Nodes other than the machine's own. Unless named here, /dev/spidev0.0 (while spiPresent) and each
    // chip's node are character devices of root and the spi or gpio group with mode 0660, as Raspberry
    // Pi OS's device rules make them. A node named here takes the place of that one, or stands where
    // there is none (a folder or a regular file of a device's name, no device); open and access go by
    // its mode as the kernel's do.
    std::map<std::string, Node, std::less<>> nodes;
    // Read-only files of /sys with their contents, such as module parameters and the device tree's
    // model (NUL-terminated, as the kernel gives a property's value).
    std::map<std::string, std::string, std::less<>> files{
        {kModelPath, devicetreeString("Raspberry Pi 4 Model B Rev 1.4")}};
    static constexpr const char *kModelPath = "/sys/firmware/devicetree/base/model";

    // Time on the monotonic clock since the stand-in was made.
    std::chrono::nanoseconds elapsed() const { return clock_; }

    const WireLog &wire() const { return wire_; }
    const std::vector<Request> &requests() const { return requests_; }
    long calls() const { return calls_; }
    long calls(Call call) const { return counts_.contains(call) ? counts_.at(call) : 0; }
    // Writes that reached the given wire ("CS", "DC" or "RST").
    long writes(const std::string &wire) const { return writes_.contains(wire) ? writes_.at(wire) : 0; }
    std::size_t longestMessage() const { return longestMessage_; }
    // What the kernel logged, one line an entry (the SPI core's complaints).
    const std::vector<std::string> &kernelLog() const { return kernelLog_; }
    // The waits the SPI core spent between and after transfers: cs_change delays and delay_usecs.
    long csChangeDelays() const { return csChangeDelays_; }
    std::chrono::nanoseconds spiCoreWaits() const { return spiCoreWaits_; }
    // The most room one message took of spidev's buffer for the bytes it sends.
    std::size_t mostBufferUsed() const { return mostBufferUsed_; }
    // The transfers of each message clocked, in order.
    const std::vector<std::size_t> &messageSizes() const { return messageSizes_; }
    // Reads that found the busy line high in one wait, at most.
    int mostReadsWhileBusy() const { return mostReadsWhileBusy_; }
    // Transfers whose mode, word size or speed are not the panel's.
    int misconfiguredTransfers() const { return misconfigured_; }
    // Calls on descriptors never handed out or closed, and requests no device knows.
    int strayCalls() const { return strayCalls_; }
    // Edge events dropped because the queue was full.
    long droppedEdges() const { return droppedEdges_; }
    std::size_t openDescriptors() const { return handles_.size(); }
    // Calls made and wire events seen when the injected failure struck, if it did.
    std::optional<long> callsAtFault() const { return callsAtFault_; }
    std::size_t wireAtFault() const { return wireAtFault_; }
    // Calls of the kind made after the injected failure struck.
    long callsAfterFault(Call call) const {
        return calls(call) - (countsAtFault_.contains(call) ? countsAtFault_.at(call) : 0);
    }
    bool spiOpen() const;
    // The descriptor spidev was opened under, -1 while it is not.
    int spiDescriptor() const;

private:
    struct Handle {
        enum class Kind { Chip, Line, Spi, Bufsiz, File } kind;
        std::size_t index;  // into chips, requests_ or fileReads_
    };
    // An open file's contents as they were when it was opened, and how far it has been read.
    struct FileRead {
        std::string contents;
        std::size_t offset = 0;
        bool folder = false;
    };

    static StandInKernel *active_;
    static const linux_link::Kernel kTable;

    int open(const char *path, int flags);
    int close(int fd);
    int ioctl(int fd, unsigned long request, void *arg);
    long read(int fd, void *buffer, std::size_t size);
    int poll(pollfd *fds, nfds_t count, int timeoutMs);
    int nanosleep(const timespec *duration);
    DIR *opendir(const char *path);
    dirent *readdir(DIR *dir);
    int access(const char *path, int mode);
    int getgroups(int size, gid_t *list);
    group *getgrnam(const char *name);
    int clockGettime(clockid_t clock, timespec *now);
    int statNode(const char *path, struct stat *out);
    // The group of a device the stand-in plays at the path: the SPI device or a GPIO chip.
    std::optional<gid_t> deviceGroup(std::string_view path) const;
    std::optional<Node> nodeAt(std::string_view path) const;
    int refusal(const Node &node, int wanted) const;
    std::optional<int> openNode(std::string_view path, int flags);
    int chipIoctl(std::size_t chip, unsigned long request, void *arg);
    int lineIoctl(std::size_t line, unsigned long request, void *arg);
    int spiIoctl(unsigned long request, void *arg);
    int message(std::size_t transfers, const void *arg);
    bool injected(Call call);
    static void writeRecord();
    int fail(int error);
    int stray(int error);
    int handOut(Handle handle);
    std::string wireOf(const std::string &lineName) const;
    void release(Request &line);
    bool busyHigh();
    void busyFalls();
    void clock(const spi_ioc_transfer &transfer);
    void panelTakes(uint8_t value);

    WireLog wire_;
    std::vector<Request> requests_;
    std::map<int, Handle> handles_;
    std::map<Call, long> counts_;
    std::map<std::string, long> writes_;
    std::map<Call, std::pair<int, int>> faults_;   // nth use, errno
    std::map<Call, std::pair<int, int>> signals_;  // nth use, signal
    long calls_ = 0;
    Link *previous_ = nullptr;  // the controller's link before this kernel
    std::optional<long> callsAtFault_;
    std::size_t wireAtFault_ = 0;
    std::map<Call, long> countsAtFault_;
    int nextFd_ = 100;
    int strayCalls_ = 0;
    long droppedEdges_ = 0;
    std::size_t spidevBuffer_ = 0;  // as allocated when the device was opened
    uint8_t mode_ = 0xFF;
    uint8_t bits_ = 0;
    uint32_t speed_ = 0;
    std::size_t longestMessage_ = 0;
    std::vector<std::string> kernelLog_;
    long csChangeDelays_ = 0;
    std::chrono::nanoseconds spiCoreWaits_{0};
    std::vector<std::size_t> messageSizes_;
    std::size_t mostBufferUsed_ = 0;
    int misconfigured_ = 0;
    // The busy line: high, until when, how often read so far in this wait, and edges not yet read.
    bool busyHigh_ = false;
    std::chrono::steady_clock::time_point busyUntil_{};
    int readsWhileBusy_ = 0;
    int mostReadsWhileBusy_ = 0;
    int pendingEdges_ = 0;
    bool edgesRequested_ = false;
    int dirToken_ = 0;
    std::vector<std::string> listing_;
    std::size_t listed_ = 0;
    dirent entry_{};
    std::chrono::nanoseconds clock_{0};
    group groupEntry_{};
    std::string groupName_;
    std::vector<FileRead> fileReads_;
};

// Line names of a chip with the 28 header lines named "GPIO0" to "GPIO27" at their BCM offsets,
// followed by `extra` lines named as given.
std::vector<std::string> headerLineNames(const std::vector<std::string> &extra = {});

// The chip of a Raspberry Pi 4 under Raspberry Pi OS, with the SPI driver holding GPIO 8.
StandInKernel::Chip pi4Chip();

}  // namespace epd::test

#include "epd2in13/panel.hpp"

#include "epd_board.h"
#include "epd_controller.h"
#include "plane_mask.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace epd {
namespace {

// A poll of 0 would make the busy wait a spin.
constexpr std::chrono::milliseconds kShortestPoll{1};

constexpr int kSourcesPerByte = 8;

// A link is started once per process (wiringPi cannot be set up twice), and one Panel at a time
// drives the panel on it.
struct Started {
    bool gpio = false;
    bool spi = false;
};

struct LinkState {
    std::mutex mutex;
    std::map<const Link *, Started> started;
    std::set<const Link *> inUse;
};

LinkState &linkState() {
    static LinkState state;
    return state;
}

[[noreturn]] void startFailed(const Link &link, const char *what) {
    const std::string reason = link.error();
    throw PanelError("cannot start the " + std::string(link.name()) + " link" +
                     (reason.empty() ? std::string(": ") + what + " could not be had" : ": " + reason));
}

// The driver's link set-up, less its progress lines and with its failures as exceptions.
void startLink(Controller &controller, Started &started) {
    Link &link = controller.link();
    if (!started.gpio) {
        if (link.setUp() < 0) startFailed(link, "its GPIO lines");
        controller.setUpLines();
        started.gpio = true;
    }
    if (!started.spi) {
        if (link.setUpSpi(EPD_SPI_CHANNEL, EPD_SPI_SPEED) < 0) startFailed(link, "its SPI channel");
        started.spi = true;
    }
}

// A link that fails mid-run says why once and sends nothing more, so the refresh is lost.
void checkLink(const Controller &controller) {
    const Link &link = controller.link();
    if (link.failed()) throw PanelError("the panel link failed: " + link.error());
}

// Unlike the driver's, this wait has a limit and sleeps between its reads.
void waitWhileBusy(Controller &controller, const void *context) {
    const PanelOptions &options = *static_cast<const PanelOptions *>(context);
    if (!controller.waitBounded(options.busyTimeout, std::max(options.busyPoll, kShortestPoll))) {
        const EpdPin &busy = EPD_Pin(EpdRole::Busy);
        throw PanelError("the panel stayed busy for " + std::to_string(options.busyTimeout.count()) +
                         " ms: check the " + busy.label + " wire (header pin " + std::to_string(busy.header) +
                         ", GPIO " + std::to_string(busy.gpio) + ") and the panel's supply");
    }
    checkLink(controller);
}

// Pauses in milliseconds, asleep.
void pauseAsleep(Controller &controller, const void * /*context*/, uint32_t ms) { controller.pauseAsleep(ms); }

Timing timingOf(const PanelOptions &options) { return {waitWhileBusy, pauseAsleep, &options}; }

// The set-up for drawing output: the controller takes the canvas planes as they lie. The fast one
// loads the quick waveform on top.
void setUp(Controller &controller, Refresh refresh, const Timing &timing) {
    const detail::ModelSequences &sequences = *controller.model().sequences;
    controller.run(sequences.setUp, timing);
    if (refresh == Refresh::Fast) controller.run(sequences.fastLoad, timing);
}

// A run of pixels, both ends included.
struct Span {
    int first;
    int last;
};

// The part of [start, start + length) within [0, size); nullopt for an empty run, whatever its
// start. Worked in 64 bits, so no sum of two ints overflows or wraps.
std::optional<Span> clipped(int start, int length, int size) {
    if (length <= 0) return std::nullopt;
    const int64_t first = std::max<int64_t>(start, 0);
    const int64_t last = std::min<int64_t>(int64_t{start} + length, size) - 1;
    if (first > last) return std::nullopt;
    return Span{static_cast<int>(first), static_cast<int>(last)};
}

// An area of the planes: sources across the short side, plane rows along the long side.
struct PlaneArea {
    Span sources;
    Span rows;
};

// The sources and plane rows of view pixels x..., y... (the view's plane map).
PlaneArea planeOf(const detail::PlaneMap &map, Span x, Span y) {
    const detail::PlaneBox box = detail::planeBox(map, x.first, x.last, y.first, y.last);
    return {{static_cast<int>(box.firstColumn), static_cast<int>(box.lastColumn)},
            {static_cast<int>(box.firstRow), static_cast<int>(box.lastRow)}};
}

// The view pixels of an area of the planes, the plane map being its own inverse.
Rect viewOf(const detail::PlaneMap &map, const PlaneArea &area) {
    const detail::PlaneBox lanes =
        detail::laneBox(map, area.rows.first, area.rows.last, area.sources.first, area.sources.last);
    const auto across = static_cast<int>(lanes.lastColumn - lanes.firstColumn + 1);
    const auto along = static_cast<int>(lanes.lastRow - lanes.firstRow + 1);
    const auto u = static_cast<int>(lanes.firstRow);
    const auto v = static_cast<int>(lanes.firstColumn);
    return map.alongX ? Rect{u, v, along, across} : Rect{v, u, across, along};
}

// The controller takes sources a byte at a time; the last byte may have fewer of them on the panel
// (two on the default model).
Span wholeBytes(Span sources, int lastSource) {
    const int first = sources.first / kSourcesPerByte * kSourcesPerByte;
    const int last = sources.last / kSourcesPerByte * kSourcesPerByte + kSourcesPerByte - 1;
    return {first, std::min(last, lastSource)};
}

// The area of the model's view clipped to it and widened to whole bytes of sources; nullopt when
// nothing is left.
std::optional<PlaneArea> planeArea(const PanelModel &model, Orientation orientation, const Rect &area) {
    const bool landscape = isLandscape(orientation);
    const std::optional<Span> x = clipped(area.x, area.width, landscape ? model.gates : model.sources);
    const std::optional<Span> y = clipped(area.y, area.height, landscape ? model.sources : model.gates);
    if (!x || !y) return std::nullopt;
    const PlaneArea plane = planeOf(detail::planeMap(orientation, model), *x, *y);
    return PlaneArea{wholeBytes(plane.sources, model.sources - 1), plane.rows};
}

// Writes an area of one memory, byte by byte from the plane the function reads (by plane index).
// Plane rows go to memory lines counted down from the last gate line, so the Y window runs
// downwards.
template <typename ByteAt>
void writeArea(Controller &controller, uint8_t memory, const PlaneArea &area, ByteAt byteAt) {
    const int lastRow = controller.model().gates - 1;
    const auto rowBytes = static_cast<std::size_t>(controller.model().rowBytes);
    const auto firstByte = static_cast<uint8_t>(area.sources.first / kSourcesPerByte);
    const auto lastByte = static_cast<uint8_t>(area.sources.last / kSourcesPerByte);
    const int topLine = lastRow - area.rows.first;
    const int bottomLine = lastRow - area.rows.last;
    controller.setWindow({firstByte,
                          lastByte,
                          {lowByte(topLine), highByte(topLine)},
                          {lowByte(bottomLine), highByte(bottomLine)},
                          firstByte,
                          {lowByte(topLine), highByte(topLine)}});
    controller.command(memory);
    for (int row = area.rows.first; row <= area.rows.last; ++row) {
        for (int byte = firstByte; byte <= lastByte; ++byte) {
            controller.data(byteAt(static_cast<std::size_t>(row) * rowBytes + static_cast<std::size_t>(byte)));
        }
    }
}

PlaneArea wholePlanes(const PanelModel &model) { return {{0, model.sources - 1}, {0, model.gates - 1}}; }

const PanelModel &modelOf(const PanelOptions &options) {
    return options.model != nullptr ? *options.model : defaultModel();
}

// A canvas of another model would be cut or padded on the wrong lines.
void checkModel(const Controller &controller, const Canvas &canvas) {
    const PanelModel &model = controller.model();
    if (&canvas.model() != &model)
        throw PanelError("a canvas of the " + std::string(canvas.model().name) + " model cannot go to a " +
                         std::string(model.name) + " panel");
}

// The canvas as a partial refresh shows it, black and white only: a pixel is black where the black
// plane has ink and the red plane has none.
auto blackOnly(const Canvas &canvas) {
    return [&canvas](std::size_t i) { return static_cast<uint8_t>(canvas.black()[i] | ~canvas.red()[i]); };
}

}  // namespace

Panel::Panel(const PanelOptions &options)
    : options_(options), link_(options.link != nullptr ? options.link : &chosenLink()),
      controller_(std::make_unique<Controller>(*link_, modelOf(options))) {
    LinkState &state = linkState();
    const std::lock_guard lock(state.mutex);
    if (state.inUse.contains(link_))
        throw PanelError("another epd::Panel is using the " + std::string(link_->name()) +
                         " link: one at a time on a link");
    link_->tellModel(controller_->model());
    startLink(*controller_, state.started[link_]);
    if (options_.simulatedTime) link_->simulateTime();
    state.inUse.insert(link_);
}

Panel::~Panel() {
    // A link that fails now cannot be helped, and a destructor must not throw.
    try {
        sleep();
    } catch (...) {}
    // The lines keep their levels once the program has gone.
    controller_->leaveLinesIdle();
    LinkState &state = linkState();
    const std::lock_guard lock(state.mutex);
    state.inUse.erase(link_);
}

void Panel::show(const Canvas &canvas, Refresh refresh) {
    start(canvas, refresh);
    wait();
}

// Until a refresh has come to its end the panel counts as needing a new set-up, and until a show
// has, as having no base for partial refreshes.
void Panel::start(const Canvas &canvas, Refresh refresh) {
    checkModel(*controller_, canvas);
    wait();
    Controller &controller = *controller_;
    awake_ = false;
    hasBase_ = false;
    woken_ = true;
    const Timing timing = timingOf(options_);
    setUp(controller, refresh, timing);
    writeArea(controller, EPD_CMD_WRITE_BLACK, wholePlanes(controller.model()),
              [&canvas](std::size_t i) { return canvas.black()[i]; });
    // The red memory takes its ink as 1 bits.
    writeArea(controller, EPD_CMD_WRITE_RED, wholePlanes(controller.model()),
              [&canvas](std::size_t i) { return static_cast<uint8_t>(~canvas.red()[i]); });
    // The refresh's own wait is wait()'s.
    const Timing noWait{[](Controller & /*controller*/, const void * /*context*/) {}, pauseAsleep, nullptr};
    controller.refresh(refresh == Refresh::Fast ? EPD_SEQ_FAST : EPD_SEQ_FULL, noWait);
    checkLink(controller);
    started_ = canvas;
}

bool Panel::busy() const { return started_ && link_->read(EPD_Pin(EpdRole::Busy).wiringPi) != 0; }

void Panel::wait() {
    if (!started_) return;
    // Whatever happens now, the refresh is done with.
    const Canvas canvas = *started_;
    started_.reset();
    waitWhileBusy(*controller_, &options_);
    // A partial refresh drives the pixels where the black memory differs from the red one, which
    // must therefore hold what the panel shows now.
    writeArea(*controller_, EPD_CMD_WRITE_RED, wholePlanes(controller_->model()), blackOnly(canvas));
    checkLink(*controller_);
    awake_ = true;
    hasBase_ = true;
}

void Panel::showPartial(const Canvas &canvas, const Rect &area) {
    checkModel(*controller_, canvas);
    wait();
    if (!hasBase_) throw PanelError("showPartial needs a show() first: a partial refresh draws on the last one");
    const std::optional<PlaneArea> planes = planeArea(controller_->model(), canvas.orientation(), area);
    if (!planes) return;
    Controller &controller = *controller_;
    const bool wasAwake = awake_;
    awake_ = false;
    woken_ = true;
    const Timing timing = timingOf(options_);
    if (!wasAwake) setUp(controller, Refresh::Full, timing);
    controller.run(controller.model().sequences->partialBorder, timing);
    writeArea(controller, EPD_CMD_WRITE_BLACK, *planes, blackOnly(canvas));
    controller.refresh(EPD_SEQ_PARTIAL, timing);
    writeArea(controller, EPD_CMD_WRITE_RED, *planes, blackOnly(canvas));
    checkLink(controller);
    awake_ = true;
}

void Panel::clear() { show(Canvas(controller_->model())); }

const PanelModel &Panel::model() const { return controller_->model(); }

void Panel::sleep() {
    std::exception_ptr unfinished;
    try {
        wait();
    } catch (const PanelError &) {
        unfinished = std::current_exception();
    }
    if (woken_) {
        Controller &controller = *controller_;
        if (!awake_) {
            // A refresh that failed may have left the controller busy or in the middle of a command: the
            // reset pulse ends both and keeps its memories. A link that failed can send nothing.
            checkLink(controller);
            controller.resetPulse(timingOf(options_));
            waitWhileBusy(controller, &options_);
        }
        controller.enterDeepSleep();
        awake_ = false;
        woken_ = false;
    }
    if (unfinished) std::rethrow_exception(unfinished);
}

Rect Panel::partialArea(Orientation orientation, const Rect &area) {
    return partialArea(defaultModel(), orientation, area);
}

Rect Panel::partialArea(const PanelModel &model, Orientation orientation, const Rect &area) {
    const std::optional<PlaneArea> planes = planeArea(model, orientation, area);
    return planes ? viewOf(detail::planeMap(orientation, model), *planes) : Rect{};
}

}  // namespace epd

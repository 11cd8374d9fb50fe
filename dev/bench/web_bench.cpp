// epd-web's costs, each printed beside its target, measured on the epd-web program itself on the
// loopback address, pinned to one core:
// - /api/status and /api/screen.png over keep-alive connections: at least 2,000 requests a second,
//   with the server's peak resident memory (VmHWM) under 30 MB;
// - a 12-megapixel JPEG's preview through /api/picture?preview=1: at most 1.5 times the time the
//   epd-img program takes to write the preview of the same file, run on the same core;
// - 40 uploads in a row of a 12-megapixel PNG, and of a phone's 3 MB JPEG, each to a fresh server:
//   its resident memory after them at most twice its peak for the first one; and 16 of the PNG at
//   once: the server's peak at most twice a fresh server's for one.
// The benchmarks run in this order, so that the memory reported is that of serving status and
// screen, before any 12-megapixel picture has been converted.
#include "fixtures.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The cores this process may run on: the server and epd-img take the first, the clients the others
// when there are any.
std::vector<int> allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &set)) cores.push_back(core);
        }
    }
    return cores;
}

void pinTo(pid_t pid, std::span<const int> cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int core : cores) CPU_SET(core, &set);
    if (::sched_setaffinity(pid, sizeof set, &set) != 0) std::perror("sched_setaffinity");
}

// Starts the command on the core, its standard output into `output` (or nowhere when it is -1).
pid_t started(const std::vector<std::string> &command, int core, int output,
              const std::vector<std::pair<const char *, std::string>> &environment = {}) {
    std::vector<char *> argv;
    for (const std::string &word : command) argv.push_back(const_cast<char *>(word.c_str()));  // NOLINT: execv's type
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        pinTo(0, std::span(&core, 1));
        const int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(output >= 0 ? output : nowhere, STDOUT_FILENO);
        ::dup2(nowhere, STDERR_FILENO);
        for (const auto &[name, value] : environment) ::setenv(name, value.c_str(), 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) std::abort();
    return pid;
}

int exitStatus(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A memory figure of the process in MB from /proc ("VmHWM:" its peak, "VmRSS:" now); 0 when it cannot
// be read.
double memoryMb(pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) return static_cast<double>(std::stol(line.substr(field.size()))) / 1024;
    }
    return 0;
}

double peakMb(pid_t pid) { return memoryMb(pid, "VmHWM:"); }
double residentMb(pid_t pid) { return memoryMb(pid, "VmRSS:"); }

// epd-web on the emulated panel, its state in `folder`, on the core, until destroyed.
struct Served {
    Served(const fs::path &folder, int core) {
        std::array<int, 2> out{};
        if (::pipe(out.data()) != 0) std::abort();
        pid = started({EPD_WEB_PATH, "--listen", "127.0.0.1:0", "--state", (folder / "state").string()}, core, out[1],
                      {{"EPD_SIM_OUT", (folder / "sim").string()}});
        ::close(out[1]);
        output = ::fdopen(out[0], "r");
        std::array<char, 512> line{};
        std::smatch match;
        const std::string first = std::fgets(line.data(), line.size(), output) != nullptr ? line.data() : "";
        if (!std::regex_match(first, match, std::regex(R"(epd-web: open http://127\.0\.0\.1:([0-9]+)/\n)"))) {
            std::fprintf(stderr, "epd-web did not start: %s\n", first.c_str());
            std::abort();
        }
        port = std::stoi(match[1]);
        std::ifstream tokenFile(folder / "state" / "token");
        tokenFile >> token;
    }
    ~Served() {
        ::kill(pid, SIGTERM);
        exitStatus(pid);
        std::fclose(output);
    }
    Served(const Served &) = delete;
    Served &operator=(const Served &) = delete;

    httplib::Client client() const {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_bearer_token_auth(token);
        client.set_read_timeout(60, 0);
        return client;
    }

    pid_t pid = -1;
    std::FILE *output = nullptr;
    int port = 0;
    std::string token;
};

fs::path scratchFolder() {
    std::string name = (fs::temp_directory_path() / "epd-web-bench-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    return name;
}

std::string bytesOf(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A scratch folder, the 12-megapixel photograph and epd-web serving from it until the end.
struct Setting {
    Setting() : cores(allowedCores()), folder(scratchFolder()), photo(folder / "photo.jpg") {
        if (cores.empty()) std::abort();
        epd::test::writeJpeg(photo, 4000, 3000, {.quality = 90}, [](int x, int y) {
            return epd::test::opaque(static_cast<uint8_t>(x / 16), static_cast<uint8_t>(y / 12),
                                     static_cast<uint8_t>((x + y) % 256));
        });
        photoBytes = bytesOf(photo);
        web = std::make_unique<Served>(folder, core());
        server = web->pid;
        if (cores.size() > 1) pinTo(0, std::span(cores).subspan(1));
    }
    ~Setting() {
        web.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    Setting(const Setting &) = delete;
    Setting &operator=(const Setting &) = delete;

    int core() const { return cores.front(); }
    httplib::Client client() const { return web->client(); }

    std::vector<int> cores;
    fs::path folder;
    fs::path photo;
    std::string photoBytes;
    std::unique_ptr<Served> web;
    pid_t server = -1;
};

Setting &setting() {
    static Setting instance;
    return instance;
}

// Each thread of the benchmark a keep-alive connection of its own.
void gets(benchmark::State &state, const char *path) {
    httplib::Client client = setting().client();
    for (auto _ : state) {
        const httplib::Result result = client.Get(path);
        if (!result || result->status != 200) state.SkipWithError("no answer");
    }
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (state.thread_index() == 0) state.counters["server_peak_MB"] = peakMb(setting().server);
    state.SetLabel("target: at least 2000 requests/s, server_peak_MB under 30");
}

void BM_Status(benchmark::State &state) { gets(state, "/api/status"); }
BENCHMARK(BM_Status)->UseRealTime()->Threads(1)->Threads(8);

void BM_ScreenPng(benchmark::State &state) { gets(state, "/api/screen.png"); }
BENCHMARK(BM_ScreenPng)->UseRealTime()->Threads(1)->Threads(8);

// Each preview timed against a run of epd-img beside it, so that both see the machine alike.
void BM_PreviewJpeg12Mp(benchmark::State &state) {
    Setting &now = setting();
    httplib::Client client = now.client();
    const std::vector<std::string> epdImg{EPD_IMG_PATH, now.photo.string(), "--preview",
                                          (now.folder / "preview.png").string()};
    double previews = 0;
    double programs = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const httplib::Result result = client.Post("/api/picture?preview=1", now.photoBytes, "image/jpeg");
        const Clock::time_point answered = Clock::now();
        if (!result || result->status != 200) state.SkipWithError("no preview");
        if (exitStatus(started(epdImg, now.core(), -1)) != 0) state.SkipWithError("epd-img failed");
        const double preview = std::chrono::duration<double>(answered - start).count();
        previews += preview;
        programs += std::chrono::duration<double>(Clock::now() - answered).count();
        state.SetIterationTime(preview);
    }
    const auto perRun = [&state](double seconds) { return 1000 * seconds / static_cast<double>(state.iterations()); };
    state.counters["epd-img_ms"] = perRun(programs);
    state.counters["x_epd-img"] = programs > 0 ? previews / programs : 0;
    state.SetLabel("target: x_epd-img at most 1.5");
}
BENCHMARK(BM_PreviewJpeg12Mp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// 40 uploads of one picture in a row to a fresh server, each previewed (decoded and converted as
// one shown is): its resident memory after them against its peak after the first.
void uploadsInARow(benchmark::State &state, const fs::path &picture, const char *type) {
    Setting &now = setting();
    const std::string bytes = bytesOf(picture);
    constexpr int kUploads = 40;
    for (auto _ : state) {
        const fs::path folder = now.folder / ("uploads-" + picture.stem().string());
        const Served web(folder, now.core());
        httplib::Client client = web.client();
        const double idle = residentMb(web.pid);
        double first = 0;
        for (int i = 0; i < kUploads; ++i) {
            const httplib::Result result = client.Post("/api/picture?preview=1", bytes, type);
            if (!result || result->status != 200) state.SkipWithError("no preview");
            if (i == 0) first = peakMb(web.pid);
        }
        const double after = residentMb(web.pid);
        state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
        state.counters["idle_MB"] = idle;
        state.counters["first_peak_MB"] = first;
        state.counters["after_40_MB"] = after;
        state.counters["peak_40_MB"] = peakMb(web.pid);
        state.counters["x_first_peak"] = first > 0 ? after / first : 0;
    }
    state.SetLabel("target: x_first_peak at most 2");
}

// A 12-megapixel PNG with the grain of a photograph, which makes its file about 20 MB; made once.
fs::path pngPhoto() {
    const fs::path png = setting().folder / "photo.png";
    if (!fs::exists(png)) {
        epd::test::writePng(png, 4000, 3000, {.colorType = 2, .bitDepth = 8}, [](int x, int y) {
            const auto grain = static_cast<uint8_t>(
                (((static_cast<unsigned>(x) * 73856093U) ^ (static_cast<unsigned>(y) * 19349663U)) * 2654435761U) >>
                26U);
            return epd::test::opaque(static_cast<uint8_t>(x / 16 + grain), static_cast<uint8_t>(y / 12 + grain),
                                     static_cast<uint8_t>((x + y) % 200 + grain));
        });
    }
    return png;
}

void BM_UploadsInARowPng12Mp(benchmark::State &state) {
    const fs::path png = pngPhoto();
    uploadsInARow(state, png, "image/png");
}
BENCHMARK(BM_UploadsInARowPng12Mp)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_UploadsInARowJpegPhone(benchmark::State &state) {
    const fs::path jpeg = setting().folder / "phone.jpg";
    if (!fs::exists(jpeg)) {
        // A phone's photograph: 12 megapixels with the fine detail that makes its file about 3 MB.
        epd::test::writeJpeg(jpeg, 4000, 3000, {.quality = 80}, [](int x, int y) {
            const auto grain = static_cast<uint8_t>(
                (((static_cast<unsigned>(x) * 73856093U) ^ (static_cast<unsigned>(y) * 19349663U)) * 2654435761U) >>
                27U);
            return epd::test::opaque(static_cast<uint8_t>(x / 16 + grain), static_cast<uint8_t>(y / 12 + grain),
                                     static_cast<uint8_t>((x + y) % 200 + grain));
        });
    }
    uploadsInARow(state, jpeg, "image/jpeg");
}
BENCHMARK(BM_UploadsInARowJpegPhone)->Unit(benchmark::kMillisecond)->Iterations(1);

// 16 uploads of the 12-megapixel PNG at once to a fresh server: its peak against a fresh server's
// for one, as only a few are decoded at once and the others wait on the disk.
void BM_UploadsAtOncePng12Mp(benchmark::State &state) {
    Setting &now = setting();
    const std::string bytes = bytesOf(pngPhoto());
    constexpr int kUploads = 16;
    for (auto _ : state) {
        const Served one(now.folder / "one", now.core());
        if (one.client().Post("/api/picture?preview=1", bytes, "image/png")->status != 200)
            state.SkipWithError("no preview");
        const double first = peakMb(one.pid);
        const Served web(now.folder / "at-once", now.core());
        std::vector<std::thread> uploads;
        std::atomic<int> answered{0};
        for (int i = 0; i < kUploads; ++i) {
            uploads.emplace_back([&] {
                const httplib::Result result = web.client().Post("/api/picture?preview=1", bytes, "image/png");
                if (result && result->status == 200) ++answered;
            });
        }
        for (std::thread &upload : uploads) upload.join();
        if (answered != kUploads) state.SkipWithError("not every upload was previewed");
        state.counters["first_peak_MB"] = first;
        state.counters["peak_16_MB"] = peakMb(web.pid);
        state.counters["x_first_peak"] = first > 0 ? peakMb(web.pid) / first : 0;
    }
    state.SetLabel("target: x_first_peak at most 2");
}
BENCHMARK(BM_UploadsAtOncePng12Mp)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

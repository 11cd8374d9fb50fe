// epd-web's costs, each printed beside its target: /api/status and /api/screen.png over a keep-alive
// connection on the loopback address (at least 2,000 requests a second), and a 12-megapixel JPEG's
// preview through /api/picture?preview=1 against converting the same file directly, as epd-img does
// (at most 1.5 times its time). The server runs in this process, on a panel that takes every picture
// at once.
#include "fixtures.h"

#include "imageconv/imageconv.h"
#include "web/server.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
constexpr const char *kToken = "00112233445566778899aabbccddeeff";

class NoDisplay final : public epd::web::Display {
public:
    void show(const epd::Canvas &) override {}
};

// A scratch folder, the server and its 12-megapixel photograph, made once for all the benchmarks.
struct Setting {
    Setting() {
        std::string name = (fs::temp_directory_path() / "epd-web-bench-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        folder = name;
        photo = folder / "photo.jpg";
        epd::test::writeJpeg(photo, 4000, 3000, {.quality = 90}, [](int x, int y) {
            return epd::test::opaque(static_cast<uint8_t>(x / 16), static_cast<uint8_t>(y / 12),
                                     static_cast<uint8_t>((x + y) % 256));
        });
        std::ifstream in(photo, std::ios::binary);
        photoBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        server = std::make_unique<epd::web::Server>(
            epd::web::ServerOptions{
                .host = "127.0.0.1", .port = 0, .state = folder / "state", .token = kToken, .limits = {}},
            display);
    }
    ~Setting() {
        server.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    Setting(const Setting &) = delete;
    Setting &operator=(const Setting &) = delete;

    httplib::Client client() const {
        httplib::Client client("127.0.0.1", server->port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_bearer_token_auth(kToken);
        client.set_read_timeout(60, 0);
        return client;
    }

    fs::path folder;
    fs::path photo;
    std::string photoBytes;
    NoDisplay display;
    std::unique_ptr<epd::web::Server> server;
};

Setting &setting() {
    static Setting instance;
    return instance;
}

void gets(benchmark::State &state, const char *path) {
    httplib::Client client = setting().client();
    for (auto _ : state) {
        const httplib::Result result = client.Get(path);
        if (!result || result->status != 200) state.SkipWithError("no answer");
    }
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("target: at least 2000 requests/s");
}

void BM_Status(benchmark::State &state) { gets(state, "/api/status"); }
BENCHMARK(BM_Status)->UseRealTime();

void BM_ScreenPng(benchmark::State &state) { gets(state, "/api/screen.png"); }
BENCHMARK(BM_ScreenPng)->UseRealTime();

void BM_ConvertJpeg12Mp(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(epd::image::convert(setting().photo));
    state.SetLabel("epd-img's conversion of the file");
}
BENCHMARK(BM_ConvertJpeg12Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewJpeg12Mp(benchmark::State &state) {
    httplib::Client client = setting().client();
    for (auto _ : state) {
        const httplib::Result result = client.Post("/api/picture?preview=1", setting().photoBytes, "image/jpeg");
        if (!result || result->status != 200) state.SkipWithError("no preview");
    }
    state.SetLabel("target: at most 1.5 x BM_ConvertJpeg12Mp");
}
BENCHMARK(BM_PreviewJpeg12Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

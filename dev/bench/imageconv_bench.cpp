// Helper of imageconv_bench.sh:
//   imageconv_bench photo WIDTH HEIGHT OUT.jpg   writes a made-up photograph (sky, sun, hills, a
//                                                face, a red balloon, grain) as a baseline JPEG,
//                                                with the tests' picture writer
//   imageconv_bench measure COMMAND [ARGS...]    runs the command and prints "SECONDS MAX_RSS_KB"
#include "fixtures.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <random>
#include <string_view>

namespace {

struct Color {
    double r, g, b;
};

Color mix(const Color &a, const Color &b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The scene at (u, v) in 0..1 across and down.
Color scene(double u, double v) {
    const double aspect = 4.0 / 3.0;
    Color c = mix({70, 120, 200}, {200, 225, 245}, v / 0.6);
    const double sun = std::hypot((u - 0.8) * aspect, v - 0.18);
    if (sun < 0.08) c = mix({255, 245, 200}, {255, 210, 90}, sun / 0.08);
    const double hill = 0.62 + 0.06 * std::sin(u * 9.0) + 0.03 * std::sin(u * 23.0 + 1.0);
    if (v > hill) c = mix({90, 150, 60}, {40, 80, 30}, std::min(1.0, (v - hill) / 0.35));
    const double face = std::hypot((u - 0.35) * aspect / 0.16, (v - 0.5) / 0.24);
    if (face < 1.0) {
        c = mix({236, 190, 160}, {190, 130, 100}, face * face);
        for (const double eye : {0.30, 0.40}) {
            if (std::hypot((u - eye) * aspect, v - 0.44) < 0.018) c = {40, 30, 25};
        }
        if (std::abs(v - 0.6) < 0.012 && std::abs(u - 0.35) < 0.05) c = {170, 50, 60};
    }
    const double hair = std::hypot((u - 0.35) * aspect / 0.17, (v - 0.36) / 0.14);
    if (hair < 1.0 && v < 0.38) c = {60, 40, 30};
    const double balloon = std::hypot((u - 0.62) * aspect / 0.09, (v - 0.35) / 0.12);
    if (balloon < 1.0) c = mix({230, 40, 40}, {140, 10, 20}, balloon);
    if (std::abs(u - 0.62) < 0.002 && v > 0.47 && v < 0.8) c = {50, 50, 50};
    return c;
}

int photo(int width, int height, const char *path) {
    std::mt19937 random(1);
    std::normal_distribution<double> grain(0.0, 6.0);
    const auto sample = [](double v) { return epd::test::wide(static_cast<uint8_t>(std::clamp(v, 0.0, 255.0))); };
    // The pixels are asked for row by row, left to right, so the grain is the same on every run.
    epd::test::writeJpeg(path, width, height, {.quality = 90}, [&](int x, int y) {
        const Color c = scene((x + 0.5) / width, (y + 0.5) / height);
        const double n = grain(random);
        return epd::test::Pixel{sample(c.r + n), sample(c.g + n), sample(c.b + n), epd::test::kFull};
    });
    return 0;
}

int measure(char **command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        std::perror(command[0]);
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        std::perror("imageconv_bench");
        return 1;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::cout << elapsed.count() << " " << usage.ru_maxrss << "\n";
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "photo" && argc == 5) return photo(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    } catch (const std::exception &error) {
        std::cerr << "imageconv_bench: " << error.what() << "\n";
        return 1;
    }
    if (mode == "measure" && argc > 2) return measure(argv + 2);
    std::cerr << "usage: imageconv_bench photo WIDTH HEIGHT OUT.jpg | measure COMMAND [ARGS...]\n";
    return 2;
}

// Damaged picture files, and the DecodeError reading one must end in.
#pragma once

#include "fixtures.h"
#include "imageio/decode_error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace epd::test {

struct Damage {
    const char *name;
    std::function<void(std::vector<uint8_t> &)> damage;  // done to the file's bytes
    imageio::DecodeFailure failure;
    std::string message;  // the decoding library's
};

inline std::string damageName(const ::testing::TestParamInfo<Damage> &info) { return info.param.name; }

// Damages the file and reads it all through read(file), which must fail as the damage says.
inline void expectDecodeError(const std::filesystem::path &file, const Damage &damage,
                              const std::function<void(const std::filesystem::path &)> &read) {
    std::vector<uint8_t> bytes = readBytes(file);
    damage.damage(bytes);
    writeBytes(file, bytes);
    try {
        read(file);
        ADD_FAILURE() << "read without an error";
    } catch (const imageio::DecodeError &error) {
        EXPECT_EQ(error.failure(), damage.failure);
        EXPECT_EQ(error.what(), damage.message);
    }
}

}  // namespace epd::test

// Folders of the tests' own in the temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace epd::test {

// A folder made empty with the object and removed with it. The process id is part of its name,
// because the test programs of two builds may run the same test at the same time.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string &name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A test with a scratch folder named after it.
class FolderTest : public ::testing::Test {
protected:
    FolderTest();

    std::filesystem::path file(const std::string &name) const { return folder_ / name; }

    ScratchFolder folder_;
};

}  // namespace epd::test

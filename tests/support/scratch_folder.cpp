/*
 * Gives a test an empty folder named after the process and the running test, and removes it when
 * the object goes.
 */
#include "scratch_folder.h"

#include <unistd.h>

#include <algorithm>

namespace epd::test {

namespace {

std::string currentTestName() {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would otherwise make nested folders.
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string &name)
    : path_(std::filesystem::path(::testing::TempDir()) / ("epd-" + std::to_string(getpid()) + "-" + name)) {
    // An earlier process with the same id may have left this folder behind.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;  // a destructor must not throw; what is left is in the temporary folder
    std::filesystem::remove_all(path_, ignored);
}

FolderTest::FolderTest() : folder_(currentTestName()) {}

}  // namespace epd::test

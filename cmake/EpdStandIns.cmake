# Stand-ins that the tests, the benchmarks and the fuzz targets share, each compiled once for all of them.
if(NOT (EPD_BUILD_TESTS OR EPD_BUILD_BENCHMARKS OR EPD_FUZZ))
    return()
endif()

# The kernel's GPIO character devices and spidev as the linux link sees them; installed, it makes the
# linux link the classic interface's current link.
if(TARGET epd_link_linux)
    add_library(epd_stand_in_kernel STATIC ${PROJECT_SOURCE_DIR}/tests/lib/link/linux/stand_in_kernel.cpp)
    # The link's interface and its private entry points, which the tests drive directly.
    target_include_directories(epd_stand_in_kernel PUBLIC ${PROJECT_SOURCE_DIR}/tests/lib/link/linux
        ${PROJECT_SOURCE_DIR}/lib/link/include ${PROJECT_SOURCE_DIR}/lib/link/linux)
    target_link_libraries(epd_stand_in_kernel PUBLIC epd_link_api epd_classic_link epd_controller)
endif()

# Pictures written and read with libpng, libjpeg and zlib directly, apart from the code under test.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
add_library(imageconv_fixtures STATIC ${PROJECT_SOURCE_DIR}/tests/picture/imageconv/fixtures.cpp)
target_include_directories(imageconv_fixtures PUBLIC ${PROJECT_SOURCE_DIR}/tests/picture/imageconv)
target_link_libraries(imageconv_fixtures PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)

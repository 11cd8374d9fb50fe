# Every link the machine can build goes into the one library (lib/link/CMakeLists.txt); EPD_LINK picks
# only the default, the link a program takes when EPD_LINK is not set in its environment:
#   linux     the kernel's GPIO character device and spidev (any current Linux on a Pi, the Pi 5 included)
#   wiringpi  the wiringPi library, loaded at run time
#   emulated  the emulated panel: a picture of every refresh
#   trace     the host link that records every call and plays an idle panel
set(EPD_LINK_CHOICES linux wiringpi emulated trace)

# The linux provider needs the kernel's GPIO uAPI v2 (Linux 5.10 headers or later).
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([[
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
int main() { return GPIO_V2_GET_LINE_IOCTL != 0 && SPI_IOC_WR_MODE != 0 ? 0 : 1; }
]] EPD_LINUX_LINK_AVAILABLE)
unset(CMAKE_REQUIRED_QUIET)

# Where wiringPi is installed it is the default on a Pi; the link loads it at run time either way.
find_library(EPD_WIRINGPI_LIBRARY NAMES wiringPi)

set(_epd_is_pi FALSE)
if(EXISTS /proc/device-tree/model)
    file(READ /proc/device-tree/model _epd_model)
    if(_epd_model MATCHES "Raspberry Pi")
        set(_epd_is_pi TRUE)
    endif()
endif()

if(_epd_is_pi AND EPD_WIRINGPI_LIBRARY)
    set(_epd_default_link wiringpi)
elseif(_epd_is_pi)
    set(_epd_default_link linux)
else()
    set(_epd_default_link emulated)
endif()

set(EPD_LINK ${_epd_default_link} CACHE STRING "The default link of the programs: ${EPD_LINK_CHOICES}")
set_property(CACHE EPD_LINK PROPERTY STRINGS ${EPD_LINK_CHOICES})
# A build tree configured when EPD_LINK chose the only link: its "host" is now the emulated panel by default.
if(EPD_LINK STREQUAL "host")
    set(EPD_LINK emulated CACHE STRING "The default link of the programs: ${EPD_LINK_CHOICES}" FORCE)
endif()
if(NOT EPD_LINK IN_LIST EPD_LINK_CHOICES)
    message(FATAL_ERROR "EPD_LINK is '${EPD_LINK}'; choose one of: ${EPD_LINK_CHOICES}")
endif()
if(EPD_LINK STREQUAL "linux" AND NOT EPD_LINUX_LINK_AVAILABLE)
    message(FATAL_ERROR "EPD_LINK=linux, but the kernel headers with the GPIO character-device interface v2 "
                        "(linux/gpio.h, Linux 5.10 or later) were not found. Install linux-libc-dev, "
                        "or configure with -DEPD_LINK=emulated.")
endif()
message(STATUS "Default panel link: ${EPD_LINK}")

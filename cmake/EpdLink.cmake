# Chooses the provider of the seven GPIO-library operations that the panel driver calls.
#   wiringpi  the real wiringPi library (Raspberry Pi with wiringPi installed)
#   linux     the kernel's GPIO character device and spidev (any current Linux on a Pi, the Pi 5 included)
#   host      the stand-in for machines without a panel: records every call, plays an idle panel
set(EPD_LINK_CHOICES wiringpi linux host)

find_library(EPD_WIRINGPI_LIBRARY NAMES wiringPi)

# The linux provider needs the kernel's GPIO uAPI v2 (Linux 5.10 headers or later).
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([[
#include <linux/gpio.h>
#include <linux/spi/spidev.h>
int main() { return GPIO_V2_GET_LINE_IOCTL != 0 && SPI_IOC_WR_MODE != 0 ? 0 : 1; }
]] EPD_LINUX_LINK_AVAILABLE)
unset(CMAKE_REQUIRED_QUIET)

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
    set(_epd_default_link host)
endif()

set(EPD_LINK ${_epd_default_link} CACHE STRING "Link provider for the panel driver: ${EPD_LINK_CHOICES}")
set_property(CACHE EPD_LINK PROPERTY STRINGS ${EPD_LINK_CHOICES})
if(NOT EPD_LINK IN_LIST EPD_LINK_CHOICES)
    message(FATAL_ERROR "EPD_LINK is '${EPD_LINK}'; choose one of: ${EPD_LINK_CHOICES}")
endif()
if(EPD_LINK STREQUAL "wiringpi" AND NOT EPD_WIRINGPI_LIBRARY)
    message(FATAL_ERROR "EPD_LINK=wiringpi, but the wiringPi library was not found. "
                        "Install wiringPi, or configure with -DEPD_LINK=linux (or host).")
endif()
if(EPD_LINK STREQUAL "linux" AND NOT EPD_LINUX_LINK_AVAILABLE)
    message(FATAL_ERROR "EPD_LINK=linux, but the kernel headers with the GPIO character-device interface v2 "
                        "(linux/gpio.h, Linux 5.10 or later) were not found. Install linux-libc-dev, "
                        "or configure with -DEPD_LINK=host.")
endif()
message(STATUS "Panel link provider: ${EPD_LINK}")

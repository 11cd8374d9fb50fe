# Chooses the provider of the seven GPIO-library operations that the panel driver calls.
#   wiringpi  the real wiringPi library (Raspberry Pi with wiringPi installed)
#   host      the stand-in for machines without a panel: records every call, plays an idle panel
set(EPD_LINK_CHOICES wiringpi host)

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
                        "Install wiringPi, or configure with -DEPD_LINK=host.")
endif()
message(STATUS "Panel link provider: ${EPD_LINK}")

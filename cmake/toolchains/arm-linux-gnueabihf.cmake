# 32-bit ARM with hardware floating point (armhf: Raspberry Pi OS 32-bit, Debian armhf) with
# Debian's cross compiler. Its time_t has 32 bits.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(EPD_TARGET arm-linux-gnueabihf)
set(EPD_QEMU /usr/bin/qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)

# 64-bit ARM (arm64: Raspberry Pi OS 64-bit, Debian arm64) with Debian's cross compiler.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(EPD_TARGET aarch64-linux-gnu)
set(EPD_QEMU /usr/bin/qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)

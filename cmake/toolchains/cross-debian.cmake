# What both cross builds share: Debian's cross compiler for EPD_TARGET, the target's libraries from
# Debian's multiarch packages (dev/scripts/setup cross), and qemu-user to run its programs (the tests,
# through CMAKE_CROSSCOMPILING_EMULATOR). Included by the toolchain file of each target.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${EPD_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${EPD_TARGET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${EPD_TARGET})

# Multiarch keeps the target's libraries (/usr/lib/TARGET) and headers beside the host's, under
# /usr, where the compiler and CMake look for them by the library architecture; pkg-config is told.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${EPD_TARGET}/pkgconfig:/usr/share/pkgconfig)

# The target's loader and libraries are where multiarch put them, so qemu needs no prefix of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${EPD_QEMU})

// The Linux link provider: the seven GPIO-library operations on what every current Linux on a
// Raspberry Pi offers, the kernel's GPIO character device (uAPI v2) and its SPI device. Lines are
// found by name on whichever /dev/gpiochip* carries them, so the renumbered chips of the Pi 5 work.
//
// The provider reaches the kernel only through the calls of a Kernel table, so that a stand-in
// can answer them on machines without GPIO or SPI devices.
#pragma once

#include <dirent.h>

namespace epd::linux_link {

struct Kernel {
    int (*open)(const char *path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void *arg);
    DIR *(*opendir)(const char *path);
    dirent *(*readdir)(DIR *dir);
    int (*closedir)(DIR *dir);
};

// Releases every line and device held through the current kernel, then makes all further calls
// through the given one; nullptr restores the real system calls.
void useKernel(const Kernel *kernel);

}  // namespace epd::linux_link

// Descriptors 0, 1 and 2 open before anything else opens a file. A desktop may start the player
// with one of them closed; the next file opened would then take its number, and what the
// program writes to standard output or error would go into it (the X connection, which then
// stalls the program for good, or a save file). For the launcher and the player program alike:
// header only, on the C library alone.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

// Puts "/dev/null" on each of the three that is closed: reading gives an end of file, writing
// goes nowhere. A number it cannot fill stays closed.
inline void openStandardDescriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, as the ones below it are open.
    const int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0 || opened == descriptor) continue;
    dup2(opened, descriptor);
    close(opened);
  }
}

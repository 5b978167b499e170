// The program a player starts: it opens the standard descriptors that are closed, holds SIGINT,
// SIGTERM and SIGHUP back and runs the player beside it ("qkplayer-bin" in the same folder, with
// the same arguments), which takes them once its handler is in place. Mapping the player's libraries takes a noticeable
// time before any code of the player can run; a signal in that time now waits for the handler, which ends the player
// with exit code 0, instead of ending the process with the signal's own status. This program is linked statically: it
// runs its first instruction without a dynamic loader.
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "player/linux/StandardDescriptors.h"

namespace {

constexpr char kPlayerProgram[] = "qkplayer-bin";
// What to do when the player program cannot be run: it is installed beside this one.
constexpr char kLayOut[] =
    "lay the player out whole again (cmake --install BUILD --prefix FOLDER puts qkplayer-bin beside qkplayer)";

// The player program's path: this program's folder and its name. False when it does not fit.
bool playerProgramPath(char (&path)[PATH_MAX]) {
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return false;
  path[length] = '\0';
  char* slash = strrchr(path, '/');
  if (slash == nullptr) return false;
  const size_t folder = static_cast<size_t>(slash + 1 - path);
  if (folder + sizeof kPlayerProgram > sizeof path) return false;
  memcpy(slash + 1, kPlayerProgram, sizeof kPlayerProgram);
  return true;
}

}  // namespace

int main(int, char** argv) {
  // Inherited by the player, which opens its files (the X connection first) after these.
  openStandardDescriptors();
  sigset_t quits;
  sigemptyset(&quits);
  sigaddset(&quits, SIGINT);
  sigaddset(&quits, SIGTERM);
  sigaddset(&quits, SIGHUP);
  // Held back across the exec: the mask and what is pending stay with the process.
  sigprocmask(SIG_BLOCK, &quits, nullptr);
  // A line below to a pipe whose reader has gone ends this program with its exit code, 1.
  signal(SIGPIPE, SIG_IGN);
  char path[PATH_MAX];
  if (!playerProgramPath(path)) {
    fprintf(stderr, "qkplayer: cannot find the player program %s beside this one; %s\n", kPlayerProgram, kLayOut);
    return 1;
  }
  execv(path, argv);
  fprintf(stderr, "qkplayer: cannot start %s: %s; %s\n", path, strerror(errno), kLayOut);
  return 1;
}

// qkpack: makes game folders from a JSON description and describes game folders as JSON.
// See README.md.
#include <cstring>

#include "base/QKDebugLog.h"
#include "qkpack/QKPackCommands.h"

int main(int argc, char** argv) {
  // The loading's line per pack is noise to build and dump; failures reach standard error as
  // the command's own message. load loads as the player does, its lines included.
  if (argc < 2 || std::strcmp(argv[1], "load") != 0) setDebugLogSink([](const char*, void*) {}, nullptr);
  return runQkpack(argc, argv);
}

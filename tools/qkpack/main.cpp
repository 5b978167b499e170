// qkpack: makes game folders from a JSON description and describes game folders as JSON.
// See README.md.
#include "base/QKDebugLog.h"
#include "qkpack/QKPackCommands.h"

int main(int argc, char** argv) {
  // The loading's line per pack is noise here; failures reach standard error as the
  // command's own message.
  setDebugLogSink([](const char*, void*) {}, nullptr);
  return runQkpack(argc, argv);
}

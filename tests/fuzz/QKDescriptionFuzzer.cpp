// Arbitrary bytes as a package tool description, read and built as `qkpack build` reads and
// builds it, short of writing the game: a description that does not build must be refused with
// an exception of the standard library's family, in one line, and never crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "fuzz/QKFuzzSupport.h"
#include "qkpack/QKPackCommands.h"
#include "qkpack/QKPackDescription.h"

namespace {

const QKPackDefaults* defaults = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qkfuzz::silenceLog();
  static const QKPackDefaults captured = QKPackDefaults::capture();
  defaults = &captured;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    buildDescribedModels(parseDescription(text), *defaults);
  } catch (const std::exception& refused) {
    const std::string line = refused.what();
    if (line.find('\n') != std::string::npos || line.size() > 400) {
      std::fprintf(stderr, "a refusal of %zu bytes that is not one short line: %.400s\n", line.size(), line.c_str());
      std::abort();
    }
  }
  QKModelController::getInstance()->clear();
  qkfuzz::releaseAutoreleased();
  qkfuzz::checkNoPooledObjectLeaked();
  return 0;
}

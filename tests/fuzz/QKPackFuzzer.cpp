// Arbitrary bytes as a pack, read in both passes: the loader must refuse damaged data with
// an exception of the standard library's family and never crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz/QKFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qkfuzz::silenceLog();
  qkfuzz::useEveryClassesKeys();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QKModelController* controller = QKModelController::getInstance();
  for (int phase = 0; phase < 2; ++phase) {
    try {
      controller->parsePack(data, size, phase);
    } catch (const std::exception&) {
      // A damaged pack; the load steps end the load with this text.
    }
  }
  controller->clear();
  qkfuzz::releaseAutoreleased();
  qkfuzz::checkNoPooledObjectLeaked();
  return 0;
}

// Arbitrary bytes as a sprite atlas's frame list (.plist): the property list is read, then its
// frames; the reading must end, and refuse with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/2d/AtlasFrameList.h"
#include "engine/platform/PropertyList.h"
#include "fuzz/QKFuzzFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qkfuzz::quietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const std::optional<engine::PlistValue> document =
      engine::parsePropertyList(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!document) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::optional<engine::AtlasFrameList> list = engine::readAtlasFrameList(*document, &error);
  if (!list && error.empty()) std::abort();
  return 0;
}

// Arbitrary bytes as a sound file, checked by its header as the player checks every sound
// before a decoder sees it: the check must end, and the layout of a file it passes must lie
// inside the file, with a header written anew that holds the samples' count.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/audio/SoundFileCheck.h"
#include "fuzz/QKFuzzFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qkfuzz::quietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SDL_RWops* file = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (file == nullptr) return 0;  // SDL takes no empty memory
  const engine::SoundFileCheck check = engine::checkSoundFile(file);
  SDL_RWclose(file);
  if (!check.problem.empty()) {
    if (!check.layout.header.empty()) std::abort();
    return 0;
  }
  const engine::SoundFileLayout& layout = check.layout;
  if (!layout.header.empty()) {
    if (layout.samplesAt > size || layout.sampleBytes > size - layout.samplesAt || layout.sampleBytes == 0) {
      std::abort();
    }
  }
  return 0;
}

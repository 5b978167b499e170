// Arbitrary bytes as a sound file, checked by its header as the player checks every sound
// before a decoder sees it: the check must end, and the layout of a file it passes must lie
// inside the file, with a header written anew that holds the samples' count. A file of no other
// kind goes to the module check, which asks the module decoder in a program of its own
// (qkplayer-module-check, the build's), bounded in memory and processor time, as the player does.
// A file that passes of a kind the player decodes as an effect (Ogg, FLAC, MP3, a module of any
// format the module decoder reads, and AIFF, read through its laid-out header) is then decoded as
// the player decodes an effect of it, in this process, here with a bound of a second: the decode
// must end, hold no more than the bound, and be refused as too long exactly when it would pass it.
// The audio output is opened first, on SDL's silent driver, as the player opens it before it plays
// anything: the mixer lists its decoders only then, and a module is checked only when it has one
// for them.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/EffectDecoder.h"
#include "engine/audio/ModuleCheck.h"
#include "engine/audio/SoundFileCheck.h"
#include "fuzz/QKFuzzFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qkfuzz::quietLog();
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  engine::setModuleCheckProgram(QK_MODULE_CHECK_PROGRAM);
  // Held for the run.
  if (!engine::AudioDevice::acquire() || Mix_HasMusicDecoder("MOD") != SDL_TRUE) {
    std::fprintf(stderr, "the mixer did not open with a module decoder: %s\n", SDL_GetError());
    std::abort();
  }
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
    // A WAV goes to the mixer's own loader.
    if (check.kind != engine::SoundKind::kAiff) return 0;
  }
  // A second of the output: 44.1 kHz, 16-bit stereo.
  constexpr std::uint64_t kBound = 44100 * 4;
  SDL_RWops* again = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (again != nullptr) again = engine::openLaidOutFile(again, check.layout);
  if (again == nullptr) return 0;
  const engine::EffectDecode decoded = engine::decodeEffect(again, check.kind, kBound);
  if (decoded.chunk != nullptr) {
    if (decoded.chunk->alen == 0 || decoded.chunk->alen > kBound || decoded.tooLong) std::abort();
    Mix_FreeChunk(decoded.chunk);
  } else if (decoded.problem.empty()) {
    std::abort();
  }
  return 0;
}

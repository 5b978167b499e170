// Sound effects of the kinds that stream (Ogg Vorbis, FLAC, MP3, modules) and of AIFF, decoded in
// pieces and no further than an effect may last.
#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/SoundFileCheck.h"

struct SDL_RWops;
struct Mix_Chunk;

namespace engine {

// What an effect of the open output may hold at most: kSoundMaxEffectSeconds at its rate, in
// its format; 0 when the output is not open.
std::uint64_t effectBoundBytes();

struct EffectDecode {
  Mix_Chunk* chunk = nullptr;  // for Mix_FreeChunk; null when the file is refused
  std::string problem;         // why, as words that follow "the file: "
  bool tooLong = false;        // refused for its length alone
  bool stopped = false;        // given up as the workers stop (soundWorkStopped): nothing of the file
};

// Decodes the file of the kind given with the decoder SDL_mixer uses for it as an effect
// (libvorbisfile for every Ogg file, libFLAC, libmpg123, libmodplug with the mixer's settings:
// the module decoder, not the file's tag, tells which tracker format it is), or for AIFF and
// AIFF-C, as laid out by the check (openLaidOutFile), by reading its samples as the music decoder
// does (8 to 32-bit integers, big or little-endian, 32 and 64-bit floats, mu-law and A-law), a
// piece at a time, converting each piece to the output's format, and stops as soon as the sound it holds would pass
// `boundBytes`, whatever the file's header claims: a song that loops for ever or an hour of
// speech costs the bound and the time to decode it, and is refused as too long. The output
// must be open. Closes `file`. Any thread: the effect player decodes beside the frame loop, and a
// decode gives up at its next piece when the workers stop.
EffectDecode decodeEffect(SDL_RWops* file, SoundKind kind, std::uint64_t boundBytes);

// Tests: called on the decoding thread as a module's decode has taken the module library
// (ModuleLibraryHold.h), before it decodes; null for none. A test holds the decode there for as
// long as it likes.
void setModuleLibraryHeldForTesting(void (*held)());

}  // namespace engine

// The check a sound file passes, by its header alone, before a decoder sees it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct SDL_RWops;

namespace engine {

// The lowest sample rate a sound file may declare. Below it the decoders' conversion to the
// output's rate grows without bound: a WAV of 100 KB at 1 Hz took 1.8 GB as music and 900 MB
// as an effect.
inline constexpr std::uint32_t kSoundMinRate = 1000;
// The highest sample rate a sound file may declare: the highest audio hardware runs at. The
// mixer's music decoder falls silent from about 40 times the output's rate (1.8 MHz at 44.1 kHz).
inline constexpr std::uint32_t kSoundMaxRate = 768000;
// The most channels SDL converts from.
inline constexpr unsigned kSoundMaxChannels = 8;
// The longest an effect may play: the mixer holds an effect decoded whole, at the output's
// rate and in its format (176 KB a second at 44.1 kHz, 16-bit stereo), and a file of a few
// kilobytes may play for hours.
inline constexpr double kSoundMaxEffectSeconds = 60.0;

// Why an effect is refused when its sound is longer than that: it plays as music, streamed.
std::string effectTooLongProblem();

// How an AIFF file's samples are stored: signed integers big-endian (as a plain AIFF file holds
// them) or little-endian, 8-bit unsigned, big-endian floating point, mu-law or A-law.
enum class AiffStorage {
  kNone,  // none that plays
  kSigned8,
  kUnsigned8,
  kSigned16,
  kSigned16LittleEndian,
  kSigned24,
  kSigned24LittleEndian,
  kSigned32,
  kSigned32LittleEndian,
  kFloat32,
  kFloat64,
  kMuLaw,
  kALaw,
};

// The storage of the `bits`-bit samples of a plain AIFF file (`aifc` false) or of an AIFF-C file
// of the compression named, spelt as the tools that write it spell it ("NONE" or "twos", "sowt",
// "in24", "in32", "raw ", "fl32" or "FL32", "fl64" or "FL64", "ulaw" or "ULAW" and "alaw" or
// "ALAW" declared as 8 or 16-bit).
AiffStorage aiffStorage(bool aifc, std::string_view compression, unsigned bits);

// A sound file's kind, as the mixer tells it from the file's first bytes.
enum class SoundKind { kNone, kWave, kAiff, kOgg, kFlac, kMp3, kModule };

// What a decoder reads of a file that passed. A WAV or AIFF file is given a header written
// anew from its checked format chunk, followed by the file's sample bytes, so that no other
// chunk of the file (loop points, tags, comments) reaches a decoder and the decoders' own
// chunk walks (which do not all skip the pad byte of an odd-sized chunk) see a plain file. An
// AIFF-C file's compression is written as the music decoder spells it for its sample size.
// Ogg, FLAC and MP3 files are read as they are: their decoders check their own streams.
struct SoundFileLayout {
  std::string header;           // empty: the file as it is
  std::uint64_t samplesAt = 0;  // where the sample bytes begin in the file
  std::uint64_t sampleBytes = 0;
  // Each whole sample of this many bytes handed on in the reverse of the file's order; 0: as the
  // file holds them. The music decoder reads 24-bit little-endian AIFF-C samples as noise, and
  // big-endian ones right.
  unsigned reversedSampleBytes = 0;
};

struct SoundFileCheck {
  std::string problem;        // why the file is refused, as words that follow "the file: "; empty when it passed
  std::string effectProblem;  // why a file that passed is refused as an effect; empty when it plays as one
  SoundKind kind = SoundKind::kNone;
  SoundFileLayout layout;
  // The problem says nothing of the file (a module's check cut short by the clock, a quit or a
  // lack of resources): it is to be checked again, not kept.
  bool again = false;
};

// Checks the sound file open in `file` by its size and its header: the format, told by the first
// bytes as SDL_mixer tells it (WAV, AIFF, Ogg, FLAC or MP3; a file's name does not count), then the
// channels, sample rate and sample size (an AIFF-C file's compression) it declares, for WAV and
// AIFF the length of its sample data against the file's size (a WAV data chunk of the streamed
// length 2^32 - 1 runs to the end of the file; the samples handed on are whole frames) and, as an
// effect, how long it plays. A file of none of these kinds is a module when the mixer has a module
// decoder and that decoder reads it as one (askModuleDecoder, which also bounds the memory and time
// its reading takes); how long another kind plays, and a module, its decoder tells (EffectDecoder).
// MIDI and VOC files are refused: a MIDI file as an effect is decoded whole for as long as its
// timing says (a few bytes may ask for years), and the mixer has no VOC music decoder. Walks a
// WAV's or AIFF's chunks from memory, a window of the file at a time, so that the check takes time
// in proportion to the bytes it walks at the speed of memory; reads nothing past the header, so
// that a long piece of music, which streams, costs a few small reads. The same check serves effects
// and music. Leaves the file's position anywhere. Any thread (the players check beside the frame
// loop).
SoundFileCheck checkSoundFile(SDL_RWops* file);

// The file that passed as its decoders read it (see SoundFileLayout): the rewritten header, then
// the sample bytes of `file`, which it owns and closes; `file` itself when the layout has no
// header; null when there is no memory for it (`file` is then closed). Read only; each read of
// the samples seeks `file` first, so that a decoder may share nothing else with it.
SDL_RWops* openLaidOutFile(SDL_RWops* file, SoundFileLayout layout);

}  // namespace engine

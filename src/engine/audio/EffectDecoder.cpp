#include "engine/audio/EffectDecoder.h"

#include <FLAC/stream_decoder.h>
#include <SDL.h>
#include <SDL_mixer.h>
#include <libmodplug/modplug.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/audio/ModuleLibraryHold.h"
#include "engine/audio/SoundFileCheck.h"
#include "engine/audio/SoundWork.h"

namespace engine {
namespace {

// The most of a decoder's samples converted at once: 16 KB of the slowest rate a sound may
// have grows to under 3 MB at the output's rate.
constexpr std::size_t kMostBytesAPiece = 16 * 1024;
// The first room for the decoded sound; it doubles as the sound grows, up to the bound.
constexpr std::size_t kFirstRoom = 64 * 1024;

std::string decimal(std::uint64_t value) { return std::to_string(value); }

// The decoded sound of one effect, in the output's format: never more than the bound.
class BoundedSound {
 public:
  explicit BoundedSound(std::uint64_t bound) : bound_(bound) { Mix_QuerySpec(&outRate_, &outFormat_, &outChannels_); }
  ~BoundedSound() {
    if (stream_ != nullptr) SDL_FreeAudioStream(stream_);
    SDL_free(data_);
  }
  BoundedSound(const BoundedSound&) = delete;
  BoundedSound& operator=(const BoundedSound&) = delete;

  // The decoder's format from here on; what is held in the previous one is converted first.
  bool from(SDL_AudioFormat format, int channels, long rate) {
    if (!finish()) return false;
    if (channels <= 0 || static_cast<unsigned>(channels) > kSoundMaxChannels) {
      return fail("its decoder gives " + decimal(static_cast<std::uint64_t>(std::max(channels, 0))) +
                  " channels, not 1 to " + decimal(kSoundMaxChannels));
    }
    if (rate < static_cast<long>(kSoundMinRate) || rate > static_cast<long>(kSoundMaxRate)) {
      return fail("its decoder gives a rate of " + decimal(static_cast<std::uint64_t>(std::max(rate, 0L))) +
                  " Hz, not one from " + decimal(kSoundMinRate) + " Hz that can be played");
    }
    stream_ = SDL_NewAudioStream(format, static_cast<Uint8>(channels), static_cast<int>(rate), outFormat_,
                                 static_cast<Uint8>(outChannels_), outRate_);
    if (stream_ == nullptr) return fail(SDL_GetError());
    return true;
  }

  // Adds decoded samples in the format last given; false when the sound is refused.
  bool put(const void* samples, std::size_t bytes) {
    if (stream_ == nullptr) return fail("its decoder gave samples of no format");
    if (soundWorkStopped()) {
      stopped = true;
      return fail("the player is quitting");
    }
    const auto* at = static_cast<const Uint8*>(samples);
    while (bytes > 0) {
      const std::size_t piece = std::min(bytes, kMostBytesAPiece);
      if (SDL_AudioStreamPut(stream_, at, static_cast<int>(piece)) != 0) return fail(SDL_GetError());
      if (!drain()) return false;
      at += piece;
      bytes -= piece;
    }
    return true;
  }

  // Converts what the stream still holds; false when the sound is refused.
  bool finish() {
    if (!problem.empty()) return false;
    if (stream_ == nullptr) return true;
    const bool drained = SDL_AudioStreamFlush(stream_) == 0 && drain();
    SDL_FreeAudioStream(stream_);
    stream_ = nullptr;
    return drained || fail(problem.empty() ? SDL_GetError() : problem);
  }

  // The sound as a chunk the mixer frees, whole frames of the output; null with a problem.
  Mix_Chunk* chunk() {
    if (!finish()) return nullptr;
    const std::size_t frame = static_cast<std::size_t>(SDL_AUDIO_BITSIZE(outFormat_) / 8 * outChannels_);
    held_ -= frame == 0 ? 0 : held_ % frame;
    if (held_ == 0) {
      fail("it holds no whole sample");
      return nullptr;
    }
    auto* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
    if (chunk == nullptr) {
      fail("there is no memory for it");
      return nullptr;
    }
    if (auto* fitted = static_cast<Uint8*>(SDL_realloc(data_, held_)); fitted != nullptr) data_ = fitted;
    chunk->allocated = 1;  // Mix_FreeChunk frees the samples with SDL_free
    chunk->abuf = data_;
    chunk->alen = static_cast<Uint32>(held_);
    chunk->volume = MIX_MAX_VOLUME;
    data_ = nullptr;
    held_ = 0;
    return chunk;
  }

  bool fail(const std::string& why) {
    if (problem.empty()) problem = why.empty() ? "its decoder failed" : why;
    return false;
  }

  std::string problem;
  bool tooLong = false;
  bool stopped = false;

 private:
  // Moves what the stream converted into the sound, unless it would pass the bound.
  bool drain() {
    const int ready = SDL_AudioStreamAvailable(stream_);
    if (ready <= 0) return true;
    const std::size_t wanted = held_ + static_cast<std::size_t>(ready);
    if (wanted > bound_) {
      tooLong = true;
      return fail(effectTooLongProblem());
    }
    if (wanted > room_) {
      std::size_t room = std::max(room_ * 2, std::max(wanted, kFirstRoom));
      room = static_cast<std::size_t>(std::min<std::uint64_t>(room, bound_));
      auto* grown = static_cast<Uint8*>(SDL_realloc(data_, room));
      if (grown == nullptr) return fail("there is no memory for it");
      data_ = grown;
      room_ = room;
    }
    const int got = SDL_AudioStreamGet(stream_, data_ + held_, ready);
    if (got < 0) return fail(SDL_GetError());
    held_ += static_cast<std::size_t>(got);
    return true;
  }

  std::uint64_t bound_;
  int outRate_ = 0;
  Uint16 outFormat_ = AUDIO_S16SYS;
  int outChannels_ = 0;
  SDL_AudioStream* stream_ = nullptr;
  Uint8* data_ = nullptr;
  std::size_t held_ = 0;
  std::size_t room_ = 0;
};

// --- Ogg Vorbis: libvorbisfile, read as a stream (the links one after another) ---

size_t vorbisRead(void* into, size_t size, size_t count, void* file) {
  return SDL_RWread(static_cast<SDL_RWops*>(file), into, size, count);
}

void decodeVorbis(SDL_RWops* file, BoundedSound& sound) {
  const ov_callbacks callbacks{vorbisRead, nullptr, nullptr, nullptr};
  OggVorbis_File vorbis;
  if (ov_open_callbacks(file, &vorbis, nullptr, 0, callbacks) != 0) {
    sound.fail("the Ogg Vorbis decoder cannot read it");
    return;
  }
  std::array<char, 4096> pcm;
  int link = -1;
  for (int current = -1;;) {
    const long got = ov_read(&vorbis, pcm.data(), static_cast<int>(pcm.size()), 0, 2, 1, &current);
    if (got == OV_HOLE) continue;  // a gap in the stream: the decoder goes on after it
    if (got <= 0) break;           // the end, or a stream it cannot read further
    if (current != link) {
      // A new link may have its own channels and rate.
      const vorbis_info* info = ov_info(&vorbis, -1);
      if (info == nullptr || !sound.from(AUDIO_S16LSB, info->channels, info->rate)) break;
      link = current;
    }
    if (!sound.put(pcm.data(), static_cast<std::size_t>(got))) break;
  }
  ov_clear(&vorbis);
}

// --- FLAC: libFLAC's stream decoder, a frame at a time ---

struct FlacRun {
  SDL_RWops* file;
  BoundedSound& sound;
  unsigned channels = 0;
  unsigned rate = 0;
  std::vector<Sint32> interleaved;
};

FLAC__StreamDecoderReadStatus flacRead(const FLAC__StreamDecoder*, FLAC__byte* into, size_t* bytes, void* run) {
  *bytes = SDL_RWread(static_cast<FlacRun*>(run)->file, into, 1, *bytes);
  return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus flacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const channels[], void* context) {
  auto& run = *static_cast<FlacRun*>(context);
  const FLAC__FrameHeader& header = frame->header;
  if (header.bits_per_sample == 0 || header.bits_per_sample > 32) {
    run.sound.fail("its FLAC frames declare " + decimal(header.bits_per_sample) + "-bit samples");
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  if (header.channels != run.channels || header.sample_rate != run.rate) {
    if (!run.sound.from(AUDIO_S32SYS, static_cast<int>(header.channels), static_cast<long>(header.sample_rate))) {
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    run.channels = header.channels;
    run.rate = header.sample_rate;
  }
  // Each channel's samples, left-aligned in 32 bits and interleaved.
  const unsigned shift = 32 - header.bits_per_sample;
  run.interleaved.resize(std::size_t{header.blocksize} * header.channels);
  for (unsigned i = 0; i < header.blocksize; ++i) {
    for (unsigned channel = 0; channel < header.channels; ++channel) {
      run.interleaved[std::size_t{i} * header.channels + channel] =
          static_cast<Sint32>(static_cast<Uint32>(channels[channel][i]) << shift);
    }
  }
  return run.sound.put(run.interleaved.data(), run.interleaved.size() * sizeof(Sint32))
             ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
             : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

// A frame that does not decode is skipped, as the mixer's decoder skips it.
void flacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

void decodeFlac(SDL_RWops* file, BoundedSound& sound) {
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  if (decoder == nullptr) {
    sound.fail("there is no memory for its decoder");
    return;
  }
  FlacRun run{file, sound, 0, 0, {}};
  if (FLAC__stream_decoder_init_stream(decoder, flacRead, nullptr, nullptr, nullptr, nullptr, flacWrite, nullptr,
                                       flacError, &run) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    sound.fail("the FLAC decoder cannot read it");
  } else {
    // Each step reads on in the file, so the file's end ends the walk.
    while (sound.problem.empty() && FLAC__stream_decoder_process_single(decoder) &&
           FLAC__stream_decoder_get_state(decoder) != FLAC__STREAM_DECODER_END_OF_STREAM) {
    }
    if (sound.problem.empty() && FLAC__stream_decoder_get_state(decoder) > FLAC__STREAM_DECODER_END_OF_STREAM) {
      sound.fail("the FLAC decoder cannot read it");
    }
  }
  FLAC__stream_decoder_delete(decoder);
}

// --- MP3: libmpg123, 16-bit samples at the rate of the stream ---

mpg123_ssize_t mp3Read(void* file, void* into, size_t bytes) {
  return static_cast<mpg123_ssize_t>(SDL_RWread(static_cast<SDL_RWops*>(file), into, 1, bytes));
}

off_t mp3Seek(void* file, off_t offset, int whence) {
  const int from = whence == SEEK_SET ? RW_SEEK_SET : whence == SEEK_CUR ? RW_SEEK_CUR : RW_SEEK_END;
  return static_cast<off_t>(SDL_RWseek(static_cast<SDL_RWops*>(file), offset, from));
}

void decodeMp3(SDL_RWops* file, BoundedSound& sound) {
  static const bool ready = mpg123_init() == MPG123_OK;
  int error = MPG123_OK;
  mpg123_handle* decoder = ready ? mpg123_new(nullptr, &error) : nullptr;
  if (decoder == nullptr) {
    sound.fail("the MP3 decoder cannot start");
    return;
  }
  // Quiet: a damaged stream is this line's business, not the decoder's own lines on stderr.
  mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_format_none(decoder);
  const long* rates = nullptr;
  std::size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (std::size_t i = 0; i < rateCount; ++i) {
    mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  if (mpg123_replace_reader_handle(decoder, mp3Read, mp3Seek, nullptr) != MPG123_OK ||
      mpg123_open_handle(decoder, file) != MPG123_OK) {
    sound.fail(std::string("the MP3 decoder cannot read it: ") + mpg123_strerror(decoder));
    mpg123_delete(decoder);
    return;
  }
  std::array<unsigned char, 8192> pcm;
  for (;;) {
    std::size_t got = 0;
    const int status = mpg123_read(decoder, pcm.data(), pcm.size(), &got);
    if (status == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0;
      int encoding = 0;
      if (mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK ||
          !sound.from(AUDIO_S16SYS, channels, rate)) {
        break;
      }
    }
    if (got > 0 && !sound.put(pcm.data(), got)) break;
    if (status != MPG123_OK && status != MPG123_NEW_FORMAT) break;  // the end, or a stream it cannot read on
  }
  mpg123_close(decoder);
  mpg123_delete(decoder);
}

// --- AIFF and AIFF-C: the file as the check laid it out, its samples converted here ---

// What the stream converts an AIFF file's samples from, and how each is read into that.
enum class AiffRead { kAsTheyAre, k24BitBigEndian, k24BitLittleEndian, kMuLaw, kALaw, kFloat, kDouble };

struct AiffSamples {
  SDL_AudioFormat format = 0;  // 0: not one that plays
  unsigned bytes = 0;          // one sample in the file
  AiffRead read = AiffRead::kAsTheyAre;
};

AiffSamples aiffSamples(AiffStorage storage) {
  switch (storage) {
    case AiffStorage::kSigned8:
      return {AUDIO_S8, 1};
    case AiffStorage::kUnsigned8:
      return {AUDIO_U8, 1};
    case AiffStorage::kSigned16:
      return {AUDIO_S16MSB, 2};
    case AiffStorage::kSigned16LittleEndian:
      return {AUDIO_S16LSB, 2};
    case AiffStorage::kSigned24:
      return {AUDIO_S32SYS, 3, AiffRead::k24BitBigEndian};
    case AiffStorage::kSigned24LittleEndian:
      return {AUDIO_S32SYS, 3, AiffRead::k24BitLittleEndian};
    case AiffStorage::kSigned32:
      return {AUDIO_S32MSB, 4};
    case AiffStorage::kSigned32LittleEndian:
      return {AUDIO_S32LSB, 4};
    // Floating-point samples are read, not handed on: a NaN would reach the stream's resampler,
    // which spreads it over its neighbours.
    case AiffStorage::kFloat32:
      return {AUDIO_F32SYS, 4, AiffRead::kFloat};
    case AiffStorage::kFloat64:
      return {AUDIO_F32SYS, 8, AiffRead::kDouble};
    case AiffStorage::kMuLaw:
      return {AUDIO_S16SYS, 1, AiffRead::kMuLaw};
    case AiffStorage::kALaw:
      return {AUDIO_S16SYS, 1, AiffRead::kALaw};
    case AiffStorage::kNone:
      break;
  }
  return {};
}

// A floating-point sample as the stream takes it: full scale is 1, beyond it the output clips,
// and a NaN is silence.
float playable(double value) {
  return value >= 1.0 ? 1.0f : value <= -1.0 ? -1.0f : value == value ? static_cast<float>(value) : 0.0f;
}

// ITU-T G.711.
Sint16 fromMuLaw(std::uint8_t stored) {
  const unsigned code = ~stored & 0xFFu;
  const int magnitude = static_cast<int>((((code & 0x0Fu) << 3) + 0x84) << ((code & 0x70u) >> 4)) - 0x84;
  return static_cast<Sint16>((code & 0x80u) != 0 ? -magnitude : magnitude);
}

Sint16 fromALaw(std::uint8_t stored) {
  const unsigned code = stored ^ 0x55u;
  const unsigned segment = (code & 0x70u) >> 4;
  int magnitude = static_cast<int>((code & 0x0Fu) << 4);
  magnitude = segment == 0 ? magnitude + 8 : (magnitude + 0x108) << (segment - 1);
  return static_cast<Sint16>((code & 0x80u) != 0 ? magnitude : -magnitude);
}

// `count` samples read from `in` into `out`, in the stream's format.
void convertAiff(AiffRead read, const std::uint8_t* in, std::size_t count, std::vector<std::uint8_t>& out) {
  switch (read) {
    case AiffRead::kAsTheyAre:  // put as they are
      break;
    case AiffRead::k24BitBigEndian:
    case AiffRead::k24BitLittleEndian:
      out.resize(count * sizeof(Sint32));
      for (std::size_t i = 0; i < count; ++i, in += 3) {
        const Uint32 value = read == AiffRead::k24BitBigEndian
                                 ? static_cast<Uint32>(in[0]) << 24 | static_cast<Uint32>(in[1]) << 16 | in[2] << 8
                                 : static_cast<Uint32>(in[2]) << 24 | static_cast<Uint32>(in[1]) << 16 | in[0] << 8;
        std::memcpy(out.data() + i * sizeof value, &value, sizeof value);
      }
      break;
    case AiffRead::kMuLaw:
    case AiffRead::kALaw:
      out.resize(count * sizeof(Sint16));
      for (std::size_t i = 0; i < count; ++i) {
        const Sint16 value = read == AiffRead::kMuLaw ? fromMuLaw(in[i]) : fromALaw(in[i]);
        std::memcpy(out.data() + i * sizeof value, &value, sizeof value);
      }
      break;
    case AiffRead::kFloat:
      out.resize(count * sizeof(float));
      for (std::size_t i = 0; i < count; ++i, in += 4) {
        const std::uint32_t bits = static_cast<std::uint32_t>(in[0]) << 24 | static_cast<std::uint32_t>(in[1]) << 16 |
                                   static_cast<std::uint32_t>(in[2]) << 8 | in[3];
        float value;
        std::memcpy(&value, &bits, sizeof value);
        const float sample = playable(value);
        std::memcpy(out.data() + i * sizeof sample, &sample, sizeof sample);
      }
      break;
    case AiffRead::kDouble:
      out.resize(count * sizeof(float));
      for (std::size_t i = 0; i < count; ++i, in += 8) {
        std::uint64_t bits = 0;
        for (int b = 0; b < 8; ++b) bits = bits << 8 | in[b];
        double value;
        std::memcpy(&value, &bits, sizeof value);
        const float sample = playable(value);
        std::memcpy(out.data() + i * sizeof sample, &sample, sizeof sample);
      }
      break;
  }
}

Uint32 bigEndian32(const std::uint8_t* bytes) {
  return static_cast<Uint32>(bytes[0]) << 24 | static_cast<Uint32>(bytes[1]) << 16 |
         static_cast<Uint32>(bytes[2]) << 8 | bytes[3];
}

// Reads exactly `length` bytes; false at the file's end.
bool readAll(SDL_RWops* file, void* into, std::size_t length) {
  return length == 0 || SDL_RWread(file, into, length, 1) == 1;
}

// The laid-out file begins with "FORM", its size and "AIFF" or "AIFC", then its chunks: the
// version (AIFF-C), the common chunk and the sound data chunk, whose samples end the file.
void decodeAiff(SDL_RWops* file, BoundedSound& sound) {
  std::uint8_t form[12];
  if (!readAll(file, form, sizeof form) || std::memcmp(form, "FORM", 4) != 0 ||
      (std::memcmp(form + 8, "AIFF", 4) != 0 && std::memcmp(form + 8, "AIFC", 4) != 0)) {
    sound.fail("its AIFF header cannot be read");
    return;
  }
  const bool aifc = std::memcmp(form + 8, "AIFC", 4) == 0;
  std::array<std::uint8_t, 22> common{};
  bool haveCommon = false;
  for (std::uint8_t head[8]; readAll(file, head, sizeof head);) {
    const Uint32 length = bigEndian32(head + 4);
    if (std::memcmp(head, "SSND", 4) == 0) {
      std::uint8_t offsetAndBlock[8];
      if (!haveCommon || length < 8 || !readAll(file, offsetAndBlock, sizeof offsetAndBlock) ||
          SDL_RWseek(file, bigEndian32(offsetAndBlock), RW_SEEK_CUR) < 0) {
        break;
      }
      const unsigned channels = static_cast<unsigned>(common[0] << 8 | common[1]);
      const Uint32 frames = bigEndian32(common.data() + 2);
      const unsigned bits = static_cast<unsigned>(common[6] << 8 | common[7]);
      const std::string_view compression(reinterpret_cast<const char*>(common.data() + 18), 4);
      const AiffSamples samples = aiffSamples(aiffStorage(aifc, aifc ? compression : std::string_view(), bits));
      if (samples.format == 0) {
        std::string kind = std::to_string(bits) + "-bit samples";
        if (aifc) {
          kind += " of the compression \"";
          for (char c : compression) kind += c >= ' ' && c <= '~' ? c : '?';
          kind += '"';
        }
        sound.fail("its " + kind + " cannot be played");
        return;
      }
      // The rate, an 80-bit extended number, whole hertz as the music decoder takes it.
      const int exponent = (common[8] & 0x7F) << 8 | common[9];
      std::uint64_t mantissa = 0;
      for (int i = 10; i < 18; ++i) mantissa = mantissa << 8 | common[i];
      const double rate =
          (common[8] & 0x80) != 0 ? 0.0 : std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
      if (!sound.from(samples.format, static_cast<int>(channels), rate < 1e7 ? static_cast<long>(rate) : 0L)) return;
      // The frames the common chunk declares, a piece at a time.
      const std::size_t frameBytes = std::size_t{channels} * samples.bytes;
      const std::size_t piece = std::max<std::size_t>(1, kMostBytesAPiece / frameBytes) * frameBytes;
      std::vector<std::uint8_t> stored(piece);
      std::vector<std::uint8_t> converted;
      for (std::uint64_t left = std::uint64_t{frames} * frameBytes; left > 0;) {
        const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece));
        if (!readAll(file, stored.data(), bytes)) {
          sound.fail("its sound data is cut short");
          return;
        }
        left -= bytes;
        if (samples.read == AiffRead::kAsTheyAre) {
          if (!sound.put(stored.data(), bytes)) return;
        } else {
          convertAiff(samples.read, stored.data(), bytes / samples.bytes, converted);
          if (!sound.put(converted.data(), converted.size())) return;
        }
      }
      return;
    }
    if (std::memcmp(head, "COMM", 4) == 0 && length >= (aifc ? 22u : 18u)) {
      if (!readAll(file, common.data(), aifc ? 22 : 18)) break;
      haveCommon = true;
      if (SDL_RWseek(file, length - (aifc ? 22 : 18) + length % 2, RW_SEEK_CUR) < 0) break;
    } else if (SDL_RWseek(file, length + length % 2, RW_SEEK_CUR) < 0) {
      break;
    }
  }
  sound.fail("its AIFF header cannot be read");
}

// --- Modules: libmodplug, with the settings the mixer gave it ---

std::atomic<void (*)()> gModuleLibraryHeld{nullptr};

void decodeModule(SDL_RWops* file, BoundedSound& sound) {
  std::size_t size = 0;
  void* bytes = SDL_LoadFile_RW(file, &size, 0);
  if (bytes == nullptr || size > static_cast<std::size_t>(INT32_MAX)) {
    SDL_free(bytes);
    sound.fail("it cannot be read");
    return;
  }
  // One module decodes at a time, and module music is not mixed meanwhile.
  const ModuleLibraryHold held;
  if (auto* heldForTest = gModuleLibraryHeld.load()) heldForTest();
  // The settings hold the decoder's output format; the mixer set them when it opened.
  ModPlug_Settings settings;
  ModPlug_GetSettings(&settings);
  ModPlugFile* module = ModPlug_Load(bytes, static_cast<int>(size));
  SDL_free(bytes);
  if (module == nullptr) {
    sound.fail("the module decoder cannot read it");
    return;
  }
  const SDL_AudioFormat format = settings.mBits == 8 ? AUDIO_U8 : settings.mBits == 32 ? AUDIO_S32SYS : AUDIO_S16SYS;
  if (sound.from(format, settings.mChannels, settings.mFrequency)) {
    std::array<unsigned char, 4096> pcm;
    for (int got; (got = ModPlug_Read(module, pcm.data(), static_cast<int>(pcm.size()))) > 0;) {
      if (!sound.put(pcm.data(), static_cast<std::size_t>(got))) break;
    }
  }
  ModPlug_Unload(module);
}

}  // namespace

std::uint64_t effectBoundBytes() {
  int rate = 0;
  Uint16 format = 0;
  int channels = 0;
  if (Mix_QuerySpec(&rate, &format, &channels) == 0) return 0;
  return static_cast<std::uint64_t>(kSoundMaxEffectSeconds * rate) * static_cast<std::uint64_t>(channels) *
         (SDL_AUDIO_BITSIZE(format) / 8);
}

void setModuleLibraryHeldForTesting(void (*held)()) { gModuleLibraryHeld.store(held); }

EffectDecode decodeEffect(SDL_RWops* file, SoundKind kind, std::uint64_t boundBytes) {
  BoundedSound sound(boundBytes);
  switch (kind) {
    case SoundKind::kOgg:
      decodeVorbis(file, sound);
      break;
    case SoundKind::kFlac:
      decodeFlac(file, sound);
      break;
    case SoundKind::kMp3:
      decodeMp3(file, sound);
      break;
    case SoundKind::kModule:
      decodeModule(file, sound);
      break;
    case SoundKind::kAiff:
      decodeAiff(file, sound);
      break;
    default:
      sound.fail("it is not of a kind decoded in pieces");
      break;
  }
  SDL_RWclose(file);
  EffectDecode decoded;
  decoded.chunk = sound.chunk();
  decoded.problem = sound.problem;
  decoded.tooLong = sound.tooLong;
  decoded.stopped = sound.stopped;
  return decoded;
}

}  // namespace engine

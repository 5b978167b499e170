#include "engine/audio/SoundFileOpener.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <unordered_map>

#include "base/QKDebugLog.h"
#include "engine/audio/SoundFileCheck.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace {

constexpr unsigned useBit(SoundUse use) { return use == SoundUse::kMusic ? 2u : 1u; }
constexpr unsigned kEveryUse = 3u;

// The files refused since the output opened, each with the uses it is refused for. A decoder
// refuses a file for its own use only: the effect decoder and the music decoder do not take
// quite the same WAV formats, and a file one of them plays must not go silent for the other.
std::unordered_map<std::string, unsigned>& refusals() {
  static std::unordered_map<std::string, unsigned> files;
  return files;
}

// Refuses the file for `uses`; the line names it unless an earlier refusal did.
void refuse(const std::string& fullPath, unsigned uses, SoundUse use, const std::string& reason) {
  auto [entry, first] = refusals().try_emplace(fullPath, 0u);
  entry->second |= uses;
  if (!first) return;
  if (use == SoundUse::kMusic) {
    debugLogWhole("[SimpleAudioEngine] cannot load music %s: %s", fullPath.c_str(), reason.c_str());
  } else {
    debugLogWhole("[AudioEngine] cannot load sound %s: %s", fullPath.c_str(), reason.c_str());
  }
}

// A WAV or AIFF file as its decoders read it: the header written anew from the checked one,
// then the sample bytes of the file. Read by SDL_mixer on the audio thread while music plays;
// nothing else touches it then.
struct LaidOutFile {
  SDL_RWops* file;
  SoundFileLayout layout;
  Sint64 position = 0;

  Sint64 size() const { return static_cast<Sint64>(layout.header.size() + layout.sampleBytes); }
};

LaidOutFile& laidOut(SDL_RWops* context) { return *static_cast<LaidOutFile*>(context->hidden.unknown.data1); }

Sint64 SDLCALL laidOutSize(SDL_RWops* context) { return laidOut(context).size(); }

Sint64 SDLCALL laidOutSeek(SDL_RWops* context, Sint64 offset, int whence) {
  LaidOutFile& view = laidOut(context);
  const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? view.position : view.size();
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return SDL_SetError("seek out of range");
  view.position = base + offset;
  return view.position;
}

size_t SDLCALL laidOutRead(SDL_RWops* context, void* into, size_t size, size_t count) {
  LaidOutFile& view = laidOut(context);
  if (size == 0 || count == 0 || view.position >= view.size()) return 0;
  // As many whole objects as are left, and no product that overflows.
  const auto left = static_cast<std::uint64_t>(view.size() - view.position);
  const auto length = static_cast<Sint64>(count > left / size ? left : size * count);
  auto* out = static_cast<char*>(into);
  Sint64 done = 0;
  const auto headerSize = static_cast<Sint64>(view.layout.header.size());
  if (view.position < headerSize) {
    done = std::min(length, headerSize - view.position);
    std::memcpy(out, view.layout.header.data() + view.position, static_cast<std::size_t>(done));
  }
  if (done < length) {
    const Sint64 at = static_cast<Sint64>(view.layout.samplesAt) + (view.position + done - headerSize);
    if (SDL_RWseek(view.file, at, RW_SEEK_SET) == at) {
      done += static_cast<Sint64>(SDL_RWread(view.file, out + done, 1, static_cast<std::size_t>(length - done)));
    }
  }
  view.position += done;
  return static_cast<size_t>(done) / size;
}

size_t SDLCALL laidOutWrite(SDL_RWops*, const void*, size_t, size_t) {
  SDL_SetError("a sound file is read only");
  return 0;
}

int SDLCALL laidOutClose(SDL_RWops* context) {
  auto* view = static_cast<LaidOutFile*>(context->hidden.unknown.data1);
  const int closed = SDL_RWclose(view->file);
  delete view;
  SDL_FreeRW(context);
  return closed;
}

SDL_RWops* openLaidOut(SDL_RWops* file, SoundFileLayout layout) {
  SDL_RWops* context = SDL_AllocRW();
  if (context == nullptr) {
    SDL_RWclose(file);
    return nullptr;
  }
  context->type = SDL_RWOPS_UNKNOWN;
  context->size = laidOutSize;
  context->seek = laidOutSeek;
  context->read = laidOutRead;
  context->write = laidOutWrite;
  context->close = laidOutClose;
  context->hidden.unknown.data1 = new LaidOutFile{file, std::move(layout)};
  return context;
}

// The regular file at the path, opened for reading; null with the reason otherwise. A FIFO
// or a device under a sound's name must not block the player.
SDL_RWops* openRegularFile(const std::string& fullPath, std::string& reason) {
  const int fd = open(fullPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Missing or unreadable: the game's files were copied without it.
    reason = std::generic_category().message(errno) + ": " + copyAgainAdvice(fullPath);
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    reason = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
    close(fd);
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "rb");
  if (stream == nullptr) {
    reason = std::generic_category().message(errno);
    close(fd);
    return nullptr;
  }
  SDL_RWops* file = SDL_RWFromFP(stream, SDL_TRUE);
  if (file == nullptr) {
    reason = SDL_GetError();
    std::fclose(stream);
  }
  return file;
}

}  // namespace

SDL_RWops* openSoundFile(const std::string& fullPath, SoundUse use, SoundKind* kind) {
  if (auto found = refusals().find(fullPath); found != refusals().end() && (found->second & useBit(use)) != 0) {
    return nullptr;
  }
  // What is wrong with the file itself is wrong for every use.
  std::string reason;
  SDL_RWops* file = openRegularFile(fullPath, reason);
  if (file == nullptr) {
    refuse(fullPath, kEveryUse, use, reason);
    return nullptr;
  }
  SoundFileCheck check = checkSoundFile(file);
  if (!check.problem.empty()) {
    SDL_RWclose(file);
    refuse(fullPath, kEveryUse, use, check.problem);
    return nullptr;
  }
  if (use == SoundUse::kEffect && !check.effectProblem.empty()) {
    SDL_RWclose(file);
    refuse(fullPath, useBit(use), use, check.effectProblem);
    return nullptr;
  }
  if (kind != nullptr) *kind = check.kind;
  if (!check.layout.header.empty()) {
    file = openLaidOut(file, std::move(check.layout));
    if (file == nullptr) refuse(fullPath, useBit(use), use, SDL_GetError());
  } else if (SDL_RWseek(file, 0, RW_SEEK_SET) != 0) {
    refuse(fullPath, useBit(use), use, SDL_GetError());
    SDL_RWclose(file);
    return nullptr;
  }
  return file;
}

void refuseSoundFile(const std::string& fullPath, SoundUse use, const std::string& reason) {
  refuse(fullPath, useBit(use), use, reason);
}

void forgetSoundFileRefusals() { refusals().clear(); }

}  // namespace engine

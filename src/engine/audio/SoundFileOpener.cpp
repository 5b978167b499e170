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
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "base/QKDebugLog.h"
#include "engine/audio/SoundFileCheck.h"
#include "engine/audio/SoundWork.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"

namespace engine {
namespace {

constexpr unsigned useBit(SoundUse use) { return use == SoundUse::kMusic ? 2u : 1u; }
constexpr unsigned kEveryUse = 3u;
// A refusal for no use: the check is to be made again.
constexpr unsigned kNoUse = 0u;

// The players open files beside the frame loop, on threads of their own: the refusals and the
// kept checks are shared under this lock, held for no read or check of a file.
std::mutex& tablesLock() {
  static std::mutex lock;
  return lock;
}

// A file refused since the output opened: the uses it is refused for (a decoder refuses a file
// for its own use only: the effect decoder and the music decoder do not take quite the same WAV
// formats, and a file one of them plays must not go silent for the other), and which of its lines
// were written: the one that says why the file is refused, and the one that says its check was
// cut short (after which the check made again may still say why).
struct Refusal {
  unsigned uses = kNoUse;
  bool named = false;
  bool namedCut = false;
};

std::unordered_map<std::string, Refusal>& refusals() {
  static std::unordered_map<std::string, Refusal> files;
  return files;
}

// Refuses the file for `uses`, `cut` when its check was cut short. The music's worker, the effects'
// workers and a screen's entry may meet one file side by side: the line is the same whichever
// does, and the first writes it.
void refuse(const std::string& fullPath, unsigned uses, const std::string& reason, bool cut = false) {
  {
    std::lock_guard lock(tablesLock());
    Refusal& refusal = refusals()[fullPath];
    refusal.uses |= uses;
    bool& named = cut ? refusal.namedCut : refusal.named;
    if (refusal.named || named) return;
    named = true;
  }
  debugLogWhole("[AudioEngine] cannot load sound %s: %s", fullPath.c_str(), reason.c_str());
}

// What tells one version of a file from another: a file written again, in place or under the
// same name, has another size or change time.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  explicit FileIdentity(const struct stat& info)
      : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), changed(info.st_ctim) {}
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

// The checks of the files opened since the output opened, each kept while its file is the same:
// a screen's music is opened again at every entry of the screen, and a header walked once (a
// WAV may hold millions of chunks) is not walked again. At most this many are kept; a game holds
// a few dozen sounds.
constexpr std::size_t kMostKeptChecks = 1024;

struct KeptCheck {
  FileIdentity identity;
  SoundFileCheck check;
};

std::unordered_map<std::string, KeptCheck>& keptChecks() {
  static std::unordered_map<std::string, KeptCheck> checks;
  return checks;
}

// The check of the file open in `file`, as kept for its path when the file is the same.
// Only what the file itself answered is kept: a check cut short is made again at the next open.
SoundFileCheck checkOnce(const std::string& fullPath, SDL_RWops* file, const FileIdentity& identity) {
  {
    std::lock_guard lock(tablesLock());
    auto& kept = keptChecks();
    if (auto found = kept.find(fullPath); found != kept.end()) {
      if (found->second.identity == identity) return found->second.check;
      kept.erase(found);
    }
  }
  SoundFileCheck check = checkSoundFile(file);
  if (check.again) return check;
  std::lock_guard lock(tablesLock());
  auto& kept = keptChecks();
  if (kept.size() >= kMostKeptChecks) kept.erase(kept.begin());
  kept.insert_or_assign(fullPath, KeptCheck{identity, check});
  return check;
}

// The regular file at the path, opened for reading, and its identity; null with the reason
// otherwise. A FIFO or a device under a sound's name must not block the player.
SDL_RWops* openRegularFile(const std::string& fullPath, struct stat& info, std::string& reason) {
  const int fd = open(fullPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Missing or unreadable: the game's files were copied without it.
    reason = std::generic_category().message(errno) + ": " + copyAgainAdvice(fullPath);
    return nullptr;
  }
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

bool soundFileRefused(const std::string& fullPath, SoundUse use) {
  std::lock_guard lock(tablesLock());
  auto found = refusals().find(fullPath);
  return found != refusals().end() && (found->second.uses & useBit(use)) != 0;
}

SDL_RWops* openSoundFile(const std::string& fullPath, SoundUse use, SoundKind* kind) {
  if (soundFileRefused(fullPath, use)) return nullptr;
  // What is wrong with the file itself is wrong for every use.
  std::string reason;
  struct stat info {};
  SDL_RWops* file = openRegularFile(fullPath, info, reason);
  if (file == nullptr) {
    refuse(fullPath, kEveryUse, reason);
    return nullptr;
  }
  SoundFileCheck check = checkOnce(fullPath, file, FileIdentity(info));
  if (!check.problem.empty()) {
    SDL_RWclose(file);
    // A check the quit or the player's own stop cut short is no news; one the clock or a lack of
    // resources cut is named once, and made again at the next play.
    if (!check.again) {
      refuse(fullPath, kEveryUse, check.problem);
    } else if (!soundWorkStopped() && !GLViewImpl::quitRequested()) {
      refuse(fullPath, kNoUse, check.problem, true);
    }
    return nullptr;
  }
  if (use == SoundUse::kEffect && !check.effectProblem.empty()) {
    SDL_RWclose(file);
    refuse(fullPath, useBit(use), check.effectProblem);
    return nullptr;
  }
  if (kind != nullptr) *kind = check.kind;
  if (!check.layout.header.empty()) {
    file = openLaidOutFile(file, std::move(check.layout));
    if (file == nullptr) refuse(fullPath, useBit(use), SDL_GetError());
  } else if (SDL_RWseek(file, 0, RW_SEEK_SET) != 0) {
    refuse(fullPath, useBit(use), SDL_GetError());
    SDL_RWclose(file);
    return nullptr;
  }
  return file;
}

void refuseSoundFile(const std::string& fullPath, SoundUse use, const std::string& reason) {
  refuse(fullPath, useBit(use), reason);
}

void forgetSoundFileRefusals() {
  std::lock_guard lock(tablesLock());
  refusals().clear();
  keptChecks().clear();
}

}  // namespace engine

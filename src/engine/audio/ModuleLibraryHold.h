// The module decoder (libmodplug) mixes every module in buffers of its own, shared by all: a
// module effect's decode and the module music the audio thread mixes must not use them at once.
// While a decode holds the module library, module music is not mixed: it stands still where it
// was, and plays on when the decode ends. This is apart from the game's pause and resume of the
// music (Mix_PauseMusic, Mix_ResumeMusic), which a decode never touches: a track the game pauses
// or resumes during a decode is paused or playing after it as the game left it.
#pragma once

#include <mutex>

struct _Mix_Music;

namespace engine {

// Starts the music as Mix_PlayMusic does (its `loops`; false, Mix_GetError saying why, when it
// cannot): a module started while a decode holds the module library is not mixed until the
// decode ends. Every start of the music goes through it. The output is open.
bool playMusicBesideModuleDecodes(_Mix_Music* music, int loops);

// The module library held for one module's decode, for the object's life: a second hold, on any
// thread, waits for the first to end. The output is open.
class ModuleLibraryHold {
 public:
  ModuleLibraryHold();
  ~ModuleLibraryHold();
  ModuleLibraryHold(const ModuleLibraryHold&) = delete;
  ModuleLibraryHold& operator=(const ModuleLibraryHold&) = delete;

 private:
  std::unique_lock<std::mutex> decoding_;
};

}  // namespace engine

// Background music: one track, streamed from its file.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct _Mix_Music;

namespace engine {

class SoundWorkers;

// Only one track plays at a time; playing another replaces it. The track is decoded
// while it plays (MP3, Ogg or WAV). Its file is checked and opened beside the frame loop
// (a module's check takes a process of its own): the track starts at the first frame after
// it is ready. Without a usable audio output (see AudioDevice) every call does nothing and
// no music is ever playing. Main thread only.
class SimpleAudioEngine {
 public:
  static SimpleAudioEngine* getInstance();
  // Stops the music, frees it and gives the audio output back. Destroying the director
  // (the program's exit) calls it.
  static void end();
  // Starts the track asked for once its file is ready. The director's frame loop calls it once
  // per frame (a frame hook, added with the instance); one atomic read when nothing is ready.
  static void pump();

  // Starts the file (a resource name, see FileUtils) from its beginning, once or
  // looping, in place of the current track: at once when it is the track loaded last, else
  // once its file is ready (the current track stops now). A file that cannot be loaded leaves no music
  // playing; it is checked and refused as an effect's file is (SoundFileOpener), and named
  // in one log line at its first refusal.
  void playBackgroundMusic(const char* filePath, bool loop = false);
  // `releaseData` also frees the decoded track; otherwise it is kept for the next play
  // of the same file.
  void stopBackgroundMusic(bool releaseData = false);
  void pauseBackgroundMusic();
  void resumeBackgroundMusic();
  // True while a track plays, or is being made ready to play: not once it ended, was
  // stopped or refused, or while it is paused.
  bool isBackgroundMusicPlaying();
  // True while the track asked for is being made ready.
  bool isBackgroundMusicWaiting() const { return !wantedPath_.empty(); }
  // From 0 to 1; kept across tracks.
  float getBackgroundMusicVolume();
  void setBackgroundMusicVolume(float volume);

  SimpleAudioEngine(const SimpleAudioEngine&) = delete;
  SimpleAudioEngine& operator=(const SimpleAudioEngine&) = delete;
  ~SimpleAudioEngine();

 private:
  SimpleAudioEngine();
  void freeMusic();
  void start(bool loop);
  void startReady();

  // A track opened beside the frame loop: null when its file was refused or the open given up.
  struct Opened {
    unsigned request = 0;
    std::string fullPath;
    _Mix_Music* music = nullptr;
  };

  bool deviceOpen_;
  _Mix_Music* music_ = nullptr;
  std::string musicPath_;  // the full path `music_` was loaded from
  float volume_ = 1.0f;
  // The track asked for and not ready yet (empty when none), how it is to play, and which
  // request it is: an answer to an earlier one is let go.
  std::string wantedPath_;
  bool wantedLoop_ = false;
  bool wantedPaused_ = false;
  unsigned request_ = 0;
  std::mutex openedLock_;
  std::vector<Opened> opened_;  // under openedLock_
  std::atomic<bool> anyOpened_{false};
  std::unique_ptr<SoundWorkers> workers_;
};

}  // namespace engine

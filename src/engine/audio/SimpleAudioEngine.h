// Background music: one track, streamed from its file.
#pragma once

#include <string>

struct _Mix_Music;

namespace engine {

// Only one track plays at a time; playing another replaces it. The track is decoded
// while it plays (MP3, Ogg or WAV). Without a usable audio output (see AudioDevice)
// every call does nothing and no music is ever playing. Main thread only.
class SimpleAudioEngine {
 public:
  static SimpleAudioEngine* getInstance();
  // Stops the music, frees it and gives the audio output back. Destroying the director
  // (the program's exit) calls it.
  static void end();

  // Starts the file (a resource name, see FileUtils) from its beginning, once or
  // looping, in place of the current track. A file that cannot be loaded leaves no music
  // playing; it is checked and refused as an effect's file is (SoundFileOpener), and named
  // in one log line at its first refusal.
  void playBackgroundMusic(const char* filePath, bool loop = false);
  // `releaseData` also frees the decoded track; otherwise it is kept for the next play
  // of the same file.
  void stopBackgroundMusic(bool releaseData = false);
  void pauseBackgroundMusic();
  void resumeBackgroundMusic();
  // True while a track plays: not once it ended, was stopped, or while it is paused.
  bool isBackgroundMusicPlaying();
  // From 0 to 1; kept across tracks.
  float getBackgroundMusicVolume();
  void setBackgroundMusicVolume(float volume);

  SimpleAudioEngine(const SimpleAudioEngine&) = delete;
  SimpleAudioEngine& operator=(const SimpleAudioEngine&) = delete;
  ~SimpleAudioEngine();

 private:
  SimpleAudioEngine();
  void freeMusic();

  bool deviceOpen_;
  _Mix_Music* music_ = nullptr;
  std::string musicPath_;  // the full path `music_` was loaded from
  float volume_ = 1.0f;
};

}  // namespace engine

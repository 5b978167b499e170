// Sound effects: many sounds at once, each with its own id.
#pragma once

#include <functional>
#include <string>

namespace engine {

// Every operation is for the main thread. The audio output is opened by the first play
// (see AudioDevice: without a sound device, sounds play silently on SDL's dummy driver);
// when it cannot be opened at all, play2d returns INVALID_AUDIO_ID and the rest do nothing.
//
// A file's first play checks and decodes it beside the frame loop (a file decides how long
// that takes): the effect waits, PLAYING to every query, and starts at the first frame after
// its file is ready; a refused file ends its waiting effects as effects that played to their
// end. Decoded sounds are kept under a bound (SoundCache) and decoded again when played after
// they were let go.
//
// An effect's id stays valid until the effect is stopped or its end is delivered. Ends
// are delivered by pumpCallbacks, which the frame loop calls once per frame on the main
// thread: finish callbacks therefore run on the main thread, once per effect that played
// to its end, and never for an effect the program stopped.
class AudioEngine {
 public:
  static constexpr int INVALID_AUDIO_ID = -1;

  enum class AudioState { ERROR = -1, PLAYING = 1, PAUSED = 2 };

  // Called with the effect's id and the path it was played with.
  using FinishCallback = std::function<void(int audioId, const std::string& filePath)>;

  // Starts the sound file (a resource name, see FileUtils; WAV, AIFF, Ogg, FLAC, MP3 or a
  // module, of at most kSoundMaxEffectSeconds) once or looping, at a volume from 0 to 1: at
  // once when it is decoded, else once it is (see above). INVALID_AUDIO_ID when it is known
  // not to load or cannot be played; a file that cannot be loaded is refused
  // (SoundFileOpener, SoundCache) and named in one log line at its first refusal.
  static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f);

  // Turning the loop off lets a looping effect end after its current pass, and then
  // finish as a one-shot effect does. A one-shot effect cannot be made to loop once it
  // plays: the call leaves it as it is.
  static void setLoop(int audioId, bool loop);
  static bool isLoop(int audioId);
  static void setVolume(int audioId, float volume);
  // 0 for an id that is not playing.
  static float getVolume(int audioId);

  static void pause(int audioId);
  static void pauseAll();
  static void resume(int audioId);
  static void resumeAll();
  // Ends the effect without calling its finish callback.
  static void stop(int audioId);
  static void stopAll();

  // PLAYING or PAUSED; ERROR for an id that is not playing. An effect that reached its
  // end still reads PLAYING until pumpCallbacks delivers the end.
  static AudioState getState(int audioId);
  // Whether the effect waits for its file to be made ready.
  static bool isWaiting(int audioId);
  // Replaces the effect's finish callback; an empty one removes it.
  static void setFinishCallback(int audioId, FinishCallback callback);

  // Delivers the ends of the effects that finished since the last call: forgets each
  // id and runs its finish callback; then starts the effects whose files got ready, and
  // ends (as above) those whose files were refused. The director's frame loop calls this once per frame
  // on the main thread (a frame hook, added by the first play); it costs one atomic read
  // when nothing ended.
  static void pumpCallbacks();

  // Stops every effect (without callbacks), frees the decoded sounds and gives the audio
  // output back. A later play starts over. Destroying the director (the program's exit)
  // calls it.
  static void end();
};

}  // namespace engine

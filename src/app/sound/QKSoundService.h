// What the screens and the application ask of sound: play a sound model once or as music,
// and stop, pause or resume the sounds of an owner (0 the interface, 1 the running world).
// The sound controller installs the real service; until then a stand-in records each request,
// so that the calls can be checked and nothing is played.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class QKModelSound;

class QKSoundService {
 public:
  virtual ~QKSoundService() = default;
  // A sound of the model under the owner key, deleted when it is done; music replaces the
  // background music.
  virtual void play(const std::shared_ptr<QKModelSound>& sound, int ownerKey, bool loop, bool asMusic) = 0;
  virtual void stopAllSounds(int ownerKey, bool deleteSounds) = 0;
  virtual void pauseAllSounds(int ownerKey) = 0;
  virtual void resumeAllSounds(int ownerKey) = 0;

  // The installed service, or the recording stand-in. Main thread only.
  static QKSoundService& current();
  // Not owned; null restores the stand-in.
  static void install(QKSoundService* service);
};

// The stand-in: the requests in order (the latest 256).
class QKRecordingSoundService final : public QKSoundService {
 public:
  struct Request {
    enum class Kind { kPlay, kStopAll, kPauseAll, kResumeAll } kind;
    std::uint32_t soundId = 0;  // kPlay only
    int ownerKey = 0;
    bool loop = false;
    bool asMusic = false;
  };

  void play(const std::shared_ptr<QKModelSound>& sound, int ownerKey, bool loop, bool asMusic) override;
  void stopAllSounds(int ownerKey, bool deleteSounds) override;
  void pauseAllSounds(int ownerKey) override;
  void resumeAllSounds(int ownerKey) override;

  const std::vector<Request>& requests() const { return requests_; }
  void clear() { requests_.clear(); }

  // The stand-in that current() answers while nothing else is installed.
  static QKRecordingSoundService& standIn();

 private:
  void keep(const Request& request);
  std::vector<Request> requests_;
};

// The calls the screens make, through the current service.
void playSound(const std::shared_ptr<QKModelSound>& sound, int ownerKey, bool loop, bool asMusic);
void stopAllSounds(int ownerKey, bool deleteSounds);
void pauseAllSounds(int ownerKey);
void resumeAllSounds(int ownerKey);

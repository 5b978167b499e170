/*
 * Forwards each sound request to the service installed at that moment, or to a recorder that plays
 * nothing when there is none. The service is looked up on every call, so an install takes effect
 * with the next request. The recorder turns each call into a Request and adds it to one bounded
 * list.
 */
#include "app/sound/QKSoundService.h"

#include "models/QKModelResources.h"

namespace {
// Not owned: install null before the service is destroyed, or the next request uses a dangling
// pointer.
QKSoundService* gService = nullptr;
// The stand-in keeps the latest requests only, so a long session does not grow it without end.
constexpr std::size_t kKeptRequests = 256;
}  // namespace

QKSoundService& QKSoundService::current() {
  return gService != nullptr ? *gService : QKRecordingSoundService::standIn();
}

void QKSoundService::install(QKSoundService* service) { gService = service; }

QKRecordingSoundService& QKRecordingSoundService::standIn() {
  static QKRecordingSoundService standIn;
  return standIn;
}

void QKRecordingSoundService::keep(const Request& request) {
  // Makes room before adding: request 257 pushes out the first, and the rest keep their order.
  if (requests_.size() >= kKeptRequests) requests_.erase(requests_.begin());
  requests_.push_back(request);
}

void QKRecordingSoundService::play(const std::shared_ptr<QKModelSound>& sound, int ownerKey, bool loop, bool asMusic) {
  Request request{Request::Kind::kPlay};
  // A null model is still recorded, with id 0.
  request.soundId = sound ? sound->id() : 0;
  request.ownerKey = ownerKey;
  request.loop = loop;
  request.asMusic = asMusic;
  keep(request);
}

// The delete flag is not kept, so calls that differ only in it leave equal requests.
void QKRecordingSoundService::stopAllSounds(int ownerKey, bool /*deleteSounds*/) {
  Request request{Request::Kind::kStopAll};
  request.ownerKey = ownerKey;
  keep(request);
}

void QKRecordingSoundService::pauseAllSounds(int ownerKey) {
  Request request{Request::Kind::kPauseAll};
  request.ownerKey = ownerKey;
  keep(request);
}

void QKRecordingSoundService::resumeAllSounds(int ownerKey) {
  Request request{Request::Kind::kResumeAll};
  request.ownerKey = ownerKey;
  keep(request);
}

void playSound(const std::shared_ptr<QKModelSound>& sound, int ownerKey, bool loop, bool asMusic) {
  QKSoundService::current().play(sound, ownerKey, loop, asMusic);
}

void stopAllSounds(int ownerKey, bool deleteSounds) { QKSoundService::current().stopAllSounds(ownerKey, deleteSounds); }

void pauseAllSounds(int ownerKey) { QKSoundService::current().pauseAllSounds(ownerKey); }

void resumeAllSounds(int ownerKey) { QKSoundService::current().resumeAllSounds(ownerKey); }

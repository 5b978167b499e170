#include "models/QKModelHostServices.h"

namespace {

class NoSaveData final : public QKSaveDataReader {
 public:
  int selectedCharacter() const override { return 0; }
  bool isAdsRemoved() const override { return false; }
};

const NoSaveData gNoSaveData;
// Installed on the main thread; read by models on the main thread.
const QKSaveDataReader* gSaveData = nullptr;
QKGameplaySettingsTarget::Accessor gGameplay = nullptr;

}  // namespace

const QKSaveDataReader& QKSaveDataReader::current() { return gSaveData != nullptr ? *gSaveData : gNoSaveData; }

void QKSaveDataReader::install(const QKSaveDataReader* reader) { gSaveData = reader; }

void QKGameplaySettingsTarget::install(Accessor accessor) { gGameplay = accessor; }

QKGameplaySettingsTarget* QKGameplaySettingsTarget::current() { return gGameplay != nullptr ? gGameplay() : nullptr; }

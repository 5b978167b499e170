/*
 * Keeps one program-wide pointer per service and answers every lookup from it, so models reach the
 * layers above without including them. Save data and navigation fall back to built-in objects,
 * which lets their lookups return references. The gameplay settings have no such fallback, so
 * their lookup can answer null.
 */
#include "models/QKModelHostServices.h"

#include "models/QKBaseNode.h"

namespace {

class NoSaveData final : public QKSaveDataReader {
 public:
  int selectedCharacter() const override { return 0; }
  bool isAdsRemoved() const override { return false; }
};

// Navigation without screens: a navigation node decides, any other model is where it ends.
class ModelOnlyNavigation final : public QKNavigationHost {
 public:
  std::shared_ptr<QKModel> navigate(const std::shared_ptr<QKModel>& target) override {
    if (std::shared_ptr<QKModelNode> node = modelCast<QKModelNode>(target)) return node->navigate();
    return target;
  }
  std::uint32_t currentSection() const override { return 0; }
};

const NoSaveData gNoSaveData;
ModelOnlyNavigation gModelOnlyNavigation;
QKNavigationHost* gNavigation = nullptr;
// Installed on the main thread; read by models on the main thread.
const QKSaveDataReader* gSaveData = nullptr;
QKGameplaySettingsTarget::Accessor gGameplay = nullptr;

}  // namespace

const QKSaveDataReader& QKSaveDataReader::current() { return gSaveData != nullptr ? *gSaveData : gNoSaveData; }

// Only the pointer is kept, so the reader must outlive its installation; null brings back
// gNoSaveData.
void QKSaveDataReader::install(const QKSaveDataReader* reader) { gSaveData = reader; }

void QKGameplaySettingsTarget::install(Accessor accessor) { gGameplay = accessor; }

// The accessor runs again on each lookup and its answer is not cached; callers must test for null.
QKGameplaySettingsTarget* QKGameplaySettingsTarget::current() { return gGameplay != nullptr ? gGameplay() : nullptr; }

QKNavigationHost& QKNavigationHost::current() { return gNavigation != nullptr ? *gNavigation : gModelOnlyNavigation; }

void QKNavigationHost::install(QKNavigationHost* host) { gNavigation = host; }

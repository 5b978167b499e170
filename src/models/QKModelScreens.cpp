/*
 * Gives interface screens their navigation ports, object list, banner counting and lookup by key
 * or by child, and lets a start screen find the model it leads to. Child notifications keep the
 * object list in step with the compound's children, and the overrides run the base version first.
 * The lookups go through the controller's registered models, and creating by key registers the new
 * screen there.
 */
#include "models/QKModelScreens.h"

#include "base/QKDebugLog.h"
#include "models/QKModelHostServices.h"
#include "models/QKModelObject.h"
#include "models/QKModelResources.h"
#include "package/QKModelController.h"

// --- QKBaseModelScreen ---------------------------------------------------------------------------

QKBaseModelScreen::QKBaseModelScreen(const QKBaseModelScreen& source)
    : QKAttributeLevel(source),
      bannerShowCount(source.bannerShowCount),
      interstitialShowCount(source.interstitialShowCount) {
  setMuted(source.muted());
}

void QKBaseModelScreen::registerKeys() const {
  QKModelCompound::registerKeys();
  QKNavigationAttributes::registerKey();
}

void QKBaseModelScreen::packAttributes(QKPackedMap& map) const {
  QKModelCompound::packAttributes(map);
  navAttributes_.pack(map);
}

void QKBaseModelScreen::unpackAttributes(const QKPackedMap& map) {
  QKModelCompound::unpackAttributes(map);
  navAttributes_.unpack(map, *this, &QKNavigationAttributes::nameAsStored);
}

void QKBaseModelScreen::childAdded(const std::shared_ptr<QKModel>& child) {
  QKModelCompound::childAdded(child);
  objectModels_.childAdded(child);
}

void QKBaseModelScreen::childRemoved(const std::shared_ptr<QKModel>& child) {
  QKModelCompound::childRemoved(child);
  objectModels_.childRemoved(child);
}

void QKBaseModelScreen::childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) {
  QKModelCompound::childrenRemoved(children);
  objectModels_.clear();
}

void QKBaseModelScreen::collectHeldModels(std::vector<const QKModel*>& held) const {
  QKModelCompound::collectHeldModels(held);
  objectModels_.appendModelsTo(held);
}

bool QKBaseModelScreen::bannerAdDueNow() {
  if (QKSaveDataReader::current().isAdsRemoved()) return false;
  // Counted before the frequency and enable tests, so shows with the banner switched off add up
  // too. With the banner on, frequency 3 and a count of 0, the first two calls return false and
  // the third true; later calls stay true until the count is reset.
  ++bannerShowCount;
  if (bannerAdFrequency() > bannerShowCount || !enableBannerAd()) return false;
  debugLog("[QKBaseModelScreen] banner will show for: %s", key().c_str());
  return true;
}

void QKBaseModelScreen::setMusic(const std::shared_ptr<QKModelSound>& music) {
  attr<"Music">()->setReferencedModel(music, false);
}

std::shared_ptr<QKModelSound> QKBaseModelScreen::music() const { return attr<"Music">()->referencedModel(); }

std::shared_ptr<QKBaseModelScreen> QKBaseModelScreen::findScreenContaining(const QKModel* model) {
  // A 2D world screen or a start screen is not in this list, even when it holds the model.
  for (const std::shared_ptr<QKModelScreen>& screen : QKModelController::getInstance()->getModels<QKModelScreen>()) {
    if (screen->containsModel(model)) return screen;
  }
  return {};
}

std::shared_ptr<QKBaseModelScreen> QKBaseModelScreen::findOrCreateForKey(const std::string& key) {
  QKModelController* controller = QKModelController::getInstance();
  for (const std::shared_ptr<QKModelScreen>& screen : controller->getModels<QKModelScreen>()) {
    // Only plain screens are compared, so a 2D world screen with the same key does not stop a new
    // screen from being made.
    if (screen->key() == key) return screen;
  }
  std::shared_ptr<QKModelScreen> screen = QKModelScreen::create();
  screen->attr<"Key">()->setValue(key, true);
  controller->addModel(screen, QKModel::kAppend);
  return screen;
}

// --- QKModelScreenStart --------------------------------------------------------------------------

std::shared_ptr<QKModel> QKModelScreenStart::loadTarget() const {
  const QKBaseAttribute* load = findAttribute("Load");
  if (!load || load->connectionKind() != kConnectionOutput || load->connections().empty()) return {};
  // The connected attribute belongs to the model being sought. The emptiness test above makes
  // front valid, and an attribute without a model gives an empty result.
  QKModel* target = load->connections().front()->model();
  return target ? target->sharedFromThis() : nullptr;
}

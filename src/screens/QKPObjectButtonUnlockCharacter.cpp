/*
 * Shows one character's lock and selection state on a button and turns a click into an unlock or a
 * selection. setModel finds the character, builds the image and icon children and works out the
 * character's index; after that update reads the settings every frame and passes the resulting
 * state to showState, and activate acts on the state last shown. The callbacks given to
 * startCharacterUnlock and the web-link countdown in update both end in completeUnlock, which
 * writes the unlock and the selection to the settings.
 */
#include "screens/QKPObjectButtonUnlockCharacter.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings/QKPSettingsController.h"
#include "app/util/QKTextureHelpers.h"
#include "engine/2d/Sprite.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelCharacterComponents.h"
#include "package/QKModelController.h"
#include "screens/QKPObjectCharacterSelector.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKPUnlockPayments.h"
#include "screens/QKScreenSeams.h"

namespace {

// Frames between a web-link unlock's click and the unlock.
constexpr int kUnlockButtonWebFrames = 10;

// An animation without a single image entry counts as no icon at all, so addIcon returns null for
// it and setModel can fall back to another node.
bool hasImageEntry(const std::shared_ptr<QKModelAnimation>& animation) {
  if (!animation) return false;
  for (const std::shared_ptr<QKModelObject>& object : animation->objects()) {
    if (modelCastExact<QKModelObjectImage>(object)) return true;
  }
  return false;
}

void showNode(engine::Node* node, bool visible) {
  if (node != nullptr) node->setVisible(visible);
}

}  // namespace

// Needs the button's final content size, so setModel calls it after initWithNormalSprite; a size
// of 100 by 100 puts the node at (50, 50). The node stays hidden until showState picks it.
engine::Node* QKPObjectButtonUnlockCharacter::addIcon(const std::shared_ptr<QKModelAnimation>& animation) {
  if (!hasImageEntry(animation)) return nullptr;
  engine::Node* node = QKScreenAnimations::current().create(animation);
  if (node == nullptr) return nullptr;
  node->setVisible(false);
  const engine::Size size = getContentSize();
  node->setPosition(engine::Vec2(size.width / 2.0f, size.height / 2.0f));
  addChild(node);
  return node;
}

void QKPObjectButtonUnlockCharacter::setModel(const std::shared_ptr<QKModelObjectButton>& model) {
  QKPObjectButton::setModel(model);
  auto unlock = modelCast<QKModelObjectButtonCharacterUnlock>(model);
  if (!unlock) return;
  const auto id = static_cast<std::uint32_t>(std::strtoul(unlock->character().c_str(), nullptr, 10));
  std::shared_ptr<QKModelAssetCharacter> character =
      QKModelController::getInstance()->getModel<QKModelAssetCharacter>(id);
  if (!character) return;

  engine::RefPtr<engine::Node> image;
  if (std::shared_ptr<QKModelSpriteContainer> sprite = unlock->displaySprite()) {
    image.reset(sprite->getSprite(1.0f, true));
    if (image) image->release();  // getSprite hands over a reference of its own
  }
  // Set before the black square is made, so null here means that the model has no image of its
  // own. That null later lets the locked icon be made and turns off the "Show When Selected" rule
  // in update.
  imageNode_ = image.get();
  if (!image) image = createColorSprite(engine::Size(100.0f, 100.0f), engine::Color4B(0, 0, 0, 255));
  initWithNormalSprite(image.get(), nullptr, nullptr);

  std::shared_ptr<QKModelComponentCharacterIcon> icon = characterIcon(*character);
  if (icon) regularNode_ = addIcon(icon->regularIcon());
  if (regularNode_ == nullptr) regularNode_ = addIcon(character->defaultAnimation());
  // The locked icon is needed only without an own image, because showState prefers the image for
  // the locked state.
  if (icon && imageNode_ == nullptr) lockedNode_ = addIcon(icon->lockedIcon());
  if (icon) selectedNode_ = addIcon(icon->selectedIcon());

  const std::vector<std::shared_ptr<QKModelAssetCharacter>> characters = unlockableCharacters();
  characterIndex_ = 0;
  // The settings know a character by its position in this list, not by its model id. The match
  // compares pointers, so it relies on getModel and the list returning the same object.
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (characters[i] == character) characterIndex_ = static_cast<int>(i);
  }
}

void QKPObjectButtonUnlockCharacter::showState(int state) {
  state_ = state;
  engine::Node* lockImage = imageNode_ != nullptr ? imageNode_ : lockedNode_;
  showNode(lockImage, state == kStateLocked);
  if (state == kStateLocked) {
    showNode(regularNode_, false);
    showNode(selectedNode_, false);
  } else if (state == kStateSelected) {
    // Without a selected icon the regular one stays visible, so a selected character does not lose
    // its picture.
    showNode(selectedNode_, true);
    showNode(regularNode_, selectedNode_ == nullptr);
  } else {
    showNode(regularNode_, true);
    showNode(selectedNode_, false);
  }
}

void QKPObjectButtonUnlockCharacter::update(float dt) {
  QKPObjectButton::update(dt);
  if (!model()) return;
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  // Read from the settings every frame, so an unlock or selection made elsewhere, for example by
  // the carousel, shows here without a notification.
  if (!settings->isCharacterUnlocked(characterIndex_)) {
    showState(kStateLocked);
  } else {
    showState(settings->selectedCharacter() == characterIndex_ ? kStateSelected : kStateUnlocked);
  }
  // The count starts at 10 and drops before the test, so the unlock happens in the tenth update
  // after the click.
  if (webUnlockPending_ && --webUnlockCountdown_ <= 0) {
    webUnlockPending_ = false;
    completeUnlock();
  }
  const float opacity = model()->opacity(animationTime(), animationPhase());
  for (engine::Node* node : {regularNode_, lockedNode_, selectedNode_}) {
    if (node == nullptr) continue;
    QKScreenAnimations::current().setOpacity(node, opacity);
    node->update(dt);
  }
  auto unlock = modelCast<QKModelObjectButtonCharacterUnlock>(model());
  if (unlock && unlock->showWhenSelected() && imageNode_ != nullptr) {
    auto* screen = dynamic_cast<QKPScreenUi*>(QKPScreenManager::getInstance()->currentScreen());
    QKPObjectCharacterSelector* selector = screen != nullptr ? screen->findCharacterSelector() : nullptr;
    // Uses the state set earlier in this same update. On a screen that is not a QKPScreenUi, or
    // has no selector, the button hides.
    setVisible(state_ == kStateLocked && selector != nullptr && selector->currentIndex() == characterIndex_);
  }
}

// Before the first update the state is kStateNone, and a click then runs nothing but the base
// activation.
void QKPObjectButtonUnlockCharacter::activate() {
  // Held: the base activation may take the button out of its menu.
  engine::RefPtr<QKPObjectButtonUnlockCharacter> keep(this);
  if (state_ == kStateLocked) {
    unlockCharacter(characterIndex_);
  } else if (state_ == kStateUnlocked && characterAt(characterIndex_)) {
    QKPSettingsController::getInstance()->setSelectedCharacter(characterIndex_);
    showState(kStateSelected);
  }
  QKPObjectButton::activate();
}

// A web link is the one result that needs work here; after the others the next update reads the
// state back from the settings. Completion works on characterIndex_, so index has to be that same
// character, as it is in activate.
void QKPObjectButtonUnlockCharacter::unlockCharacter(int index) {
  const QKUnlockStart start = startCharacterUnlock(
      index, this, [this](const std::string& /*productId*/) { completeUnlock(); }, [this] { completeUnlock(); });
  if (start == QKUnlockStart::kWebLink) {
    webUnlockPending_ = true;
    webUnlockCountdown_ = kUnlockButtonWebFrames;
  }
}

// The unlock is written before the selection, and save comes last so that it covers both.
void QKPObjectButtonUnlockCharacter::completeUnlock() {
  if (!characterAt(characterIndex_)) return;
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  settings->unlockCharacter(characterIndex_);
  settings->setSelectedCharacter(characterIndex_);
  settings->save();
  showState(kStateSelected);
}

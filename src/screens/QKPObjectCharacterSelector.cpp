/*
 * Lays the characters out in a row that can be dragged, flung or tapped, and selects or unlocks
 * the one in the middle. The touch handlers change target_, velocity_ and current_; update eases
 * scroll_ toward target_, places the icons by it and, while the row moves fast or is dragged,
 * makes the character passing the middle current. showCharacter writes an unlocked character into
 * the settings as the selection, and lastSelected_ keeps update from taking that for a change made
 * elsewhere. Unlocks start in startCharacterUnlock and end at once, through a callback or after a
 * countdown in update. characters_ and characterNodes_ share one index, so initWithModel fills
 * them together.
 */
#include "screens/QKPObjectCharacterSelector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKScoreStores.h"
#include "app/sound/QKSound.h"
#include "app/util/QKTextureHelpers.h"
#include "base/QKDebugLog.h"
#include "engine/2d/LabelBMFont.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Random.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"
#include "models/QKModelAssets.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelCharacterComponents.h"
#include "package/QKModelController.h"
#include "screens/QKPUnlockPayments.h"
#include "screens/QKScreenSeams.h"

namespace {

// The carousel eases toward its target by this share per frame.
constexpr float kSelectorEase = 0.25f;
// A fling keeps this share of its speed per frame, and this much less at either end.
constexpr float kSelectorFlingDamping = 0.94f;
constexpr float kSelectorEndDamping = 0.7f;
// A fling faster than this (pixels per frame) still picks the character it passes.
constexpr float kSelectorFastSpeed = 2.0f;
// A drag moves the carousel this much faster than the pointer, and flings at most this fast.
constexpr float kSelectorDragGain = 1.2f;
constexpr float kSelectorMaxVelocity = 50.0f;
// Frames between a web-link unlock's click and the unlock.
constexpr int kSelectorWebUnlockFrames = 10;
// The side of the touch area before the model's scale.
constexpr float kSelectorTouchSide = 100.0f;
const engine::Color3B kSelectorSelectedTint(128, 128, 128);
const engine::Color3B kSelectorDisabledTint(60, 60, 60);

// The image entries of an animation, in its object order.
std::vector<std::shared_ptr<QKModelObjectImage>> imageEntries(const std::shared_ptr<QKModelAnimation>& animation) {
  std::vector<std::shared_ptr<QKModelObjectImage>> entries;
  if (!animation) return entries;
  for (const std::shared_ptr<QKModelObject>& object : animation->objects()) {
    if (auto image = modelCastExact<QKModelObjectImage>(object)) entries.push_back(image);
  }
  return entries;
}

// A sprite of the entry's image (the caller's reference), or null.
engine::RefPtr<engine::Sprite> entrySprite(const QKModelObjectImage& entry) {
  std::shared_ptr<QKModelSpriteContainer> image = entry.displaySprite();
  engine::RefPtr<engine::Sprite> sprite(image ? image->getSprite(1.0f, true) : nullptr);
  if (sprite) sprite->release();  // getSprite hands over a reference of its own
  return sprite;
}

// A menu item of the entry's image, greyed when selected and darkened when disabled; null
// without an image.
engine::MenuItemSprite* imageItem(const QKModelObjectImage& entry, const engine::ccMenuCallback& callback) {
  engine::RefPtr<engine::Sprite> normal = entrySprite(entry);
  if (!normal) return nullptr;
  // Each state needs a sprite of its own, because the three carry different tints and a node can
  // have just one parent.
  engine::RefPtr<engine::Sprite> selected = entrySprite(entry);
  engine::RefPtr<engine::Sprite> disabled = entrySprite(entry);
  if (selected) selected->setColor(kSelectorSelectedTint);
  if (disabled) disabled->setColor(kSelectorDisabledTint);
  return engine::MenuItemSprite::create(normal.get(), selected.get(), disabled.get(), callback);
}

// Puts the item alone into a new menu at the point, a child of the parent.
void addInMenu(engine::Node* parent, engine::MenuItem* item, const engine::Vec2& at) {
  engine::Menu* menu = engine::Menu::create(false);
  menu->setAnchorPoint(engine::Vec2::ZERO);
  menu->setPosition(at);
  menu->addChild(item);
  parent->addChild(menu);
}

}  // namespace

QKPObjectCharacterSelector::QKPObjectCharacterSelector() = default;

// Touch is enabled in initWithModel; switching it off here keeps the handlers from being called on
// a destroyed selector.
QKPObjectCharacterSelector::~QKPObjectCharacterSelector() { disableTouch(); }

QKPObjectCharacterSelector* QKPObjectCharacterSelector::create(
    const std::shared_ptr<QKModelObjectCharacterSelector>& model) {
  if (!model) return nullptr;
  auto* selector = new QKPObjectCharacterSelector();
  if (!selector->init() || !selector->initWithModel(model)) {
    // The object is not autoreleased yet, so the reference from new has to be dropped by hand on
    // failure.
    selector->release();
    return nullptr;
  }
  selector->autorelease();
  // This position lasts until the next update, which sets it again from the model; the rotation is
  // not touched there.
  selector->setPosition(model->randomizedPosition());
  selector->setRotation(model->randomizedRotation());
  return selector;
}

// The order matters: showCharacter writes into the labels, refreshIcons and update go through the
// icon nodes, and updateSuggestion scales the suggestion item, so each of these has to exist
// first. lastSelected_ starts equal to current_, so the first update sees no change of selection.
bool QKPObjectCharacterSelector::initWithModel(const std::shared_ptr<QKModelObjectCharacterSelector>& model) {
  model_ = model;
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  current_ = settings->selectedCharacter();
  lastSelected_ = current_;
  enableTouch(1);
  makeLabels();

  characters_ = unlockableCharacters();
  for (const std::shared_ptr<QKModelAssetCharacter>& character : characters_) {
    CharacterNodes nodes;
    if (auto icon = characterIcon(*character)) {
      nodes.regular = addAnimationNode(icon->regularIcon());
      nodes.selected = addAnimationNode(icon->selectedIcon());
      nodes.locked = addAnimationNode(icon->lockedIcon());
    }
    if (nodes.regular == nullptr) nodes.regular = addAnimationNode(character->defaultAnimation());
    // Pushed even when all three nodes are null, because characterNodes_ is indexed by the
    // character's position in characters_.
    characterNodes_.push_back(nodes);
  }
  showCharacter(current_);
  makeSuggestionButton();
  makeUnlockButton();
  if (std::shared_ptr<QKModelSound> yes = model_->unlockYes()) yesSound_ = std::make_unique<QKSound>(yes, 0);
  if (std::shared_ptr<QKModelSound> no = model_->unlockNo()) noSound_ = std::make_unique<QKSound>(no, 0);
  refreshIcons();
  updateSuggestion(0.0f);
  update(0.0f);
  return true;
}

// Without the font both labels stay null, and without label visibility the name label does; every
// later use checks for that.
void QKPObjectCharacterSelector::makeLabels() {
  std::shared_ptr<QKModelFont> font =
      QKModelController::getInstance()->getModel<QKModelFont>(model_->labelNameFontId());
  if (!font) return;
  auto addLabel = [this, &font](float scale, float y) -> engine::LabelBMFont* {
    engine::LabelBMFont* label = font->createLabel();
    if (label == nullptr) return nullptr;
    label->setAlignment(engine::TextHAlignment::CENTER);
    label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    label->setScale(scale);
    label->setPosition(engine::Vec2(0.0f, y));
    addChild(label);
    label->release();  // the node tree holds it
    return label;
  };
  const float spacing = model_->labelVerticalSpacing();
  // With a spacing of 10 the price sits at y = -40 below the character and the name at y = 30
  // above it.
  priceLabel_ = addLabel(0.9f, -30.0f - spacing);
  if (model_->labelVisibility()) nameLabel_ = addLabel(1.0f, spacing + 20.0f);
}

// The node is left without a position, since update moves every icon on each frame. An animation
// with no image entry gives null, which lets initWithModel fall back to the default animation and
// refreshIcons choose another icon.
engine::Node* QKPObjectCharacterSelector::addAnimationNode(const std::shared_ptr<QKModelAnimation>& animation) {
  if (imageEntries(animation).empty()) return nullptr;
  engine::Node* node = QKScreenAnimations::current().create(animation);
  if (node == nullptr) return nullptr;
  node->setLocalZOrder(getLocalZOrder());
  QKScreenAnimations::current().setOpacity(node, model_->opacity(0.0f, 0));
  addChild(node);
  return node;
}

// Uses the first image entry that yields a sprite and ignores the rest. The entry's scale is kept
// in suggestionScale_, because updateSuggestion pulses around it and would otherwise lose the
// original size.
void QKPObjectCharacterSelector::makeSuggestionButton() {
  for (const std::shared_ptr<QKModelObjectImage>& entry : imageEntries(model_->unlockSuggestion())) {
    suggestionItem_ = imageItem(*entry, [this](engine::Ref*) { suggestionClicked(); });
    if (suggestionItem_ == nullptr) continue;
    addInMenu(this, suggestionItem_, engine::Vec2::ZERO);
    suggestionItem_->setPosition(entry->position(0.0f, 0));
    suggestionItem_->setRotation(entry->rotation(0.0f, 0));
    suggestionScale_ = entry->scale(0.0f, 0);
    suggestionItem_->setScaleX(suggestionScale_.x);
    suggestionItem_->setScaleY(suggestionScale_.y);
    return;
  }
}

// One image entry becomes an ordinary menu item. Several are drawn as an animation with a
// transparent item over it that takes the clicks, and with no entries there is no button, so
// unlockItem_ stays null.
void QKPObjectCharacterSelector::makeUnlockButton() {
  std::shared_ptr<QKModelAnimation> animation = model_->unlockButton();
  const std::vector<std::shared_ptr<QKModelObjectImage>> entries = imageEntries(animation);
  const engine::ccMenuCallback clicked = [this](engine::Ref*) { unlockClicked(); };
  if (entries.size() == 1) {
    const QKModelObjectImage& entry = *entries.front();
    unlockItem_ = imageItem(entry, clicked);
    if (unlockItem_ == nullptr) return;
    addInMenu(this, unlockItem_, engine::Vec2::ZERO);
    unlockItem_->setPosition(entry.position(0.0f, 0));
    unlockItem_->setRotation(entry.rotation(0.0f, 0));
    unlockItem_->setScaleX(entry.scale(0.0f, 0).x);
    unlockItem_->setScaleY(entry.scale(0.0f, 0).y);
    return;
  }
  if (entries.empty()) return;
  unlockAnimation_ = QKScreenAnimations::current().create(animation);
  if (unlockAnimation_ == nullptr) return;
  addChild(unlockAnimation_);
  const engine::Rect bounds = QKScreenAnimations::current().bounds(unlockAnimation_);
  const engine::Color4B clear(0, 0, 0, 0);
  // The sprites are fully transparent: the animation node does the drawing and this item just
  // receives the click.
  unlockItem_ = engine::MenuItemSprite::create(createColorSprite(bounds.size, clear),
                                               createColorSprite(bounds.size, clear), nullptr, clicked);
  addInMenu(this, unlockItem_, bounds.origin);
  // The deepest entry (the first of equals) gives the touch area.
  const QKModelObjectImage* top = entries.front().get();
  for (const std::shared_ptr<QKModelObjectImage>& entry : entries) {
    if (entry->zDepth() > top->zDepth()) top = entry.get();
  }
  engine::RefPtr<engine::Sprite> image = entrySprite(*top);
  unlockItem_->setContentSize(image ? image->getContentSize() : engine::Size(100.0f, 100.0f));
  // The menu stands at the origin of the bounds, so that origin is subtracted to keep the entry's
  // place in the selector. For bounds starting at (-20, -5) and an entry at (30, 10), the item
  // goes to (50, 15) in the menu, which is (30, 10) again in the selector.
  unlockItem_->setPosition(top->position(0.0f, 0) - bounds.origin);
}

// The null for an index outside the list serves callers as their range check, since current_ can
// come straight from the settings or from setCurrentIndex.
const QKModelAssetCharacter* QKPObjectCharacterSelector::characterAt(int index) const {
  if (index < 0 || index >= static_cast<int>(characters_.size())) return nullptr;
  return characters_[static_cast<std::size_t>(index)].get();
}

bool QKPObjectCharacterSelector::isUnlocked(int index) const {
  return QKPSettingsController::getInstance()->isCharacterUnlocked(index);
}

void QKPObjectCharacterSelector::setAnimationPhase(int phase) {
  animationPhase_ = phase;
  // Opacity and position are functions of time within the phase, so a new phase has to start from
  // zero.
  animationTime_ = 0.0f;
}

// Changes of the selection come first, then the scrolling, then the choice of the middle
// character, so that the price label and unlock button below reflect the current_ of this same
// frame.
void QKPObjectCharacterSelector::update(float dt) {
  if (!model_) return;
  animationTime_ += dt;
  if (webUnlockPending_ && --webUnlockCountdown_ <= 0) {
    webUnlockPending_ = false;
    completeUnlock();
    refreshIcons();
  }
  const int selected = QKPSettingsController::getInstance()->selectedCharacter();
  // The selection was changed outside the carousel, for example by a character's own button.
  // Moving current_ is enough: the resting branch below then eases the row over to it.
  if (selected != lastSelected_) {
    current_ = lastSelected_ = selected;
    refreshIcons();
  }

  const float spread = model_->spread();
  // Taken before the damping below, so the movement and the choice of the middle character agree
  // within one frame.
  const bool fast = std::fabs(velocity_) > kSelectorFastSpeed;
  if (!touching_) {
    if (fast) {
      velocity_ *= kSelectorFlingDamping;
      target_ += velocity_;
      // At the first or last character both dampings apply, so the speed keeps 0.94 * 0.7 = 0.658
      // of itself per frame and a fling dies soon after reaching the end.
      if (current_ == 0 || current_ == characterCount() - 1) velocity_ *= kSelectorEndDamping;
    } else {
      // Pulls the row to rest at scroll_ = -spread * current_, where the current character has x =
      // 0. With a spread of 100, current_ 2 and scroll_ 0, the target is -60 and the ease below
      // moves scroll_ to -15; the distance left shrinks from 200 to 185, or 7.5 percent per frame.
      target_ = scroll_ * 0.7f - spread * static_cast<float>(current_) * 0.3f;
    }
  }
  scroll_ = target_ * kSelectorEase + scroll_ * (1.0f - kSelectorEase);

  const float opacity = model_->opacity(animationTime_, animationPhase_);
  // Cut to a whole number: a spread of 75 gives 37. With the strict comparisons below, the ranges
  // of neighbours do not overlap; at a spread of 100, a row halfway between two characters has
  // them at -50 and 50, neither is taken and current_ stays.
  const auto half = static_cast<float>(static_cast<int>(spread * 0.5f));
  for (int i = 0; i < characterCount(); ++i) {
    const float x = spread * static_cast<float>(i) + scroll_;
    const CharacterNodes& nodes = characterNodes_[static_cast<std::size_t>(i)];
    for (engine::Node* node : {nodes.regular, nodes.selected, nodes.locked}) {
      if (node == nullptr) continue;
      QKScreenAnimations::current().setOpacity(node, opacity);
      node->setPosition(engine::Vec2(x, 0.0f));
      node->update(dt);
    }
    // Skipped when the row is slow and untouched, since a tap sets current_ to a character that is
    // still off centre and this would set it back. showCharacter also means that an unlocked
    // character is selected in the settings while it passes the middle.
    if ((touching_ || fast) && -half < x && x < half) {
      current_ = i;
      showCharacter(i);
      refreshIcons();
    }
  }

  const QKModelAssetCharacter* character = characterAt(current_);
  const bool showUnlock = character != nullptr && !isUnlocked(current_);
  // showCharacter shows the price by payment kind alone; this also hides it once the character is
  // unlocked.
  if (priceLabel_ != nullptr) {
    priceLabel_->setVisible(showUnlock && character->price() != 0.0f &&
                            character->purchaseMethod() == "kInGameCurrency");
  }
  if (unlockItem_ != nullptr) unlockItem_->setVisible(showUnlock);
  if (unlockAnimation_ != nullptr) unlockAnimation_->setVisible(showUnlock);

  updateSuggestion(dt);
  setPosition(model_->position(animationTime_, animationPhase_));
}

// Expects a location in the selector's own space, centred on its origin. A scale of 2 gives a half
// side of 100, and the absolute values keep the area usable when a negative scale mirrors the
// selector.
bool QKPObjectCharacterSelector::isInTouchArea(const engine::Vec2& location) const {
  const engine::Vec2 scale = model_->scale(0.0f, 0);
  const float halfWidth = kSelectorTouchSide * scale.x / 2.0f;
  const float halfHeight = kSelectorTouchSide * scale.y / 2.0f;
  return std::fabs(location.x) <= std::fabs(halfWidth) && std::fabs(location.y) <= std::fabs(halfHeight);
}

bool QKPObjectCharacterSelector::onTouchBegan(engine::Touch* touch, engine::Event* /*event*/) {
  if (!isVisible() || !model_) return false;
  // Stops a running fling on any touch that gets here, even one outside the area that is then
  // refused. touching_ is not set yet, which lets onTouchEnded tell a tap from a drag.
  velocity_ = 0.0f;
  return isInTouchArea(touch->getLocationInNode(*this));
}

void QKPObjectCharacterSelector::onTouchMoved(engine::Touch* touch, engine::Event* /*event*/) {
  if (!isVisible() || !model_) return;
  // A drag starts with the first move inside the area and then goes on even when the pointer
  // leaves it.
  if (isInTouchArea(touch->getLocationInNode(*this))) touching_ = true;
  if (touching_) {
    // A move of 10 pixels shifts the target by 12 and leaves a speed of 12. A move of 60 shifts it
    // by the full 72, but the speed is held at 50; update uses that speed for the fling after the
    // release.
    const float d = kSelectorDragGain * (touch->getLocation().x - touch->getPreviousLocation().x);
    target_ += d;
    velocity_ = std::clamp(d, -kSelectorMaxVelocity, kSelectorMaxVelocity);
  }
  refreshIcons();
}

void QKPObjectCharacterSelector::onTouchEnded(engine::Touch* touch, engine::Event* /*event*/) {
  if (!isVisible() || !model_) return;
  if (!touching_) {
    const float spread = model_->spread();
    const engine::Vec2 p = touch->getLocationInNode(*this);
    // Half a spread is added away from the centre so that the cast, which cuts toward zero, rounds
    // to the nearest character. With a spread of 100, a tap at x = 30 gives 80 and stays on the
    // current one, x = 60 gives 110 and moves to the next, and x = -60 gives -110 and moves to the
    // previous.
    const float offset = p.x <= 0.0f ? p.x - spread / 2.0f : p.x + spread / 2.0f;
    const int index = current_ + static_cast<int>(offset / spread);
    if (index >= 0 && index < characterCount()) {
      current_ = index;
      showCharacter(index);
    }
  }
  touching_ = false;
  refreshIcons();
}

// Updates the labels and, for an unlocked character, makes it the selected one in the settings. A
// locked character is shown without touching the selection, and an index outside the list changes
// nothing.
void QKPObjectCharacterSelector::showCharacter(int index) {
  const QKModelAssetCharacter* character = characterAt(index);
  if (character == nullptr) return;
  if (priceLabel_ != nullptr) {
    const bool priced = character->price() != 0.0f && character->purchaseMethod() == "kInGameCurrency";
    // The cast drops any fraction, so a price of 99.9 reads "99".
    if (priced) priceLabel_->setString(std::to_string(static_cast<int>(character->price())));
    priceLabel_->setVisible(priced);
  }
  if (nameLabel_ != nullptr) nameLabel_->setString(character->name());
  if (isUnlocked(index)) {
    QKPSettingsController* settings = QKPSettingsController::getInstance();
    settings->setSelectedCharacter(index);
    // Read back from the settings so that the next update finds no difference and does not treat
    // this as an outside change.
    lastSelected_ = settings->selectedCharacter();
  }
}

// The row does not jump: the resting branch of update eases it to the new index.
void QKPObjectCharacterSelector::setCurrentIndex(int index) {
  current_ = index;
  showCharacter(index);
}

// The selected icon follows current_, not the selection in the settings. An unlocked character
// without a selected icon keeps its regular one, and a locked character without a locked icon
// shows the regular one too.
void QKPObjectCharacterSelector::refreshIcons() {
  for (int i = 0; i < characterCount(); ++i) {
    const CharacterNodes& nodes = characterNodes_[static_cast<std::size_t>(i)];
    auto show = [](engine::Node* node, bool visible) {
      if (node != nullptr) node->setVisible(visible);
    };
    if (isUnlocked(i)) {
      if (nodes.selected != nullptr) {
        show(nodes.selected, i == current_);
        show(nodes.regular, i != current_);
      } else {
        show(nodes.regular, true);
      }
      show(nodes.locked, false);
    } else {
      show(nodes.selected, false);
      show(nodes.locked, true);
      show(nodes.regular, nodes.locked == nullptr);
    }
  }
}

void QKPObjectCharacterSelector::playSound(const std::unique_ptr<QKSound>& sound) {
  if (sound) sound->play(false, false);
}

void QKPObjectCharacterSelector::unlockCurrent() {
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  // The unlock is recorded before the selection, lastSelected_ is brought in line so that update
  // sees no outside change, and save runs after both have been written.
  settings->unlockCharacter(current_);
  settings->setSelectedCharacter(current_);
  lastSelected_ = settings->selectedCharacter();
  playSound(yesSound_);
  settings->save();
}

void QKPObjectCharacterSelector::unlockCharacter(int index) {
  // The callbacks run on this object and finish on current_, not on index, so callers make the
  // index current first, as suggestionClicked does.
  const QKUnlockStart start = startCharacterUnlock(
      index, this, [this](const std::string& productId) { purchaseDidComplete(productId); },
      [this] { completeUnlock(); });
  switch (start) {
    case QKUnlockStart::kPaid:
      // Nothing is unlocked in this branch; it takes over the selection the settings now hold, so
      // that update does not react to it as a change from outside.
      lastSelected_ = QKPSettingsController::getInstance()->selectedCharacter();
      playSound(yesSound_);
      break;
    case QKUnlockStart::kTooFewCoins:
      playSound(noSound_);
      break;
    case QKUnlockStart::kWebLink:
      webUnlockPending_ = true;
      // update completes the unlock in the tenth frame from here, as the count drops before it is
      // tested.
      webUnlockCountdown_ = kSelectorWebUnlockFrames;
      break;
    default:
      break;
  }
  refreshIcons();
}

void QKPObjectCharacterSelector::completeUnlock() {
  if (characterAt(current_) == nullptr) return;
  unlockCurrent();
}

void QKPObjectCharacterSelector::purchaseDidComplete(const std::string& productId) {
  debugLog("[QKPObjectButtonPurchase] purchase did complete: %s", productId.c_str());
  for (const std::shared_ptr<QKModelAssetCharacter>& character : characters_) {
    if (character->purchaseMethod() == "kInAppPurchase" && character->storeIdentifier() == productId) {
      unlockCurrent();
    }
  }
  refreshIcons();
}

// suggested_ holds an index from 0 up for the suggested character, -1 while one is being looked
// for and -2 when suggestions are over. A suggestion unlocked in the meantime goes back to -1, and
// at -1 the search repeats on each call until a locked character sold for coins is affordable.
void QKPObjectCharacterSelector::updateSuggestion(float dt) {
  if (suggested_ >= 0 && isUnlocked(suggested_)) suggested_ = -1;
  if (suggested_ == -1) {
    const auto coins = static_cast<float>(scoresForWorld("").coins.total);
    candidates_.clear();
    for (std::size_t i = 0; i < characters_.size(); ++i) {
      const QKModelAssetCharacter& character = *characters_[i];
      if (character.purchaseMethod() == "kInGameCurrency" && !isUnlocked(static_cast<int>(i)) &&
          character.price() <= coins) {
        candidates_.push_back(static_cast<int>(i));
      }
    }
    if (!candidates_.empty()) {
      // The remainder turns the random number into an index of candidates_; the check for an empty
      // list above also prevents a division by zero.
      suggested_ = candidates_[static_cast<std::size_t>(engine::rand15()) % candidates_.size()];
    }
  }
  if (suggestionItem_ == nullptr) return;
  if (suggested_ < 0) {
    suggestionItem_->setVisible(false);
    return;
  }
  pulsePhase_ += dt * 3.0f;
  // The sine divided by 20 keeps the scale between 0.95 and 1.05 of the original. The phase grows
  // by 3 per second, so one pulse takes about 2.1 seconds.
  const float s = 1.0f + std::sin(pulsePhase_) / 20.0f;
  suggestionItem_->setVisible(true);
  suggestionItem_->setScaleX(suggestionScale_.x * s);
  suggestionItem_->setScaleY(suggestionScale_.y * s);
}

void QKPObjectCharacterSelector::unlockClicked() { unlockCharacter(current_); }

void QKPObjectCharacterSelector::suggestionClicked() {
  if (suggested_ < 0) return;
  // The suggested character becomes current before the unlock, because completion works on
  // current_.
  current_ = suggested_;
  unlockCharacter(current_);
  // The value -2 matches neither test at the top of updateSuggestion, so after one click no
  // further character is suggested and the button stays hidden.
  suggested_ = -2;
  // Runs after the unlock attempt, so a character unlocked at once is also selected here and the
  // labels show it.
  showCharacter(current_);
}

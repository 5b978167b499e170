/*
 * Turns a screen model into live nodes and runs them through opening, idle and closing.
 * createObjects builds a node for each visible child that has a factory and records it in
 * objectMap_, for lookup by model, and in objects_, for the per-frame update. init then gives
 * handlers to the buttons it finds, so createObjects has to run first. A click plays the closing
 * animation and only then runs its action. The rest moves a keyboard highlight between buttons,
 * swaps scenes and overlays, and picks music and ads for the screen.
 */
#include "screens/QKPScreen.h"

#include <algorithm>
#include <cmath>

#include "app/controls/QKPObjectAccelerometer.h"
#include "app/controls/QKPObjectButtonJoystick.h"
#include "app/controls/QKPObjectSwipeControl.h"
#include "app/input/QKInputHandler.h"
#include "app/services/QKAdController.h"
#include "app/services/QKServices.h"
#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKScoreStores.h"
#include "app/sound/QKSound.h"
#include "app/util/QKObjectModelHolder.h"
#include "base/QKDebugLog.h"
#include "engine/2d/Scene.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/director/Director.h"
#include "engine/ui/Menu.h"
#include "models/QKModelAssets.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelObjectManipulators.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelScreens.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "package/QKModelController.h"
#include "screens/QKPGameFieldScreen.h"
#include "screens/QKPObjectButton.h"
#include "screens/QKPObjectCharacterSelector.h"
#include "screens/QKPObjectEventObserver.h"
#include "screens/QKPObjectImage.h"
#include "screens/QKPObjectLoadingBar.h"
#include "screens/QKPObjectText.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKScreenSeams.h"

namespace {

// The local z of the content node in its screen.
constexpr int kContentZOrder = 2000;
// Seconds per animation frame.
constexpr double kFrameSeconds = 1.0 / 30.0;
// The scheduler key of the close animation's one-shot callback.
constexpr char kTransitionKey[] = "QKPScreen.transition";
// Buttons further than this across the direction of a highlight move are never reached.
constexpr float kHighlightCorridor = 100.0f;

// The menus of the content node that hold a button, in child order.
template <class Visit>
void forEachMenuItem(engine::Node* content, Visit visit) {
  if (content == nullptr) return;
  for (engine::Node* child : content->getChildren()) {
    // A menu can be empty, because removeObject takes the button out and leaves its menu behind.
    // The visitor must not add or remove items, as the child lists are being walked.
    if (child->getTag() != kButtonMenuTag || child->getChildrenCount() == 0) continue;
    for (engine::Node* item : child->getChildren()) visit(item);
  }
}

// Null when the node carries no model or one that is not a button's.
std::shared_ptr<QKModelObjectButton> buttonModelOf(const engine::Ref* node) {
  return modelCast<QKModelObjectButton>(QKObjectModelHolder::modelOf(node));
}

// The runtime objects made for the object kinds, by exact model class, in the order of the
// factory's table. Kinds without a row get no object; a row that makes no node (the
// accelerometer) adds none.
using ObjectFactory = engine::Node* (*)(const std::shared_ptr<QKModel>& model);
struct ObjectRow {
  // Compared for equality, so a class derived from a listed one needs a row of its own.
  std::uint32_t typeId;
  ObjectFactory make;
};

engine::Node* makeImage(const std::shared_ptr<QKModel>& model) {
  return QKPObjectImage::create(modelCastExact<QKModelObjectImage>(model), 1.0f, 1);
}

engine::Node* makeJoystick(const std::shared_ptr<QKModel>& model) {
  return QKPObjectButtonJoystick::create(modelCastExact<QKModelObjectManipulator>(model));
}

// The one accelerometer control takes the screen's model; it is no node of the screen.
engine::Node* takeAccelerometerModel(const std::shared_ptr<QKModel>& model) {
  QKPObjectAccelerometer::getInstance()->setModel(modelCastExact<QKModelObjectAccelerometer>(model));
  return nullptr;
}

// An unlocker is no node either: it unlocks its character, then its lock, as the screen is built
// (before the screen's buttons, so a lock button it names is built unlocked).
engine::Node* applyUnlocker(const std::shared_ptr<QKModel>& model) {
  std::shared_ptr<QKModelObjectUnlocker> unlocker = modelCastExact<QKModelObjectUnlocker>(model);
  unlocker->applyCharacterUnlock();
  unlocker->applyButtonUnlock();
  return nullptr;
}

engine::Node* makeSwipeControl(const std::shared_ptr<QKModel>& model) {
  return QKPObjectSwipeControl::create(modelCastExact<QKModelObjectSwipeControl>(model));
}

engine::Node* makeText(const std::shared_ptr<QKModel>& model) {
  QKPObjectText* text = QKPObjectText::create(modelCastExact<QKModelObjectLabel>(model));
  // Applies transform, opacity and text at time 0, so the label does not wait for the first frame
  // to look right.
  if (text != nullptr) text->update(0.0f);
  return text;
}

engine::Node* makeCharacterSelector(const std::shared_ptr<QKModel>& model) {
  return QKPObjectCharacterSelector::create(modelCastExact<QKModelObjectCharacterSelector>(model));
}

engine::Node* makeEventObserver(const std::shared_ptr<QKModel>& model) {
  return QKPObjectEventObserver::create(modelCastExact<QKModelObjectEventObserver>(model));
}

engine::Node* makeLoadingBar(const std::shared_ptr<QKModel>& model) {
  return QKPObjectLoadingBar::create(modelCastExact<QKModelObjectLoadingBar>(model));
}

engine::Node* makeEntity(const std::shared_ptr<QKModel>& model) {
  engine::Node* entity =
      QKScreen3DServices::current().createAssetEntity(modelCastExact<QKModelObjectEntityProxy>(model));
  if (entity != nullptr) entity->setCameraMask(4, true);
  return entity;
}

const std::vector<ObjectRow>& objectRows() {
  // Built on the first call rather than at program start, so the type ids are not asked for during
  // static initialization. A new kind of object needs a row here and, if it follows the animation
  // phases, a branch in setAnimationPhase.
  static const std::vector<ObjectRow> rows = {
      {QKModelObjectImage::staticTypeId(), makeImage},
      {QKModelObjectManipulator::staticTypeId(), makeJoystick},
      {QKModelObjectAccelerometer::staticTypeId(), takeAccelerometerModel},
      {QKModelObjectLabel::staticTypeId(), makeText},
      {QKModelObjectUnlocker::staticTypeId(), applyUnlocker},
      {QKModelObjectSwipeControl::staticTypeId(), makeSwipeControl},
      {QKModelObjectEntityProxy::staticTypeId(), makeEntity},
      {QKModelObjectCharacterSelector::staticTypeId(), makeCharacterSelector},
      {QKModelObjectEventObserver::staticTypeId(), makeEventObserver},
      {QKModelObjectLoadingBar::staticTypeId(), makeLoadingBar},
  };
  return rows;
}

bool isEntity(const std::shared_ptr<QKModel>& model) {
  return model->typeId() == QKModelObjectEntityProxy::staticTypeId();
}

}  // namespace

namespace {
// Screens are made and released on the main thread only.
int gLiveScreens = 0;
}  // namespace

// The content node exists from here on but joins the screen only in createObjects. The sound
// controller reaches the screen through callbacks that capture this, so it must not call them once
// the screen is gone.
QKPScreen::QKPScreen()
    : contentNode_(engine::Node::create()),
      soundController_(std::make_unique<QKSoundController>(
          QKSoundScreen{[this] { stopMusic(); }, [this] { playMusic(); },
                        [this](const std::string& action) { return muteButtons(action); }})) {
  // Paired with the decrement in the destructor; liveScreens reports the difference.
  ++gLiveScreens;
}

int QKPScreen::liveScreens() { return gLiveScreens; }

QKPScreen::~QKPScreen() {
  // Touch receivers among the content's children let go of the dispatcher first.
  if (contentNode_) {
    for (engine::Node* child : contentNode_->getChildren()) {
      if (auto* handler = dynamic_cast<QKPObjectTouchHandler*>(child)) handler->disableTouch();
    }
  }
  // An action still waiting for the closing animation is dropped, not run.
  pendingCompletion_ = nullptr;
  --gLiveScreens;
}

engine::Node* QKPScreen::objectFor(const std::shared_ptr<QKModel>& model) const {
  // Null is an ordinary answer: hidden models, unlockers, the accelerometer and removed objects
  // have no entry.
  auto found = objectMap_.find(model);
  return found == objectMap_.end() ? nullptr : found->second;
}

// --- init and update ---

bool QKPScreen::init() {
  if (!engine::Layer::init()) return false;
  // Only buttons already in the content are reached; one added after init does not get this
  // handler.
  forEachMenuItem(contentNode_.get(), [this](engine::Node* item) {
    auto* button = dynamic_cast<QKPObjectButton*>(item);
    if (button == nullptr || !button->model()) return;
    const std::uint32_t type = button->model()->typeId();
    // These buttons keep the handler their own class gives them.
    if (type == QKModelObjectButtonPowerup::staticTypeId() || type == QKModelObjectButtonPurchase::staticTypeId() ||
        type == QKModelObjectButtonCharacterUnlock::staticTypeId()) {
      return;
    }
    button->menuItemSetTarget([this](engine::Ref* sender) { onButtonSelected(sender); });
  });
  // Bound after the general loop so that these handlers replace onButtonSelected. Such buttons
  // therefore act at once, without the closing animation.
  bindButtonAction("kRestorePurchasesButton", [this](engine::Ref* sender) { restorePurchases(sender); });
  bindButtonAction("kGameServices", [this](engine::Ref* sender) { showGameServices(sender); });
  soundController_->bindMuteButtons();
  // The qualified call goes straight to the node's own method and bypasses any override of
  // setVisible.
  if (model_ && model_->muted()) engine::Node::setVisible(false);
  return true;
}

void QKPScreen::update(float dt) {
  animationTime_ += dt;
  if (model_) {
    if (animationPhase_ == kPhaseOpening) {
      // Frames become seconds at 30 a second: 15 opening frames last 0.5 s. The closing phase has
      // no branch here, because the callback scheduled in runAfterTransition ends it.
      if (animationTime_ >= model_->openAnimationFrames() * kFrameSeconds) setAnimationPhase(kPhaseIdle);
    } else if (animationPhase_ == kPhaseIdle) {
      // Looping means entering idle again, which sets the time back to 0. Without the loop flag
      // the time simply runs on.
      if (model_->idleAnimationLoop() && animationTime_ >= model_->idleAnimationFrames() * kFrameSeconds) {
        setAnimationPhase(kPhaseIdle);
      }
    }
    // Objects may leave the list while it is walked (a button's action can remove them).
    for (std::size_t i = 0; i < objects_.size(); ++i) objects_[i]->update(dt);
  }
}

void QKPScreen::onEnter() {
  engine::Layer::onEnter();
  updateAds();
}

// --- objects ---

bool QKPScreen::createObjects(const std::string& key, bool buildChildren) {
  // A model set beforehand wins; the key is used only when there is none.
  if (!model_) model_ = screenModelForKey(key);
  addChild(contentNode_.get(), kContentZOrder);

  // With buildChildren false the screen still gets its model, its content node and the opening
  // phase, but no objects.
  if (buildChildren && model_) {
    std::vector<std::shared_ptr<QKModelObjectButton>> buttons;
    for (const std::shared_ptr<QKModel>& child : model_->modelListCopy()) {
      auto object = modelCast<QKBaseModelObject>(child);
      if (!object || object->hidden()) continue;
      // Buttons are held back until the other children are done, because an unlocker among them
      // may change how a button has to be built.
      if (std::shared_ptr<QKModelObjectButton> button = modelCast<QKModelObjectButton>(child)) {
        buttons.push_back(button);
      } else {
        buildObject(child);
      }
    }
    buildButtons(std::move(buttons));
    // Updates run from the highest local z down. A button counts as 0 here, since it sits at 0
    // inside its menu and the menu carries the depth: an image at 5 comes before the buttons, one
    // at -1 after them. Objects of equal z have no fixed order.
    std::sort(objects_.begin(), objects_.end(),
              [](engine::Node* a, engine::Node* b) { return a->getLocalZOrder() > b->getLocalZOrder(); });
  }
  // Has to follow the building, as the phase is handed to nodes found through objectMap_.
  setAnimationPhase(kPhaseOpening);

  const unsigned short mask = getCameraMask();
  // Collected first: a starting script may add entities of its own (which start themselves).
  std::vector<engine::Node*> entities;
  for (const auto& [model, node] : objectMap_) {
    node->setCameraMask(mask, true);
    if (isEntity(model)) entities.push_back(node);
  }
  // Started after the walk over objectMap_ has ended and the masks are set, so a script that adds
  // objects does not disturb the loop.
  for (engine::Node* entity : entities) QKScreen3DServices::current().startEntity(entity);
  // Comes after the scripts have started, so that nodes they put under the content get the
  // screen's mask too.
  contentNode_->setCameraMask(mask, true);
  return true;
}

void QKPScreen::buildObject(const std::shared_ptr<QKModel>& model) {
  for (const ObjectRow& row : objectRows()) {
    if (model->typeId() != row.typeId) continue;
    // The model must be a QKBaseModelObject, since the cast is dereferenced; createObjects has
    // checked that. A null node means the row did its work without one, and nothing is recorded.
    if (engine::Node* node = row.make(model)) addObject(model, node, modelCast<QKBaseModelObject>(model)->zDepth());
    return;
  }
}

void QKPScreen::addObject(const std::shared_ptr<QKModel>& model, engine::Node* node, int zDepth) {
  // The map and the list hold plain pointers; the node lives through its parent. Code that takes a
  // node away must clear both entries, as removeObject does.
  objectMap_[model] = node;
  contentNode_->addChild(node, zDepth);
  objects_.push_back(node);
}

void QKPScreen::buildButtons(std::vector<std::shared_ptr<QKModelObjectButton>> buttons) {
  // Lower depths are built first. Buttons of equal depth have no fixed order.
  std::sort(buttons.begin(), buttons.end(), [](const auto& a, const auto& b) { return a->zDepth() < b->zDepth(); });
  for (const std::shared_ptr<QKModelObjectButton>& model : buttons) {
    QKPObjectButton* button = QKPObjectButton::createFromModel(model, this);
    if (button == nullptr) continue;
    // One menu for each button, because touch blocking and depth are set on the menu while both
    // belong to the single button's model.
    engine::Menu* menu = engine::Menu::create(model->blockTouch());
    // With anchor and position at zero, a button's position in its menu is also its position in
    // the content.
    menu->setAnchorPoint(engine::Vec2::ZERO);
    menu->setPosition(engine::Vec2::ZERO);
    // The tag is how forEachMenuItem and onAdsRemoved tell these menus from other children.
    menu->setTag(kButtonMenuTag);
    objectMap_[model] = button;
    objects_.push_back(button);
    menu->addChild(button, 0);
    // The depth goes on the menu, which is what competes with the other children of the content.
    contentNode_->addChild(menu, model->zDepth());
  }
}

void QKPScreen::setAnimationPhase(int phase) {
  // Entering the current phase again is allowed and restarts it, which the idle loop relies on.
  animationPhase_ = phase;
  if (model_) {
    for (const std::shared_ptr<QKModel>& child : model_->modelListCopy()) {
      engine::Node* node = objectFor(child);
      if (node == nullptr) continue;
      const std::uint32_t type = child->typeId();
      if (type == QKModelObjectImage::staticTypeId()) {
        // The static casts in this chain rest on the factory table: a model with exactly this id
        // got its node from makeImage. If a row starts making another node class, its branch here
        // and in restartObjectAnimations must change with it.
        static_cast<QKPObjectImage*>(node)->setAnimationPhase(phase);
      } else if (auto* button = dynamic_cast<QKPObjectButton*>(node)) {
        button->setAnimationPhase(phase);
        button->update(0.0f);
      } else if (type == QKModelObjectLabel::staticTypeId()) {
        auto* text = static_cast<QKPObjectText*>(node);
        text->setAnimationId(phase);
        text->update(0.0f);
      } else if (type == QKModelObjectCharacterSelector::staticTypeId()) {
        static_cast<QKPObjectCharacterSelector*>(node)->setAnimationPhase(phase);
      } else if (type == QKModelObjectEntityProxy::staticTypeId()) {
        QKScreen3DServices::current().applyModelTransform(node, phase);
      } else if (type == QKModelObjectLoadingBar::staticTypeId()) {
        static_cast<QKPObjectLoadingBar*>(node)->setAnimationPhase(phase);
      }
    }
  }
  restartObjectAnimations();
}

void QKPScreen::restartObjectAnimations() {
  // The screen's clock and the objects' clocks go back together, so update measures the phase from
  // the same start as the curves.
  animationTime_ = 0.0f;
  if (!model_) return;
  for (const std::shared_ptr<QKModel>& child : model_->modelListCopy()) {
    engine::Node* node = objectFor(child);
    if (node == nullptr) continue;
    if (child->typeId() == QKModelObjectImage::staticTypeId()) {
      auto* image = static_cast<QKPObjectImage*>(node);
      image->restartAnimation();
      // A step of zero shows the first pose at once instead of in the next frame.
      image->update(0.0f);
    } else if (modelCast<QKModelObjectButton>(child)) {
      if (auto* button = dynamic_cast<QKPObjectButton*>(node)) button->resetAnimationTime();
    } else if (auto* text = dynamic_cast<QKPObjectText*>(node)) {
      // The label's autohide counts on the same elapsed time, so it also starts again with every
      // phase or idle loop.
      text->reset();
    } else if (child->typeId() == QKModelObjectLoadingBar::staticTypeId()) {
      static_cast<QKPObjectLoadingBar*>(node)->restartAnimation();
    }
  }
}

void QKPScreen::removeObject(const std::shared_ptr<QKModel>& model) {
  if (!model) return;
  auto found = objectMap_.find(model);
  if (found == objectMap_.end()) return;
  engine::Node* node = found->second;
  auto inList = std::find(objects_.begin(), objects_.end(), node);
  if (inList != objects_.end()) objects_.erase(inList);
  objectMap_.erase(found);
  // Comes last, because leaving the parent may free the node; by now neither the map nor the list
  // points to it. A button's parent is its menu, which stays in the content, empty.
  node->removeFromParent();
}

// --- buttons by action ---

std::vector<QKPObjectButton*> QKPScreen::allButtons() const {
  std::vector<QKPObjectButton*> buttons;
  forEachMenuItem(contentNode_.get(), [&buttons](engine::Node* item) {
    if (auto* button = dynamic_cast<QKPObjectButton*>(item)) buttons.push_back(button);
  });
  return buttons;
}

std::vector<QKPObjectButton*> QKPScreen::buttonsWithAction(const std::string& action) const {
  std::vector<QKPObjectButton*> matching;
  for (QKPObjectButton* button : allButtons()) {
    std::shared_ptr<QKModelObjectButton> model = buttonModelOf(button);
    // The action is read from the model attached to the node, and a button without a model matches
    // nothing.
    if (model && stringEquals(model->action(), action.c_str())) matching.push_back(button);
  }
  return matching;
}

std::vector<QKMuteButton*> QKPScreen::muteButtons(const std::string& action) const {
  std::vector<QKPObjectButton*> buttons = buttonsWithAction(action);
  // The range constructor converts each pointer to the mute button base, which a cast of the whole
  // vector could not do.
  return std::vector<QKMuteButton*>(buttons.begin(), buttons.end());
}

QKPObjectButton* QKPScreen::findButton(const std::string& action) const {
  std::vector<QKPObjectButton*> matching = buttonsWithAction(action);
  // The first match in child order, or null when no button has the action.
  return matching.empty() ? nullptr : matching.front();
}

void QKPScreen::bindButtonAction(const std::string& action, const engine::ccMenuCallback& callback) {
  // Looks the buttons up at this moment only, so one built later has to be bound again.
  for (QKPObjectButton* button : buttonsWithAction(action)) button->menuItemSetTarget(callback);
}

void QKPScreen::bindInputControllerButtons(const std::string& action, const ButtonHandler& press,
                                           const ButtonHandler& release) {
  // Separate from the menu target: these handlers tell the press from the release, where the
  // target is a single callback.
  for (QKPObjectButton* button : buttonsWithAction(action)) button->setPressHandlers(press, release);
}

// --- keyboard highlight ---

engine::MenuItem* QKPScreen::selectedMenuItem() const {
  // With several items selected, the first in the map's order is returned.
  for (const auto& [model, node] : objectMap_) {
    auto* item = dynamic_cast<engine::MenuItem*>(node);
    if (item != nullptr && item->isSelected()) return item;
  }
  return nullptr;
}

void QKPScreen::moveHighlight(int direction) {
  debugLog("hlight button: %d", direction);
  engine::MenuItem* origin = selectedMenuItem();
  // With nothing highlighted, the first menu item in the map is highlighted and the move starts
  // from it. On a screen without menu items origin stays null and nothing changes.
  if (origin == nullptr) {
    for (const auto& [model, node] : objectMap_) {
      if (auto* item = dynamic_cast<engine::MenuItem*>(node)) {
        origin = item;
        origin->selected();
        break;
      }
    }
  }
  const engine::Vec2 from = origin != nullptr ? origin->getPosition() : engine::Vec2::ZERO;
  // Direction 12 goes to greater y, 13 to smaller y, 14 to smaller x and 15 to greater x. For any
  // other value the distance along is 0, so no item lies ahead.
  const bool vertical = direction == 12 || direction == 13;
  const bool horizontal = direction == 14 || direction == 15;
  auto alongOf = [&](const engine::Vec2& p) {
    if (vertical) return p.y - from.y;
    if (horizontal) return p.x - from.x;
    return 0.0f;
  };
  auto acrossOf = [&](const engine::Vec2& p) { return vertical ? p.x - from.x : p.y - from.y; };

  float best = 1000000.0f;
  float crossBest = 1000000.0f;
  engine::MenuItem* choice = nullptr;
  std::vector<engine::MenuItem*> sameDistance;
  // First pass: the nearest item along the direction. From (100, 100) in direction 15, items at
  // (300, 100), (200, 150) and (200, 110), met in that order, bring best to 200 and then 100, and
  // all three enter sameDistance.
  for (const auto& [model, node] : objectMap_) {
    auto* item = dynamic_cast<engine::MenuItem*>(node);
    // Leaves out the origin, which is selected by now.
    if (item == nullptr || item->isSelected()) continue;
    const float along = alongOf(item->getPosition());
    const float across = acrossOf(item->getPosition());
    // Exactly 100 across still counts as inside the corridor.
    if (std::fabs(across) > kHighlightCorridor) continue;
    const bool ahead =
        (direction == 12 || direction == 15) ? along > 0.0f : (direction == 13 || direction == 14) && along < 0.0f;
    if (!ahead) continue;
    if (std::fabs(along) < best) {
      best = std::fabs(along);
      choice = item;
    }
    if (std::fabs(along) == best) sameDistance.push_back(item);
  }
  debugLog("selected button pos: %f %f", from.x, from.y);
  // Second pass: entries noted before a nearer item turned up fail the test against best, and the
  // smallest offset across wins among the rest. In the example (300, 100) drops out, and (200,
  // 110) beats (200, 150) by 10 to 50.
  for (engine::MenuItem* item : sameDistance) {
    const engine::Vec2& position = item->getPosition();
    debugLog("checking buttons with same axis distance: %f %f", position.x, position.y);
    const float along = std::fabs(alongOf(position));
    const float across = std::fabs(acrossOf(position));
    if (along == best && across < crossBest) {
      crossBest = across;
      choice = item;
    }
  }
  // With no item ahead, the highlight stays where it is.
  if (origin != nullptr && choice != nullptr) {
    origin->unselected();
    if (!choice->isSelected()) choice->selected();
  }
}

void QKPScreen::hilightDefaultButton() {
  debugLog("QKPScreenUi -  hilightDefaultButton");
  int bestDepth = 0;
  engine::MenuItem* choice = nullptr;
  for (const auto& [model, node] : objectMap_) {
    auto* item = dynamic_cast<engine::MenuItem*>(node);
    auto object = modelCast<QKBaseModelObject>(model);
    if (item == nullptr || !object) continue;
    // The depth comes from the model, as the button's own node sits at 0 in its menu. Among equal
    // depths the last one in the map wins, and depths below 0 are not considered.
    if (object->zDepth() >= bestDepth) {
      bestDepth = object->zDepth();
      choice = item;
    }
  }
  if (choice != nullptr) choice->selected();
}

void QKPScreen::activateHighlightedButton() {
  debugLog("press hilight button");
  for (const auto& [model, node] : objectMap_) {
    auto* item = dynamic_cast<engine::MenuItem*>(node);
    if (item != nullptr && item->isSelected()) {
      debugLog("button activated");
      item->activate();
      // Returns at once, because the activated action may change objectMap_ while it is being
      // walked.
      return;
    }
  }
}

// --- transitions and clicks ---

void QKPScreen::runAfterTransition(std::function<void()> action) {
  // Without a model or closing frames the action runs inside this call, so the screen may already
  // be replaced when it returns.
  if (!model_ || model_->closeAnimationFrames() <= 0) {
    if (action) action();
    return;
  }
  // There is one slot: a second call before the timer fires replaces the waiting action.
  pendingCompletion_ = std::move(action);
  schedule(
      [this](float) {
        // Held: the action normally replaces or closes the screen.
        engine::RefPtr<QKPScreen> keep(this);
        // Moved out of the member first, so an action that calls runAfterTransition again does not
        // have its new entry cleared.
        std::function<void()> completion = std::move(pendingCompletion_);
        pendingCompletion_ = nullptr;
        if (completion) completion();
      },
      static_cast<float>(model_->closeAnimationFrames() * kFrameSeconds), 0, 0.0f, kTransitionKey);
  setAnimationPhase(kPhaseClosing);
}

void QKPScreen::onButtonSelected(engine::Ref* sender) {
  // A second click during the closing animation is ignored, so it cannot replace the action
  // already waiting.
  if (animationPhase_ == kPhaseClosing) return;
  std::shared_ptr<QKModelObjectButton> button = buttonModelOf(sender);
  if (!button) return;
  // The lambda holds the button's model, so it outlives the removal of the button during the wait.
  runAfterTransition([this, button]() { goToConnection(button); });
}

// The base class leads nowhere. Reached through onButtonSelected, once any closing animation is
// over.
void QKPScreen::goToConnection(const std::shared_ptr<QKModelObjectButton>& /*button*/) {}

void QKPScreen::showGameServices(engine::Ref* /*sender*/) { QKServices::getInstance()->showGameServices(); }

void QKPScreen::addPowerupRewards(QKScoreRecord& record, const QKModelAssetPowerup& powerup) {
  record.coins.current += powerup.rewardCoins();
  record.coins.total += powerup.rewardCoins();
  // Best is raised after current has grown: with current 95, best 100 and a reward of 10, both end
  // at 105. Points work the same way.
  record.coins.best = std::max(record.coins.best, record.coins.current);
  record.points.current += powerup.rewardPoints();
  record.points.total += powerup.rewardPoints();
  record.points.best = std::max(record.points.best, record.points.current);
}

bool QKPScreen::activatePowerup(const std::shared_ptr<QKModelAssetPowerup>& powerup, bool /*aboveCharacter*/) {
  // False tells the caller that nothing was granted; only coin powerups are handled here.
  if (!powerup || powerup->powerupType() != "kPowerupCoin") return false;
  addPowerupRewards(scoresForWorld(std::string()), *powerup);
  // The current world's record shares in the reward only while a game field screen exists.
  if (QKPScreenManager::getInstance()->gameFieldScreen() != nullptr) addPowerupRewards(currentWorldScores(), *powerup);
  QKPSettingsController::getInstance()->save();
  return true;
}

void QKPScreen::restorePurchases(engine::Ref* /*sender*/) {
  // The desktop has no store to restore purchases from.
}

void QKPScreen::replaceScene(engine::Scene* scene) {
  if (scene == nullptr) return;
  // Stops the timers of the outgoing screen, a waiting transition among them, before the scene
  // changes.
  unscheduleAllCallbacks();
  hideContentChildren();
  auto* next = dynamic_cast<QKPScreen*>(scene->getChildByTag(0));
  // A banner stays up when the next screen is due to show one too. A scene without a screen at tag
  // 0 gets it hidden.
  if (next == nullptr || !next->isBannerDue()) hideAds();
  engine::Director::getInstance()->replaceScene(scene);
}

void QKPScreen::showOverlay(QKPScreen* overlay) {
  // The overlay must not be null. As in replaceScene, the banner is left alone if the newcomer
  // will use it.
  if (!overlay->isBannerDue()) hideAds();
  // Only the content node is hidden. The overlay becomes a child of the screen itself and so stays
  // visible.
  if (contentNode_) contentNode_->setVisible(false);
  addChild(overlay);
}

void QKPScreen::closeOverlay() {
  stopMusic();
  hideAds();
  // Held: removing the overlay from its parent may release it.
  engine::RefPtr<QKPScreen> keep(this);
  // The parent is looked up before removeFromParent, which would cut the link. A game field
  // resumes through its own method; another screen gets its content back and takes its turn with
  // the ads.
  if (QKPGameFieldScreen* gameField = parentGameField()) {
    gameField->resumeAfterOverlay();
  } else if (auto* parent = dynamic_cast<QKPScreen*>(getParent())) {
    parent->setContentVisible(true);
    parent->updateAds();
  }
  removeFromParent();
}

void QKPScreen::leaveScreen() {
  stopMusic();
  hideAds();
}

void QKPScreen::hideAds() {
  debugLog("[%s] hide ads", model_ ? model_->key().c_str() : "");
  QKAdController::getInstance()->hideBanner();
}

void QKPScreen::removeFromParent() {
  hideContentChildren();
  engine::Layer::removeFromParent();
}

void QKPScreen::hideContentChildren() {
  if (!contentNode_) return;
  // Hides the children one by one, unlike showOverlay, which hides their parent.
  // setContentVisible(true) does not undo this.
  for (engine::Node* child : contentNode_->getChildren()) child->setVisible(false);
}

void QKPScreen::setContentVisible(bool visible) {
  if (contentNode_) contentNode_->setVisible(visible);
}

QKPGameFieldScreen* QKPScreen::parentGameField() const { return dynamic_cast<QKPGameFieldScreen*>(getParent()); }

// --- music and ads ---

void QKPScreen::stopMusic() { engine::SimpleAudioEngine::getInstance()->stopBackgroundMusic(false); }

void QKPScreen::playMusicOf(const std::shared_ptr<QKModelScreen>& screen, bool loop) {
  QKSound::playOnce(screen->music(), 0, loop, true);
}

void QKPScreen::playMusic() {
  if (!model_) return;
  // If this screen holds a different model object under the start key, it takes over the music of
  // the one registered for that key.
  if (model_->key() == kStartScreenKey) {
    std::shared_ptr<QKModelScreen> start = screenModelForKey(kStartScreenKey);
    if (start && start != model_) model_->setMusic(start->music());
  }
  if (model_->music()) {
    playMusicOf(model_, model_->loopMusic());
    return;
  }
  // A screen with no music of its own starts something only as a child of the game field;
  // elsewhere the current music is left as it is.
  QKPGameFieldScreen* gameField = parentGameField();
  if (gameField == nullptr) return;
  if (gameField->model() && gameField->model()->music()) {
    playMusicOf(gameField->model(), gameField->model()->loopMusic());
    return;
  }
  for (const std::shared_ptr<QKModelScreen>& screen : QKModelController::getInstance()->getModels<QKModelScreen>()) {
    // Last resort: the main menu's music. The search ends at the first screen with this key, even
    // if it has none.
    if (screen->key() != "QKPScreenMainMenu") continue;
    if (screen->music()) playMusicOf(screen, screen->loopMusic());
    return;
  }
}

void QKPScreen::updateAds() {
  // Returns before the counters move, so visits after ads were removed are not counted.
  if (!model_ || QKPSettingsController::getInstance()->isAdsRemoved()) return;
  debugLog("[%s] banner: %s interstitial: %s", model_->key().c_str(), model_->bannerAd().c_str(),
           model_->interstitialAd().c_str());
  QKAdController* ads = QKAdController::getInstance();
  // The counters live in the model, so they carry on when a new screen is made from the same one.
  // With a frequency of 3, the first two visits show nothing, the third shows the banner and sets
  // the count back to 0. A visit that is not due leaves the banner's state unchanged.
  model_->bannerShowCount += 1;
  if (model_->enableBannerAd()) {
    if (model_->bannerAdFrequency() <= model_->bannerShowCount) {
      model_->bannerShowCount = 0;
      ads->showBanner();
    }
  } else {
    ads->hideBanner();
  }
  if (skipInterstitialOnce_) {
    // The flag covers one visit, and that visit does not count towards the interstitial's
    // frequency.
    skipInterstitialOnce_ = false;
    return;
  }
  model_->interstitialShowCount += 1;
  // While interstitials are disabled the count keeps growing, so one can be due on the first visit
  // after they are enabled.
  if (model_->interstitialAdFrequency() <= model_->interstitialShowCount && model_->enableInterstitialAd()) {
    model_->interstitialShowCount = 0;
    ads->showInterstitial(nullptr);
  }
}

// Asks without counting the visit; updateAds does that when the screen is entered.
bool QKPScreen::isBannerDue() { return model_ && model_->bannerAdDueNow(); }

void QKPScreen::onAdsRemoved() {
  hideAds();
  if (!contentNode_) return;
  for (engine::Node* child : contentNode_->getChildren()) {
    if (child->getTag() != kButtonMenuTag) {
      // Screens nested in the content handle the change for their own children.
      if (auto* screen = dynamic_cast<QKPScreen*>(child)) screen->onAdsRemoved();
      continue;
    }
    for (engine::Node* item : child->getChildren()) {
      auto purchase = modelCastExact<QKModelObjectButtonPurchase>(QKObjectModelHolder::modelOf(item));
      // Hides the item rather than its menu, so the button stays in the maps and searches.
      if (purchase && purchase->purchaseTypeString() == "kPurchaseRemoveAds") item->setVisible(false);
    }
  }
}

std::shared_ptr<QKModelScreen> QKPScreen::screenModelForKey(const std::string& key) {
  // The cast is unchecked, so the key must belong to a QKModelScreen.
  return std::static_pointer_cast<QKModelScreen>(QKBaseModelScreen::findOrCreateForKey(key));
}

QKPScreen* runningScreen() {
  engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
  if (scene == nullptr) return nullptr;
  // The same convention as in replaceScene: a scene carries its screen as the child with tag 0.
  // Null when no scene runs or that child is something else.
  return dynamic_cast<QKPScreen*>(scene->getChildByTag(0));
}

/*
 * Runs the life of a world object and keeps registries through which others find live objects by
 * model or by character kind. The constructor lists an object under its model, setObjectKind adds
 * it to or takes it from the character list, and the destructor clears both entries. Each frame,
 * update applies a requested state, runs the components and then the children, drops finished
 * children and sets visibility last. State changes reach the components through setState, whether
 * called directly or by way of requestState.
 */
#include "world2d/QKPObject.h"

#include <unordered_map>

#include "engine/director/Director.h"
#include "models/QKModelObject.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPObjectComponent.h"

namespace {

// Every live object listed by its model, and the objects of character kind. Each object knows
// its place in its lists, so it leaves them by a swap with the last.
struct ObjectLists {
  // The raw key stays valid because each listed object shares ownership of its model, and a list
  // is erased once it is empty.
  std::unordered_map<const QKModel*, std::vector<QKPObject*>> byModel;
  std::vector<QKPObject*> characters;
};

ObjectLists& objectLists() {
  // Never destroyed: objects may still go after the static destructors ran.
  static ObjectLists* lists = new ObjectLists();
  return *lists;
}

// Returned by reference when a model has no objects, so it must outlive the call; the lookup then
// need not insert an empty list.
const std::vector<QKPObject*> kNoObjects;

QKPObject::MadeHook gMadeHook = nullptr;
QKPObject::GoneHook gGoneHook = nullptr;

// Takes the object out of the list at its slot, moving the last one into its place.
template <class SlotOf>
void takeOut(std::vector<QKPObject*>& list, const QKPObject* object, std::uint32_t slot, SlotOf slotOf) {
  // A slot that is out of range or holds another object means this one is not listed, and nothing
  // changes.
  if (slot >= list.size() || list[slot] != object) return;
  QKPObject* last = list.back();
  // Taking A out of [A, B, C] moves C to slot 0 and leaves [C, B]. C's stored slot must change
  // with it, or C could not be found when it leaves. If the object is itself the last, it is
  // simply popped.
  list[slot] = last;
  slotOf(last) = slot;
  list.pop_back();
}

}  // namespace

QKPObject::QKPObject(std::shared_ptr<QKModelObject> model) : model_(std::move(model)) {
  // An object without a model is never listed by model and the hooks never hear of it.
  if (!model_) return;
  std::vector<QKPObject*>& list = objectLists().byModel[model_.get()];
  modelSlot_ = static_cast<std::uint32_t>(list.size());
  list.push_back(this);
  if (gMadeHook == nullptr) return;
  try {
    // The derived part is not built yet, so the hook may rely only on what this base class has set
    // up.
    gMadeHook(this);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the listing must be undone here or
    // the registry would keep a dangling pointer.
    gGoneHook(this);
    leaveModelList();
    throw;
  }
}

// Pass both hooks or neither, because the constructor's failure path calls the second whenever the
// first is set.
void QKPObject::setListHooks(MadeHook made, GoneHook gone) {
  gMadeHook = made;
  gGoneHook = gone;
}

QKPObject::~QKPObject() {
  if (model_) {
    // Called while the object is still listed and its model still held, but after the derived
    // destructors have run, so virtual calls reach only this class's versions.
    if (gGoneHook != nullptr) gGoneHook(this);
    leaveModelList();
  }
  if ((objectKind_ & kKindCharacter) != 0) {
    takeOut(objectLists().characters, this, characterSlot_,
            [](QKPObject* object) -> std::uint32_t& { return object->characterSlot_; });
  }
  // The object owns its components, so a component must not be added to two objects or deleted
  // elsewhere.
  for (QKPObjectComponent* component : components_) delete component;
  components_.clear();
}

void QKPObject::leaveModelList() {
  auto& byModel = objectLists().byModel;
  auto found = byModel.find(model_.get());
  if (found == byModel.end()) return;
  takeOut(found->second, this, modelSlot_, [](QKPObject* object) -> std::uint32_t& { return object->modelSlot_; });
  if (found->second.empty()) byModel.erase(found);
}

const std::vector<QKPObject*>& QKPObject::objectsOfModel(const QKModel* model) {
  const auto& byModel = objectLists().byModel;
  auto found = byModel.find(model);
  return found != byModel.end() ? found->second : kNoObjects;
}

const std::vector<QKPObject*>& QKPObject::characterObjects() { return objectLists().characters; }

void QKPObject::setObjectKind(int kind) {
  const bool wasCharacter = (objectKind_ & kKindCharacter) != 0;
  const bool character = (kind & kKindCharacter) != 0;
  std::vector<QKPObject*>& characters = objectLists().characters;
  // Only a change of the character bit touches the list, so going from 0x1 to 0x11 adds no
  // duplicate. The kind is replaced as a whole: pass the bits to keep as well.
  if (character && !wasCharacter) {
    characterSlot_ = static_cast<std::uint32_t>(characters.size());
    characters.push_back(this);
  } else if (wasCharacter && !character) {
    takeOut(characters, this, characterSlot_,
            [](QKPObject* object) -> std::uint32_t& { return object->characterSlot_; });
  }
  objectKind_ = kind;
}

void QKPObject::addComponent(QKPObjectComponent* component) {
  // The order of adding is the order of updating, and also the position by which
  // copyComponentStates pairs components.
  if (component != nullptr) components_.push_back(component);
}

void QKPObject::resetComponents() {
  for (QKPObjectComponent* component : components_) component->onReset();
}

void QKPObject::setState(int state) {
  state_ = state;
  for (QKPObjectComponent* component : components_) component->onStateChanged();
}

engine::Rect QKPObject::activationRect() const {
  engine::Vec2 position = getPosition();
  engine::Node* parent = getParent();
  // A child at (200, 50) of a group at (30, 0) has its centre at (230, 50), so its square starts
  // at (180, 0).
  if (parent != nullptr && parent != gameField_) position = position + parent->getPosition();
  return engine::Rect(position.x - kActivationSide / 2.0f, position.y - kActivationSide / 2.0f, kActivationSide,
                      kActivationSide);
}

b2AABB QKPObject::bodyAABB() const {
  b2AABB box{{0.0f, 0.0f}, {0.0f, 0.0f}};
  if (body_ == nullptr) return box;
  const b2Fixture* fixture = body_->GetFixtureList();
  // Box2D drops a body's proxies while it is disabled, so GetAABB(0) may be reached only for an
  // enabled one.
  if (fixture == nullptr || !body_->IsEnabled()) return box;
  return fixture->GetAABB(0);
}

bool QKPObject::isOnScreen() const {
  bool childVisible = false;
  for (engine::Node* child : getChildren()) {
    if (child->getTag() > 0) childVisible = child->isVisible();
  }
  if (childVisible) return true;
  // Without a field there is no scroll position to test against, so the object counts as visible.
  if (gameField_ == nullptr) return true;
  const QKPGameplaySettings* settings = QKPGameplaySettings::getInstance();
  const engine::Size window = engine::Director::getInstance()->getWinSize();
  const float horizontal = settings->backMargin();
  const float vertical = settings->sidesMargin();
  const engine::Vec2& field = gameField_->getPosition();
  // The field's position is minus the view's origin. With the field at x -500, a back margin of 50
  // and a window 480 wide, the test covers 450 to 1030.
  const engine::Rect screen(-field.x - horizontal, -field.y - vertical, window.width + 2.0f * horizontal,
                            window.height + 2.0f * vertical);
  return screen.intersectsRect(activationRect());
}

void QKPObject::update(float dt) {
  if (pendingState_ != kNoPendingState) {
    const int state = pendingState_;
    // Cleared before setState, so that a request made by a component during the change survives
    // until the next update.
    pendingState_ = kNoPendingState;
    setState(state);
  }
  // A component must not add another to this object from its update, since the growing vector
  // would break this loop.
  for (QKPObjectComponent* component : components_) component->update(dt);
  removed_.clear();
  // By index: a child's update may add children.
  for (std::size_t i = 0; i < getChildren().size(); ++i) {
    engine::Node* child = getChildren()[i];
    if (child == nullptr) continue;
    child->update(dt);
    auto* object = dynamic_cast<QKPObject*>(child);
    // Removal waits until the loop ends, because taking a child out now would shift the rest and
    // skip the next one.
    if (object != nullptr && object->state() == kStateRemoved) removed_.push_back(object);
  }
  for (QKPObject* object : removed_) removeChild(object, true);
  removed_.clear();
  // Comes after the children's updates, so the test sees the visibility they have just set.
  setVisible(isOnScreen());
}

QKPObjectComponent* QKPObject::firstHealthComponent() const {
  for (QKPObjectComponent* component : components_) {
    if (component->isHealthComponent()) return component;
  }
  return nullptr;
}

void QKPObject::copyComponentStates(const QKPObject& source) {
  std::vector<bool> flags;
  flags.reserve(source.components_.size());
  for (const QKPObjectComponent* component : source.components_) flags.push_back(component->isEnabled());
  // Extra components on either side are left alone: with three in the source and five here, the
  // last two keep their flags. Both objects should have added their components in the same order.
  for (std::size_t i = 0; i < components_.size() && i < flags.size(); ++i) {
    if (components_[i]->isMoveComponent()) {
      components_[i]->setMoveEnabled(flags[i], true);
    } else {
      components_[i]->setEnabled(flags[i]);
    }
  }
}

int QKPObject::worldDepth() const {
  const QKPObject* top = this;
  engine::Node* ancestor = getParent();
  // The climb stops at the first ancestor that is not an object, or at null. For an object in a
  // group under the camera, top ends as the group.
  while (auto* object = dynamic_cast<QKPObject*>(ancestor)) {
    top = object;
    ancestor = object->getParent();
  }
  // DepthSource is unrelated to Node, so only a dynamic cast can find it on the ancestor; with no
  // such ancestor the depth is 0.
  if (auto* source = dynamic_cast<const DepthSource*>(ancestor)) return source->worldDepthOf(top);
  return 0;
}

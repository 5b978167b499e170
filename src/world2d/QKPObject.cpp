#include "world2d/QKPObject.h"

#include "engine/director/Director.h"
#include "models/QKModelObject.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPObjectComponent.h"

QKPObject::QKPObject(std::shared_ptr<QKModelObject> model) : model_(std::move(model)) {}

QKPObject::~QKPObject() {
  for (QKPObjectComponent* component : components_) delete component;
  components_.clear();
}

void QKPObject::addComponent(QKPObjectComponent* component) {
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
  if (parent != nullptr && parent != gameField_) position = position + parent->getPosition();
  return engine::Rect(position.x - kActivationSide / 2.0f, position.y - kActivationSide / 2.0f, kActivationSide,
                      kActivationSide);
}

b2AABB QKPObject::bodyAABB() const {
  b2AABB box{{0.0f, 0.0f}, {0.0f, 0.0f}};
  if (body_ == nullptr) return box;
  const b2Fixture* fixture = body_->GetFixtureList();
  if (fixture == nullptr || !body_->IsEnabled()) return box;
  return fixture->GetAABB(0);
}

bool QKPObject::isOnScreen() const {
  bool childVisible = false;
  for (engine::Node* child : getChildren()) {
    if (child->getTag() > 0) childVisible = child->isVisible();
  }
  if (childVisible) return true;
  if (gameField_ == nullptr) return true;
  const QKPGameplaySettings* settings = QKPGameplaySettings::getInstance();
  const engine::Size window = engine::Director::getInstance()->getWinSize();
  const float horizontal = settings->backMargin();
  const float vertical = settings->sidesMargin();
  const engine::Vec2& field = gameField_->getPosition();
  const engine::Rect screen(-field.x - horizontal, -field.y - vertical, window.width + 2.0f * horizontal,
                            window.height + 2.0f * vertical);
  return screen.intersectsRect(activationRect());
}

void QKPObject::update(float dt) {
  if (pendingState_ != kNoPendingState) {
    const int state = pendingState_;
    pendingState_ = kNoPendingState;
    setState(state);
  }
  for (QKPObjectComponent* component : components_) component->update(dt);
  removed_.clear();
  // By index: a child's update may add children.
  for (std::size_t i = 0; i < getChildren().size(); ++i) {
    engine::Node* child = getChildren()[i];
    if (child == nullptr) continue;
    child->update(dt);
    auto* object = dynamic_cast<QKPObject*>(child);
    if (object != nullptr && object->state() == kStateRemoved) removed_.push_back(object);
  }
  for (QKPObject* object : removed_) removeChild(object, true);
  removed_.clear();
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
  while (auto* object = dynamic_cast<QKPObject*>(ancestor)) {
    top = object;
    ancestor = object->getParent();
  }
  if (auto* source = dynamic_cast<const DepthSource*>(ancestor)) return source->worldDepthOf(top);
  return 0;
}

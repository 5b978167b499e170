/*
 * Builds a small tree of nodes from an animation model and runs it on one clock. Construction
 * sorts the items: entity proxies are only stored, while the others get a node in itemNodes_, and
 * a second pass hangs those nodes under their parents with their starting transform. From then on
 * update() moves time_ forward and passes the step to the nodes, and the setters reach them
 * through forEachItemNode(). The stored proxies become objects only in play(), which hands them to
 * the running game field. An item can lack a node, so a lookup may give null.
 */
#include "world2d/QKPAnimationObject.h"

#include <box2d/box2d.h>

#include "base/QKDebugLog.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Color.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelParticleObjects.h"
#include "models/QKModelScreenScene.h"
#include "models/QKModelSpriteContainers.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "models/QKModelWorldObjects.h"
#include "screens/QKPGameFieldScreen.h"
#include "screens/QKPObjectImage.h"
#include "screens/QKPObjectText.h"
#include "screens/QKPScreen.h"
#include "screens/QKPScreenManager.h"
#include "world2d/QKPAssetFactory.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPObjectAssetParticles.h"

namespace {

// The items the asset factory builds as world objects.
bool isWorldObjectItem(const std::shared_ptr<QKModel>& item) {
  return modelCastExact<QKModelObjectAssetUnit>(item) || modelCastExact<QKModelObjectParticles>(item) ||
         modelCastExact<QKModelObjectLight>(item) || modelCastExact<QKModelObjectTrail>(item) ||
         modelCastExact<QKModelObjectFlag>(item) || modelCastExact<QKModelObjectAssetPowerup>(item);
}

// The game field the 2D screen manager plays, when it is a 2D world.
QKPGameFieldScreen* managedWorld() {
  QKPGameFieldScreen* field = QKPScreenManager::getInstance()->gameFieldScreen();
  if (field == nullptr || !modelCast<QKModelScreenScene>(field->model())) return nullptr;
  return field;
}

// The game field under the director's running scene.
QKPGameFieldScreen* runningWorld() { return dynamic_cast<QKPGameFieldScreen*>(runningScreen()); }

template <class Node>
Node* itemAs(engine::Node* node) {
  return dynamic_cast<Node*>(node);
}

}  // namespace

QKPAnimationObject::QKPAnimationObject(std::shared_ptr<QKModelAnimation> model, engine::Node* /*owner*/,
                                       bool spawnFlagEnabled)
    : model_(std::move(model)) {
  // Building comes first because placeItems() looks up parents in the map, and a parent may stand
  // later in the item list than its child.
  buildItems(spawnFlagEnabled);
  placeItems();
}

QKPAnimationObject::~QKPAnimationObject() {
  loopCallback_ = nullptr;
  itemNodes_.clear();
  proxyModels_.clear();
}

QKPAnimationObject* QKPAnimationObject::create(std::shared_ptr<QKModelAnimation> model, bool spawnFlagEnabled) {
  auto* made = new QKPAnimationObject(std::move(model), nullptr, spawnFlagEnabled);
  made->init();
  made->autorelease();
  return made;
}

void QKPAnimationObject::buildItems(bool spawnFlagEnabled) {
  if (!model_) return;
  QKPGameFieldScreen* world = managedWorld();
  engine::Node* gameField = world != nullptr ? world->worldObjectsNode() : nullptr;
  for (const std::shared_ptr<QKModelObject>& item : model_->objects()) {
    // A proxy gets no node here, so nodeAt() returns null for it and the setters skip it; play()
    // builds a new object from it on each call that finds a usable world.
    if (auto proxy = modelCastExact<QKModelObjectEntityProxy>(item)) {
      proxyModels_.push_back(item);
      continue;
    }
    if (isWorldObjectItem(item)) {
      QKPObject* object = createObjectFromModel(item);
      if (object == nullptr) continue;
      if (spawnFlagEnabled) object->setSpawnFlag(item->hasSpawner());
      // This changes the model, not just the node: placeItems() reads the depth afterwards, so an
      // item with a spawner and depth 0 is added at z order -1, and a later build from the same
      // model finds -1 already there.
      if (item->hasSpawner() && item->zDepth() == 0) item->setZDepth(-1);
      object->setGameField(gameField);
      if (world != nullptr) {
        if (auto* asset = dynamic_cast<QKPObjectAsset*>(object)) asset->createBody(world->physicsWorld(), true);
      }
      if ((object->objectKind() & QKPObject::kKindPowerup) != 0) {
        if (auto* asset = dynamic_cast<QKPObjectAsset*>(object)) asset->setFollowsParent(true);
      }
      itemNodes_[item] = object;
      continue;
    }
    if (auto image = modelCast<QKModelObjectImage>(item)) {
      image->setStickToEdge(false);
      QKPObjectImage* node = QKPObjectImage::create(image, model_->speed(), model_->loop() ? 1 : 0);
      if (node == nullptr) continue;
      if (model_->additiveBlending()) node->setAdditiveBlending(true);
      itemNodes_[item] = node;
      continue;
    }
    if (auto label = modelCastExact<QKModelObjectLabel>(item)) {
      QKPObjectText* text = QKPObjectText::create(label);
      if (text == nullptr) continue;
      text->setTag(static_cast<int>(label->id()));
      itemNodes_[item] = text;
      continue;
    }
    debugLog("Warning uknown object type");
  }
}

void QKPAnimationObject::placeItems() {
  for (const auto& [item, node] : itemNodes_) {
    auto object = modelCast<QKModelObject>(item);
    engine::Node* parent = this;
    for (const std::shared_ptr<QKModel>& candidate : item->parents()) {
      if (!modelCast<QKModelObject>(candidate)) continue;
      // An object parent outside this animation's items leaves the item on the animation.
      if (engine::Node* parentNode = nodeOf(candidate)) parent = parentNode;
      break;
    }
    parent->addChild(node, object ? object->zDepth() : 0);
    if (!object || modelCastExact<QKModelObjectLabel>(item)) continue;
    // Model positions count from the parent's centre and node positions from its corner, so half
    // the parent's size is added: in a parent of 100 by 60, the model position (10, 5) becomes
    // (60, 35). The values are those for time 0.
    const engine::Size& parentSize = parent->getContentSize();
    node->setPosition(object->position(0.0f, 0) + engine::Vec2(parentSize.width * 0.5f, parentSize.height * 0.5f));
    node->setRotation(object->rotation(0.0f, 0));
    const engine::Vec2 scale = object->scale(0.0f, 0);
    node->setScaleX(scale.x);
    node->setScaleY(scale.y);
  }
  bounds_ = engine::Rect(0.0f, 0.0f, 0.0f, 0.0f);
  const engine::Vec2& p = getPosition();
  // Each direct child counts as a box of its scaled size centred on the animation's own position,
  // wherever the child stands: with the animation at (0, 0), a 40 by 20 child at scale 2 adds the
  // box from (-40, -20) to (40, 20). Nodes hung under other items are not visited.
  for (engine::Node* child : getChildren()) {
    const float w = child->getContentSize().width * child->getScaleX();
    const float h = child->getContentSize().height * child->getScaleY();
    bounds_ = bounds_.unionWithRect(engine::Rect(p.x - w * 0.5f, p.y - h * 0.5f, w, h));
  }
}

engine::Node* QKPAnimationObject::nodeOf(const std::shared_ptr<QKModel>& item) const {
  // The map orders keys by ownership, so a pointer to the base class finds the entry made through
  // a derived one. An item without an entry gives null, which forEachItemNode() relies on.
  auto found = itemNodes_.find(item);
  return found == itemNodes_.end() ? nullptr : found->second;
}

// Visits nodes in the order of the model's list, not the map's, and reaches nested nodes as well,
// since the map is flat. Items without a node are skipped, so a visitor need not test for null.
template <class Visit>
void QKPAnimationObject::forEachItemNode(Visit visit) const {
  if (!model_) return;
  for (const std::shared_ptr<QKModelObject>& item : model_->objects()) {
    if (engine::Node* node = nodeOf(item)) visit(item, node);
  }
}

// --- Node ---

void QKPAnimationObject::setGlobalZOrder(float z) {
  engine::Node::setGlobalZOrder(z);
  forEachItemNode([z](const std::shared_ptr<QKModelObject>&, engine::Node* node) { node->setGlobalZOrder(z); });
}

// The flag is written into the item nodes too, so showing the animation again also shows items
// that were hidden one by one.
void QKPAnimationObject::setVisible(bool visible) {
  engine::Node::setVisible(visible);
  forEachItemNode([visible](const std::shared_ptr<QKModelObject>&, engine::Node* node) { node->setVisible(visible); });
}

void QKPAnimationObject::setParent(engine::Node* parent) {
  engine::Node::setParent(parent);
  if (parent == nullptr) return;
  const int tag = parent->getTag();
  setTag(tag);
  forEachItemNode([tag](const std::shared_ptr<QKModelObject>&, engine::Node* node) { node->setTag(tag); });
}

engine::Rect QKPAnimationObject::getBoundingBox() const {
  engine::Rect box(0.0f, 0.0f, 0.0f, 0.0f);
  for (engine::Node* child : getChildren()) box.merge(child->getBoundingBox());
  return box;
}

void QKPAnimationObject::pause() {
  forEachItemNode([](const std::shared_ptr<QKModelObject>&, engine::Node* node) {
    if (auto* image = itemAs<QKPObjectImage>(node)) image->pause();
  });
}

void QKPAnimationObject::resume() {
  forEachItemNode([](const std::shared_ptr<QKModelObject>&, engine::Node* node) {
    if (auto* image = itemAs<QKPObjectImage>(node)) image->resume();
  });
}

void QKPAnimationObject::update(float dt) {
  if (!model_) return;
  const float speed = model_->speed();
  if (isVisible()) time_ += speed * dt;
  // What runs past the end is dropped, not carried over: with speed 2, duration 1 and time 0.95, a
  // step of 0.1 gives 1.15 and the clock restarts at 0.
  if (time_ > model_->duration()) {
    time_ = 0.0f;
    if (loopCallback_) {
      // The callback may drop the last reference to this node's owner: keep the node meanwhile.
      engine::RefPtr<QKPAnimationObject> keep(this);
      // A copy is called, so a callback that sets a new loop callback does not destroy the
      // function that is running.
      std::function<void()> callback = loopCallback_;
      callback();
    }
    // Without the loop flag the images pause and the emitters stop, but the clock counts on from
    // 0, so the callback comes again after another full duration if updates go on.
    if (!model_->loop()) {
      pause();
      forEachItemNode([](const std::shared_ptr<QKModelObject>&, engine::Node* node) {
        if (auto* particles = itemAs<QKPObjectAssetParticles>(node)) particles->stop();
      });
    }
  }
  if (!isVisible()) return;
  forEachItemNode([speed, dt](const std::shared_ptr<QKModelObject>& item, engine::Node* node) {
    // Particle items run in real time; other nodes take the animation's speed, so at speed 2 a
    // step of 0.02 reaches them as 0.04.
    node->update(modelCastExact<QKModelObjectParticles>(item) ? dt : speed * dt);
  });
}

int QKPAnimationObject::parentZOrder() const {
  return getParent() != nullptr ? getParent()->getLocalZOrder() : getLocalZOrder();
}

// --- Playing ---

void QKPAnimationObject::play() {
  if (proxyModels_.empty()) return;
  QKPGameFieldScreen* world = runningWorld();
  // Box2D allows no body to be made while the world is stepping, so a call from a contact callback
  // does nothing; the request is not kept for later.
  if (world == nullptr || world->physicsWorld() == nullptr || world->physicsWorld()->IsLocked()) return;
  for (const std::shared_ptr<QKModelObject>& proxy : proxyModels_) {
    QKPObject* object = createObjectFromModel(proxy);
    if (object == nullptr) continue;
    // The transform is set before the hand-over. The object does not enter itemNodes_, so later
    // calls such as setOpacityValue() do not reach it from here.
    object->setPosition(proxy->position(0.0f, 0));
    object->setRotation(proxy->rotation(0.0f, 0));
    const engine::Vec2 scale = proxy->scale(0.0f, 0);
    object->setScaleX(scale.x);
    object->setScaleY(scale.y);
    world->adoptIntoWorld(object, this);
  }
}

void QKPAnimationObject::reset() {
  time_ = 0.0f;
  forEachItemNode([](const std::shared_ptr<QKModelObject>&, engine::Node* node) {
    if (auto* image = itemAs<QKPObjectImage>(node)) {
      image->restartAnimation();
      // Undoes the pause() that update() applies when a non-looping animation ends; the particles'
      // resume() below likewise answers their stop().
      image->resume();
    }
    if (auto* particles = itemAs<QKPObjectAssetParticles>(node)) particles->resume();
  });
}

void QKPAnimationObject::stop() {
  time_ = 0.0f;
  forEachItemNode([](const std::shared_ptr<QKModelObject>&, engine::Node* node) {
    if (auto* image = itemAs<QKPObjectImage>(node)) image->stopAnimation();
    if (auto* particles = itemAs<QKPObjectAssetParticles>(node)) particles->stop();
  });
}

void QKPAnimationObject::setFrame(int index) {
  forEachItemNode([index](const std::shared_ptr<QKModelObject>&, engine::Node* node) {
    if (auto* image = itemAs<QKPObjectImage>(node)) image->setSpriteFrame(index);
  });
}

void QKPAnimationObject::setOpacityValue(float opacity) {
  opacity_ = opacity;
  forEachItemNode([opacity](const std::shared_ptr<QKModelObject>& item, engine::Node* node) {
    if (modelCastExact<QKModelObjectImage>(item)) {
      if (auto* image = itemAs<QKPObjectImage>(node)) image->setOpacityValue(opacity);
    } else if (auto* object = itemAs<QKPObject>(node)) {
      object->setOpacityValue(opacity);
    } else if (auto* text = itemAs<QKPObjectText>(node)) {
      text->setOpacityValue(opacity);
    }
  });
}

void QKPAnimationObject::setColor(const engine::Color4F& color) {
  setOpacityValue(color.a);
  // Components are cut, not rounded: 0.5 gives 127.5 and so 127. Callers keep them within 0 to 1,
  // since 1.2 would give 306, which wraps to 50 in a byte.
  const engine::Color3B tint(static_cast<std::uint8_t>(static_cast<int>(color.r * 255.0f)),
                             static_cast<std::uint8_t>(static_cast<int>(color.g * 255.0f)),
                             static_cast<std::uint8_t>(static_cast<int>(color.b * 255.0f)));
  forEachItemNode([&tint](const std::shared_ptr<QKModelObject>& item, engine::Node* node) {
    if (modelCastExact<QKModelObjectImage>(item)) node->setColor(tint);
  });
}

void QKPAnimationObject::setAdditiveBlending(bool additive) {
  forEachItemNode([additive](const std::shared_ptr<QKModelObject>& item, engine::Node* node) {
    if (!modelCastExact<QKModelObjectImage>(item)) return;
    if (auto* image = itemAs<QKPObjectImage>(node)) image->setAdditiveBlending(additive);
  });
}

void QKPAnimationObject::setGameField(engine::Node* gameField) {
  forEachItemNode([gameField](const std::shared_ptr<QKModelObject>&, engine::Node* node) {
    if (auto* object = itemAs<QKPObject>(node)) object->setGameField(gameField);
  });
}

// --- Items ---

int QKPAnimationObject::itemCount() const { return model_ ? static_cast<int>(model_->objects().size()) : 0; }

// The fraction is cut off: 1.25 seconds at 30 frames a second is 37.5, returned as 37.
int QKPAnimationObject::durationInFrames() const {
  return model_ ? static_cast<int>(model_->duration() * kAnimationFramesPerSecond) : 0;
}

engine::Node* QKPAnimationObject::nodeAt(int index) const {
  if (!model_ || index < 0) return nullptr;
  return nodeOf(model_->objectAt(static_cast<unsigned>(index)));
}

int QKPAnimationObject::worldDepthOf(const QKPObject* /*topObject*/) const { return worldDepth(); }

int QKPAnimationObject::worldDepth() const {
  // Remembers the outermost animation met so far: for an animation inside another one under the
  // camera, the outer one's parentZOrder() is the answer. An object met on the way answers
  // instead, and any other kind of parent ends the walk with 0.
  const QKPAnimationObject* last = this;
  engine::Node* parent = getParent();
  while (parent != nullptr) {
    if (auto* object = dynamic_cast<QKPObject*>(parent)) return object->worldDepth();
    if (auto* animation = dynamic_cast<QKPAnimationObject*>(parent)) {
      last = animation;
      parent = animation->getParent();
      continue;
    }
    if (dynamic_cast<QKPGameFieldCamera*>(parent) != nullptr) return last->parentZOrder();
    return 0;
  }
  return 0;
}

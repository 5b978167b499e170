// The runtime node of an animation model: a small composition of images, labels and world
// objects played together with one speed, one duration and one loop flag. It builds one child
// per item, places the items as their models say, advances them every frame and restarts,
// pauses, tints and fades them together. It is the look of characters, units and power-ups.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/math/Rect.h"
#include "script/host/QKScriptLiveTable.h"
#include "world2d/QKPObject.h"
#include "world2d/QKPObjectAsset.h"

namespace engine {
struct Color4F;
}  // namespace engine

class QKModel;
class QKModelAnimation;
class QKModelObject;

class QKPAnimationObject : public engine::Node, public QKPObjectAsset::AnimatedNode, public QKPObject::DepthSource {
 public:
  // Animation frame counts run at 30 a second.
  static constexpr float kAnimationFramesPerSecond = 30.0f;

  // Builds the items of the model. `owner` plays no part here (the 3D side passes its entity);
  // `spawnFlagEnabled` lets a unit item with a spawner know it spawns. Callers autorelease it.
  QKPAnimationObject(std::shared_ptr<QKModelAnimation> model, engine::Node* owner, bool spawnFlagEnabled);
  ~QKPAnimationObject() override;
  // `new`, `init` and `autorelease` in one.
  static QKPAnimationObject* create(std::shared_ptr<QKModelAnimation> model, bool spawnFlagEnabled = true);

  void setGlobalZOrder(float z) override;
  void setVisible(bool visible) override;
  void setParent(engine::Node* parent) override;
  engine::Rect getBoundingBox() const override;
  // Only the image items pause and resume; the node's own actions run on.
  void resume() override;
  void pause() override;
  void update(float dt) override;
  // The parent's local z order, or the node's own without a parent.
  virtual int parentZOrder() const;

  // Puts the entity-proxy items into the running game field.
  void play();
  // Time 0, image frames and particle emitters from the start.
  void reset();
  // Time 0, image frame animations stopped.
  void stop();
  // Every image item shows its container's frame at the index.
  void setFrame(int index);
  void restartFromFirstFrame() override { reset(); }
  void setOpacityValue(float opacity);
  using engine::Node::setColor;
  void setColor(const engine::Color4F& color);
  void setAdditiveBlending(bool additive);
  void setGameField(engine::Node* gameField);
  // Called every time the time wraps past the duration.
  void setLoopCallback(std::function<void()> callback) { loopCallback_ = std::move(callback); }

  engine::Rect bounds() const { return bounds_; }
  int itemCount() const;
  int durationInFrames() const;
  // The node of the index-th item, or null.
  engine::Node* nodeAt(int index) const;
  float time() const { return time_; }
  float opacityValue() const { return opacity_; }
  const std::shared_ptr<QKModelAnimation>& model() const { return model_; }
  // The world depth of the objects under the animation (DepthSource).
  int worldDepthOf(const QKPObject* topObject) const override;
  // Walks up the parents to the answer of the nearest object, or of the camera.
  int worldDepth() const;

 private:
  using ItemMap = std::map<std::shared_ptr<QKModel>, engine::Node*, std::owner_less<std::shared_ptr<QKModel>>>;

  void buildItems(bool spawnFlagEnabled);
  void placeItems();
  // The node of the item model, without entering it in the map.
  engine::Node* nodeOf(const std::shared_ptr<QKModel>& item) const;
  template <class Visit>
  void forEachItemNode(Visit visit) const;

  float time_ = 0.0f;
  engine::Rect bounds_;
  std::function<void()> loopCallback_;
  std::shared_ptr<QKModelAnimation> model_;
  ItemMap itemNodes_;
  std::vector<std::shared_ptr<QKModelObject>> proxyModels_;
  float opacity_ = 1.0f;
  QKScriptLiveToken liveToken_{this};  // scripts' "Animation" objects die with the node
};

// The animation attribute: refers to an animation model (a frame sequence of image objects),
// keeps a loop flag read from it, and can rebuild the animation from a sprite container.
// Like the shape, the animation belongs to the model that refers to it: a copy refers to a
// clone of it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/QKAttributeKind.h"
#include "model/QKBaseAttributeModel.h"

class QKModelAnimation;
class QKModelSpriteContainer;

class QKBaseAttributeAnimation : public QKBaseAttributeModel<QKModelAnimation> {
 public:
  // No animation, no sprite container, loop true.
  QKBaseAttributeAnimation(const std::string& name, QKModel* model) : QKBaseAttributeModel(name, model) {}
  // Refers to a deep clone of the source's animation (registered when the animation is);
  // copies loop; starts without a sprite container.
  QKBaseAttributeAnimation(const std::string& name, QKModel* model, const QKBaseAttributeAnimation& source);

  // Both connection readers resolve the animation, then take its "Loop" as loop.
  void unpackConnections(const QKPackedMap& map) override;
  void initConnectionsWithDictionary(const engine::__Dictionary& dictionary) override;
  // The animation and the sprite container.
  void collectHeldModels(std::vector<const QKModel*>& held) const override;
  void dropHeldModels() override;

  // The container last given to setSpriteContainer, empty before. Not stored in any form.
  virtual std::shared_ptr<QKModelSpriteContainer> spriteContainer() const { return spriteContainer_; }
  bool loop() const { return loop_; }

  // Makes the animation show the container: a new registered animation (loop as the
  // attribute's, duration 3 s) when there is none, else the animation without its object
  // children; then, for a container, a new registered image of the container as the
  // animation's last child and a duration of one frame per 1/30 s per sprite. Always
  // notifies Value.
  void setSpriteContainer(std::shared_ptr<QKModelSpriteContainer> container);

 private:
  void takeLoopFromAnimation();

  std::shared_ptr<QKModelSpriteContainer> spriteContainer_;
  bool loop_ = true;
};

class QKAttributeAnimation : public QKAttributeKind<QKAttributeAnimation, QKBaseAttributeAnimation> {
 public:
  static constexpr char kClassName[] = "QKAttributeAnimation";
  using QKAttributeKind::QKAttributeKind;
};

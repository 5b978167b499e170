// The collision square that some object kinds own (flags, gatekeepers, logic objects, mirrors,
// particles, screen jumps, teleports, trails, lights): a polygon model of its own, centred on the
// origin, that is never a child, never packed and not registered with the controller.
#pragma once

#include <memory>
#include <string>

#include "engine/math/Size.h"
#include "models/QKModelShapes.h"

// How a copy comes by its square.
enum class QKSquareOnCopy {
  kOwnSquare,     // a new square of the same side
  kSourceSquare,  // the source's very polygon, shared
};

// Parent is an object class; the square is made before the rows of the level above it.
// Objects that own a square are 60 × 60 for the editor and the screens whatever their asset.
template <class Parent, int kSide, QKSquareOnCopy kOnCopy = QKSquareOnCopy::kOwnSquare>
class QKObjectCollisionSquare : public Parent {
 public:
  explicit QKObjectCollisionSquare(const std::string& name) : Parent(name), square_(makeSquare()) {}
  QKObjectCollisionSquare(const QKObjectCollisionSquare& source)
      : Parent(source), square_(kOnCopy == QKSquareOnCopy::kSourceSquare ? source.square_ : makeSquare()) {}

  std::shared_ptr<QKModelPolygon> collisionShape() const override { return square_; }
  engine::Size contentSize(float /*time*/) const override { return engine::Size(60.0f, 60.0f); }

 private:
  static std::shared_ptr<QKModelPolygon> makeSquare() {
    return createBoxPolygon(engine::Size(static_cast<float>(kSide), static_cast<float>(kSide)));
  }

  std::shared_ptr<QKModelPolygon> square_;
};

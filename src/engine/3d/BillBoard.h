// A sprite that turns to face the camera drawing it.
#pragma once

#include <string>

#include "engine/2d/Sprite.h"

namespace engine {

// At each camera's visit the bill board's world transform is rebuilt: its anchor stays
// where the parent puts it and its world scale is kept, but its rotation (and the rotations
// of its ancestors) give way to one that faces the camera; its children turn with it. It
// and its children draw as 3D: depth-tested, and blended content sorted farthest first.
class BillBoard : public Sprite {
 public:
  enum class Mode {
    // The plane faces the camera's position (turns as the camera moves around it).
    VIEW_POINT_ORIENTED,
    // The plane lies parallel to the camera's view plane.
    VIEW_PLANE_ORIENTED,
    // Turns only about its own up axis (the y axis its parent gives it) towards the camera.
    UP_AXIS_ORIENTED,
  };

  // Without a texture: a holder whose children face the camera. Autoreleased.
  static BillBoard* create(Mode mode = Mode::VIEW_POINT_ORIENTED);
  // The whole image of the file; null when it cannot be loaded.
  static BillBoard* create(const std::string& filename, Mode mode = Mode::VIEW_POINT_ORIENTED);
  static BillBoard* createWithTexture(Texture2D* texture, Mode mode = Mode::VIEW_POINT_ORIENTED);

  void setMode(Mode mode) { mode_ = mode; }
  Mode getMode() const { return mode_; }

  void visit(Renderer* renderer, const Mat4& parentTransform, std::uint32_t parentFlags) override;

 protected:
  BillBoard() = default;
  ~BillBoard() override;

 private:
  // The world transform facing `camera`, from the one the parent gives.
  Mat4 facingTransform(const Mat4& parentTransform, const Mat4& cameraWorld) const;

  Mode mode_ = Mode::VIEW_POINT_ORIENTED;
};

}  // namespace engine

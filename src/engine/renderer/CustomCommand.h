// A callback that draws with GL directly, at its turn in the queue.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/math/Mat4.h"
#include "engine/renderer/RenderCommand.h"

namespace engine {

// The callback runs at render time, after every command queued before it and before
// every command queued after it (within the same order bucket). While it runs the
// director's projection top is the visiting camera's view-projection, and, when the
// command was given a transform, the model-view top is that transform; the matrix stack
// is what the legacy drawing helpers (ccDrawRect, GLProgram::setUniformsForBuiltins) read.
// The GL state the callback leaves is not trusted afterwards.
class CustomCommand final : public RenderCommand {
 public:
  CustomCommand() : RenderCommand(Type::CUSTOM) {}

  // The model-view stack is left as it is while the callback runs.
  void init(float globalOrder);
  // The model-view top is `transform` while the callback runs.
  void init(float globalOrder, const Mat4& transform, std::uint32_t flags);

  std::function<void()> func;

  bool hasTransform() const { return hasTransform_; }
  const Mat4& getTransform() const { return transform_; }

 private:
  bool hasTransform_ = false;
  Mat4 transform_;
};

}  // namespace engine

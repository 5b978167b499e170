/*
 * Readies a command for queueing, recording whether it carries a model-view transform of its own.
 */
#include "engine/renderer/CustomCommand.h"

namespace engine {

void CustomCommand::init(float globalOrder) {
  initBase(globalOrder);
  // transform_ keeps its former value here.
  hasTransform_ = false;
}

void CustomCommand::init(float globalOrder, const Mat4& transform, std::uint32_t /*flags*/) {
  initBase(globalOrder);
  hasTransform_ = true;
  transform_ = transform;
}

}  // namespace engine

// A nested queue drawn as one step of its parent queue (render textures use one).
#pragma once

#include "engine/renderer/RenderCommand.h"

namespace engine {

// The commands queued while the group's queue is pushed on the renderer are sorted and
// drawn within the group, at the group's place in the parent queue.
class GroupCommand final : public RenderCommand {
 public:
  GroupCommand() : RenderCommand(Type::GROUP) {}

  // `queueId` comes from Renderer::createRenderQueue.
  void init(float globalOrder, int queueId) {
    initBase(globalOrder);
    queueId_ = queueId;
  }
  int getRenderQueueId() const { return queueId_; }

 private:
  int queueId_ = 0;
};

}  // namespace engine

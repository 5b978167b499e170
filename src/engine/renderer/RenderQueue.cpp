#include "engine/renderer/RenderQueue.h"

#include <algorithm>

namespace engine {

void RenderQueue::push(RenderCommand* command, bool as2D) {
  float order = command->getGlobalOrder();
  if (order < 0.0f) {
    buckets_[GLOBALZ_NEG].push_back(command);
  } else if (order > 0.0f) {
    buckets_[GLOBALZ_POS].push_back(command);
  } else if (command->is3D() && !as2D) {
    buckets_[command->isTransparent() ? TRANSPARENT_3D : OPAQUE_3D].push_back(command);
  } else {
    buckets_[GLOBALZ_ZERO].push_back(command);
  }
}

void RenderQueue::sort() {
  // std::sort with the queue sequence as the tie-break is stable in effect and, unlike
  // std::stable_sort, never allocates.
  auto byOrder = [](const RenderCommand* a, const RenderCommand* b) {
    if (a->getGlobalOrder() != b->getGlobalOrder()) return a->getGlobalOrder() < b->getGlobalOrder();
    return a->getQueueSequence() < b->getQueueSequence();
  };
  std::sort(buckets_[GLOBALZ_NEG].begin(), buckets_[GLOBALZ_NEG].end(), byOrder);
  std::sort(buckets_[GLOBALZ_POS].begin(), buckets_[GLOBALZ_POS].end(), byOrder);
  // Opaque draws nearest first, within each run between custom or group commands (a depth
  // pass's begin and end, a callback that changes the state of the draws after it).
  std::vector<RenderCommand*>& opaque = buckets_[OPAQUE_3D];
  auto runStart = opaque.begin();
  auto nearestFirst = [](const RenderCommand* a, const RenderCommand* b) {
    if (a->getDepth() != b->getDepth()) return a->getDepth() < b->getDepth();
    return a->getQueueSequence() < b->getQueueSequence();
  };
  for (auto it = opaque.begin();; ++it) {
    bool end = it == opaque.end();
    if (end || (*it)->getType() == RenderCommand::Type::CUSTOM || (*it)->getType() == RenderCommand::Type::GROUP) {
      std::sort(runStart, it, nearestFirst);
      if (end) break;
      runStart = it + 1;
    }
  }
  std::sort(buckets_[TRANSPARENT_3D].begin(), buckets_[TRANSPARENT_3D].end(),
            [](const RenderCommand* a, const RenderCommand* b) {
              if (a->getDepth() != b->getDepth()) return a->getDepth() > b->getDepth();
              return a->getQueueSequence() < b->getQueueSequence();
            });
}

void RenderQueue::clear() {
  for (auto& bucket : buckets_) bucket.clear();
}

bool RenderQueue::empty() const {
  return std::all_of(buckets_.begin(), buckets_.end(), [](const auto& bucket) { return bucket.empty(); });
}

}  // namespace engine

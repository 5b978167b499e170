// One queue of draw commands, split into the buckets that are drawn in a fixed order.
#pragma once

#include <array>
#include <vector>

#include "engine/renderer/RenderCommand.h"

namespace engine {

// Buckets, in drawing order:
//   GLOBALZ_NEG     global order < 0, ascending;
//   OPAQUE_3D       3D at global order 0 (depth test and write): custom and group commands
//                   stay where they were queued, and between two of them the draws go
//                   nearest first (so the depth test spares the most fill);
//   TRANSPARENT_3D  3D transparent at global order 0, farthest first (depth test, no write);
//   GLOBALZ_ZERO    2D at global order 0, in queue order (no depth test);
//   GLOBALZ_POS     global order > 0, ascending.
// Equal keys keep the order the commands were queued in.
class RenderQueue {
 public:
  enum Bucket { GLOBALZ_NEG, OPAQUE_3D, TRANSPARENT_3D, GLOBALZ_ZERO, GLOBALZ_POS, BUCKET_COUNT };

  // `as2D` files a 3D command with the 2D ones (the renderer's 2D-only mode).
  void push(RenderCommand* command, bool as2D = false);
  // Orders the buckets that are ordered by key. Allocates nothing.
  void sort();
  const std::vector<RenderCommand*>& bucket(Bucket which) const { return buckets_[which]; }
  // Empties the queue and keeps the memory for the next frame.
  void clear();
  bool empty() const;

 private:
  std::array<std::vector<RenderCommand*>, BUCKET_COUNT> buckets_;
};

}  // namespace engine

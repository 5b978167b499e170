// Which of the running scene's nodes is drawn on top of which: the order in which
// listeners registered with a node are offered events.
#pragma once

#include <cstdint>
#include <limits>
#include <unordered_map>

namespace engine {

class Node;
class Scene;

// A snapshot taken by refresh: later changes to the tree are seen at the next refresh.
class SceneGraphOrder {
 public:
  // How high a node lies; a larger key is drawn later, so over a smaller one.
  struct Key {
    int cameraDepth;           // the deepest visible camera that draws the node
    float globalZOrder;        // then the renderer's global order
    std::uint32_t visitIndex;  // then the order of the scene's visit
    auto operator<=>(const Key&) const = default;
  };
  // The key of nodes outside the scene: below everything.
  static constexpr Key kBottom{std::numeric_limits<int>::min(), std::numeric_limits<float>::lowest(), 0};

  // Walks `scene` (null: forgets every node) in the order its visit draws.
  void refresh(Scene* scene);
  // kBottom for a node the last refresh did not see.
  Key keyOf(const Node* node) const;

 private:
  void walk(Node* node);

  Scene* scene_ = nullptr;
  std::uint32_t nextIndex_ = 0;
  std::unordered_map<const Node*, std::uint32_t> visitIndex_;
};

}  // namespace engine

// Which of the running scene's nodes is drawn on top of which: the order in which
// listeners registered with a node are offered events.
#pragma once

#include <compare>
#include <limits>

namespace engine {

class Node;
class Scene;

// Read from the tree as it stands, without walking it: an event costs the listeners'
// nodes and their ancestors, not the whole scene, and allocates nothing.
class SceneGraphOrder {
 public:
  // How high a node lies by its camera and global z; a larger key is drawn later, so over a
  // smaller one. Nodes with equal keys are ordered by the scene's visit (isVisitedAfter).
  struct Key {
    bool inScene;        // nodes outside the scene lie below everything
    int cameraDepth;     // the deepest visible camera that draws the node
    float globalZOrder;  // then the renderer's global order
    auto operator<=>(const Key&) const = default;
  };
  // The key of nodes outside the scene.
  static constexpr Key kBottom{false, std::numeric_limits<int>::min(), std::numeric_limits<float>::lowest()};

  // The key of `node` in `scene` (kBottom when the node is not in that scene's tree).
  static Key keyOf(const Node* node, Scene* scene);
  // True when the scene's visit reaches `a` after `b` (both in one tree): children with
  // negative z before their parent, the others after it, siblings by z then arrival.
  static bool isVisitedAfter(const Node* a, const Node* b);
};

}  // namespace engine

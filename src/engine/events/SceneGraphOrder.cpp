#include "engine/events/SceneGraphOrder.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"

namespace engine {
namespace {

int depthOf(const Node* node) {
  int depth = 0;
  for (const Node* p = node->getParent(); p != nullptr; p = p->getParent()) ++depth;
  return depth;
}

// Siblings in the order their parent sorts them: by local z, then by arrival.
bool siblingAfter(const Node* a, const Node* b) {
  if (a->getLocalZOrder() != b->getLocalZOrder()) return a->getLocalZOrder() > b->getLocalZOrder();
  return a->getOrderOfArrival() > b->getOrderOfArrival();
}

}  // namespace

SceneGraphOrder::Key SceneGraphOrder::keyOf(const Node* node, Scene* scene) {
  if (scene == nullptr) return kBottom;
  const Node* root = node;
  while (root->getParent() != nullptr) root = root->getParent();
  if (root != scene) return kBottom;
  int depth = kBottom.cameraDepth;
  for (const Camera* camera : scene->getCameras()) {
    bool draws = camera->isVisible() && (static_cast<unsigned>(camera->getCameraFlag()) & node->getCameraMask()) != 0;
    if (draws && camera->getDepth() > depth) depth = camera->getDepth();
  }
  return {true, depth, node->getGlobalZOrder()};
}

bool SceneGraphOrder::isVisitedAfter(const Node* a, const Node* b) {
  if (a == b) return false;
  int depthA = depthOf(a);
  int depthB = depthOf(b);
  // Climb the deeper one to the other's level, remembering the child it came from.
  const Node* childA = nullptr;
  const Node* childB = nullptr;
  for (; depthA > depthB; --depthA) {
    childA = a;
    a = a->getParent();
  }
  for (; depthB > depthA; --depthB) {
    childB = b;
    b = b->getParent();
  }
  if (a == b) {
    // One was the other's ancestor: the descendant comes after it unless the branch it
    // hangs from has a negative z.
    return childA != nullptr ? childA->getLocalZOrder() >= 0 : childB->getLocalZOrder() < 0;
  }
  while (a->getParent() != b->getParent()) {
    a = a->getParent();
    b = b->getParent();
  }
  return siblingAfter(a, b);
}

}  // namespace engine

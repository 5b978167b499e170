#include "engine/events/SceneGraphOrder.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"

namespace engine {

void SceneGraphOrder::refresh(Scene* scene) {
  scene_ = scene;
  visitIndex_.clear();
  nextIndex_ = 0;
  if (scene != nullptr) walk(scene);
}

// Node::visit's order: children with negative z, the node, the other children.
void SceneGraphOrder::walk(Node* node) {
  node->sortAllChildren();
  const std::vector<Node*>& children = node->getChildren();
  std::size_t i = 0;
  for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) walk(children[i]);
  visitIndex_[node] = nextIndex_++;
  for (; i < children.size(); ++i) walk(children[i]);
}

SceneGraphOrder::Key SceneGraphOrder::keyOf(const Node* node) const {
  auto found = visitIndex_.find(node);
  if (found == visitIndex_.end()) return kBottom;
  int depth = kBottom.cameraDepth;
  for (const Camera* camera : scene_->getCameras()) {
    bool draws = camera->isVisible() && (static_cast<unsigned>(camera->getCameraFlag()) & node->getCameraMask()) != 0;
    if (draws && camera->getDepth() > depth) depth = camera->getDepth();
  }
  return {depth, node->getGlobalZOrder(), found->second};
}

}  // namespace engine

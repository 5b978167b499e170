/*
 * Keeps a shared list of living light nodes and works out where each one points. Construction adds
 * the node and destruction removes it, so the list's raw pointers follow the nodes' lifetimes. The
 * frame update caches worldDirection().
 */
#include "world3d/QKEntityLightCc.h"

#include <algorithm>

namespace {

std::vector<QKEntityLightCc*>& lightNodes() {
  static std::vector<QKEntityLightCc*> nodes;
  return nodes;
}

}  // namespace

QKEntityLightCc* QKEntityLightCc::create(QKLightType type) {
  auto* light = new QKEntityLightCc(type);
  light->autorelease();
  return light;
}

const std::vector<QKEntityLightCc*>& QKEntityLightCc::lightList() { return lightNodes(); }

QKEntityLightCc::QKEntityLightCc(QKLightType type) : type_(type) {
  lightNodes().push_back(this);
  scheduleUpdate();
}

QKEntityLightCc::~QKEntityLightCc() {
  std::vector<QKEntityLightCc*>& nodes = lightNodes();
  auto found = std::find(nodes.begin(), nodes.end(), this);
  if (found != nodes.end()) nodes.erase(found);
}

void QKEntityLightCc::update(float dt) {
  engine::Node::update(dt);
  // A rotation or local direction set after this shows in direction() only at the next update;
  // worldDirection() gives it at once.
  direction_ = worldDirection();
}

engine::Vec3 QKEntityLightCc::worldDirection() const {
  engine::Quaternion rotation = getRotationQuat();
  if (type_ != kQKLightDirectional) {
    for (engine::Node* ancestor = getParent(); ancestor != nullptr; ancestor = ancestor->getParent()) {
      // Parents multiply from the left, so the node's own rotation applies first and the root's
      // last.
      rotation = ancestor->getRotationQuat() * rotation;
    }
  }
  engine::Vec3 direction = rotation.getNormalized() * localDirection_;
  direction.normalize();
  return direction;
}

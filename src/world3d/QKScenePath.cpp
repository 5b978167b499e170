#include "world3d/QKScenePath.h"

QKScenePath* QKScenePath::create() {
  auto* path = new QKScenePath();
  path->autorelease();
  return path;
}

float QKScenePath::pathDistanceOf(const QKEntityCc* /*entity*/, bool /*clamp*/) const { return pathPosition_; }

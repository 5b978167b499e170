// What a 3D scene's entities and components read of the scene while it runs: the render pass
// under way, the scene path, the characters it follows and whether shadows are on. The scene
// screen holds it and hands it to the entities it makes, so they never reach the screen itself.
#pragma once

#include <vector>

class QKBaseRenderPass;
class QKEntityCc;
class QKScenePath;

struct QKSceneFrame {
  std::vector<QKEntityCc*> characters_;
  QKScenePath* scenePath_ = nullptr;  // a child of the scene
  QKBaseRenderPass* currentPass_ = nullptr;
  bool shadowsEnabled_ = true;
};

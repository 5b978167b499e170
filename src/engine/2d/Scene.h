// The root of what the director shows, with the cameras it is drawn through.
#pragma once

#include <vector>

#include "engine/2d/Node.h"

namespace engine {

class Camera;

// Sized to the window, positioned by its bottom-left corner. It makes a default camera
// (flag DEFAULT) as its child; every camera that enters the scene's tree joins its list.
class Scene : public Node {
 public:
  static Scene* create();
  bool init() override;

  // The cameras in drawing order: ascending depth, then the order they entered.
  const std::vector<Camera*>& getCameras();
  Camera* getDefaultCamera() const { return defaultCamera_; }

  // Draws the scene once per visible camera, each time with the camera's view-projection
  // as the projection top and only the nodes its flag takes, then renders the queue.
  virtual void render(Renderer* renderer);

  void setCameraOrderDirty() { cameraOrderDirty_ = true; }

 protected:
  Scene();
  ~Scene() override;

 private:
  friend class Camera;
  void addCamera(Camera* camera);
  void removeCamera(Camera* camera);

  std::vector<Camera*> cameras_;                  // not retained: they are nodes of this tree
  std::vector<RefPtr<Camera>> renderingCameras_;  // kept across frames to avoid allocating
  bool cameraOrderDirty_ = false;
  Camera* defaultCamera_ = nullptr;
  Size defaultCameraWinSize_;
};

}  // namespace engine

// The screen of a 3D world. The scene-transition controller opens one for every 3D scene model
// it navigates to, in a fresh host scene. This part holds what the navigation and the interface
// screens rely on: the scene model, the background colour, the interface screen laid over the
// world through the model's "UI", the pause and restart requests and the game-over flag. The 3D
// scene work adds the entities, the physics world, the render passes and the scene path.
#pragma once

#include <memory>
#include <set>

#include "engine/math/Color.h"
#include "screens/QKScreenSeams.h"

class QKModelScreen;

class QKScreenScene3D : public QKScene3DScreen {
 public:
  // The tag of the interface screen shown over the world in the host scene.
  static constexpr int kUiScreenTag = 666;

  // Autoreleased; init runs once the screen has joined its host scene.
  static QKScreenScene3D* create(const std::shared_ptr<QKModelScene>& model);

  bool init() override;
  void update(float dt) override;

  std::shared_ptr<QKModelScene> sceneModel() const override { return sceneModel_; }
  bool isGameOver() const override { return gameOver_; }
  void setPaused(bool paused) override;
  bool isPaused() const override { return paused_; }
  void requestRestart() override { restartRequested_ = true; }
  void setUiScreen(QKPScreenUi* screen) override;
  // Game over: stores the flag that event observers and event components read.
  void gameOver(bool over);
  const engine::Color4F& backgroundColor() const { return backgroundColor_; }

 protected:
  explicit QKScreenScene3D(std::shared_ptr<QKModelScene> model);
  ~QKScreenScene3D() override;

 private:
  std::shared_ptr<QKModelScene> sceneModel_;
  engine::Color4F backgroundColor_;
  bool gameOver_ = false;
  bool paused_ = false;
  bool restartRequested_ = false;
  bool firstFrame_ = false;
  // The models of the interface screens shown over the world while it ran.
  std::set<std::shared_ptr<QKModelScreen>> shownScreens_;
};

// Installs the 3D scene's classes for the screens (QKScreen3DServices). The program calls it
// once at start.
void installWorld3d();

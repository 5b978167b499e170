// The game field: the screen of a 2D world, built by the 2D screen manager when the flow
// reaches a world node. This part is the screen's frame around the world: the objects of its
// screen model, the interface laid over it (the HUD, from the manager's current entry, with
// its own camera), pausing through the HUD's pause button, HUD changes as the flow moves, and
// leaving for another world through the world node's ports. The Box2D world, its camera, the
// level sections, characters and the run control come with the 2D world work.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include "screens/QKPGameFieldScreen.h"

namespace engine {
class Scene;
}  // namespace engine

class QKPScreenScene : public QKPGameFieldScreen {
 public:
  // The local z of the HUD over the world.
  static constexpr int kHudZOrder = 10000;

  // Initialised and autoreleased; null when it cannot be built.
  static QKPScreenScene* create();
  // A new host scene with a new game field as its child with tag 0; null when it fails.
  static engine::Scene* scene();

  bool init() override;
  void update(float dt) override;
  void goToConnection(const std::shared_ptr<QKModelObjectButton>& button) override;
  std::shared_ptr<QKModelScreen> screenModelForKey(const std::string& key) override;
  void activateHighlightedButton() override;
  void moveHighlight(int direction) override;
  bool isBannerDue() override;

  QKPScreenUi* hudScreen() const override { return hud_; }
  bool isPaused() const override { return paused_; }
  void onPauseButton(engine::Ref* sender) override;
  void resumeAfterOverlay() override;
  void applyScoreResets() override {}
  void processRestart(int request) override;
  void endGame(bool final) override;
  void popHud() override;
  void showHud() override;
  void setPaused(bool paused);
  bool isFrozen() const { return frozen_; }

 protected:
  QKPScreenScene() = default;
  ~QKPScreenScene() override;

 private:
  QKPScreenUi* hud_ = nullptr;  // a child of the screen
  bool paused_ = false;
  bool pauseRequested_ = false;
  bool frozen_ = false;
  std::unordered_set<std::string> hudScreens_;
};

// Installs the game field for the 2D screen manager. The program calls it once at start.
void installWorld2d();

// Opens interface screens and 3D scenes by the type of the model it is asked to go to, keeps
// the history of interface screens shown since the last 3D scene was opened, starts the first
// screen of the player, and releases replaced screens one frame after they were replaced. It is
// also the models' navigation host. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/RefPtr.h"
#include "models/QKModelHostServices.h"

namespace engine {
class Node;
}  // namespace engine

class QKModel;
class QKModelScene;
class QKModelScreen;
class QKPScreenUi;
class QKScene3DScreen;

class QKSceneTransitionController final : public QKNavigationHost {
 public:
  // Made on first use; it registers a per-frame callback with the director's scheduler.
  static QKSceneTransitionController* getInstance();
  // Drops the controller and its screens (tests, and the player's end).
  static void destroyInstance();
  ~QKSceneTransitionController() override;
  QKSceneTransitionController(const QKSceneTransitionController&) = delete;
  QKSceneTransitionController& operator=(const QKSceneTransitionController&) = delete;

  // A 3D scene model opens its scene; a screen model is shown (and entered in the history); a
  // navigation node decides. Answers the model opened, or empty when nothing changed.
  std::shared_ptr<QKModel> navigate(const std::shared_ptr<QKModel>& target) override;
  std::uint32_t currentSection() const override;
  void showScreen(const std::shared_ptr<QKModelScreen>& model);
  void openScene(const std::shared_ptr<QKModelScene>& model);
  // Shows the previous screen of the history; nothing with fewer than two entries.
  void goBack();
  // Shows the loading screen (an interface screen of the start screen) as the first scene.
  void runFirstScreen();

  QKScene3DScreen* currentScene3D() const { return currentScene3D_.get(); }
  QKPScreenUi* currentScreen() const { return currentScreen_.get(); }
  const std::vector<std::shared_ptr<QKModelScreen>>& history() const { return history_; }
  // Replaced screens waiting for the next tick.
  std::size_t pendingReleases() const { return releaseQueue_.size(); }

 private:
  QKSceneTransitionController();
  void releaseReplaced();
  void retire(engine::Node* screen);
  // The 2D screen flow takes over at the node.
  std::shared_ptr<QKModel> enterScreenFlow(const std::shared_ptr<QKModel>& node);

  engine::RefPtr<QKScene3DScreen> currentScene3D_;
  engine::RefPtr<QKPScreenUi> currentScreen_;
  std::vector<std::shared_ptr<QKModelScreen>> history_;
  std::vector<engine::RefPtr<engine::Node>> releaseQueue_;
};

// Installs the screens' seams below them: the models' navigation host and the keyboard's
// highlight navigation. The program calls it once at start.
void installScreens();

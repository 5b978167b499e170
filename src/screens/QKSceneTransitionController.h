// Opens interface screens and 3D scenes by the type of the model it is asked to go to, keeps
// the history of what was shown since the last 3D scene was opened, starts the first screen of
// the player, and releases replaced screens one frame after they were replaced. It is also the
// models' navigation host, and hands over to the 2D screen flow at its navigation nodes. Main
// thread only.
//
// The history holds the screens it showed and, as one entry, each stay in the 2D screen flow
// (where the flow was when it was left): back from a screen returns to the flow's screen it was
// reached from, and back from the flow's first screen returns to what was shown before the flow.
// A 3D scene starts a new history. When the flow replaces a 3D scene, the interface that the
// scene laid over itself leaves the history (it cannot be shown without its scene); the screens
// shown over the scene after it stay, and back shows them on their own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/RefPtr.h"
#include "models/QKModelHostServices.h"
#include "screens/QKPScreenManager.h"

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
  // Shows what the history holds before its last entry (a screen, or the 2D screen flow where it
  // was left), dropping that last entry; with fewer than two entries only a log line.
  void back();
  // Shows the loading screen (an interface screen of the start screen) as the first scene.
  void runFirstScreen();

  QKScene3DScreen* currentScene3D() const { return currentScene3D_.get(); }
  QKPScreenUi* currentScreen() const { return currentScreen_.get(); }
  // One step of the history: a screen shown, or a stay in the 2D screen flow.
  struct HistoryEntry {
    std::shared_ptr<QKModelScreen> screen;
    // The node the flow was entered at (empty for a screen), and where it stood when left.
    std::shared_ptr<QKModel> flowNode;
    QKPScreenManager::Place flowPlace;
    // Shown by a 3D scene as it opened: the scene's own interface.
    bool sceneInterface = false;
  };
  const std::vector<HistoryEntry>& history() const { return history_; }
  // Whether the running scene is the 2D screen flow's.
  bool showsScreenFlow() const { return inScreenFlow_; }
  // Replaced screens waiting for the next tick.
  std::size_t pendingReleases() const { return releaseQueue_.size(); }

 private:
  QKSceneTransitionController();
  void releaseReplaced();
  void retire(engine::Node* screen);
  // The 2D screen flow takes over at the node.
  std::shared_ptr<QKModel> enterScreenFlow(const std::shared_ptr<QKModel>& node);
  // The flow's scene replaces what is shown; false (logged) when the flow has no scene to show.
  bool showScreenFlow(const char* what, std::uint32_t id);
  // Another scene replaces the flow's: its entry keeps where the flow stood, and the manager
  // lets go of its scene.
  void leaveScreenFlow();

  engine::RefPtr<QKScene3DScreen> currentScene3D_;
  engine::RefPtr<QKPScreenUi> currentScreen_;
  std::vector<HistoryEntry> history_;
  bool inScreenFlow_ = false;
  // While a 3D scene initialises: the screen it shows is its own interface.
  bool openingScene_ = false;
  std::vector<engine::RefPtr<engine::Node>> releaseQueue_;
};

// Installs the screens' seams below them: the models' navigation host and the keyboard's
// highlight navigation. The program calls it once at start.
void installScreens();

// The 2D screen flow: the navigation nodes of the project (QKNodeScene for a 2D world,
// QKNodeUI and QKNodeUIStart for interface screens) and their named ports. The manager keeps
// the key of the 2D world being played ("in game" while it is not empty), a history of
// interface keys, the engine scene built for that state and the level section that play starts
// from. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/RefPtr.h"

namespace engine {
class Scene;
}  // namespace engine

class QKBaseAttribute;
class QKModel;
class QKPGameFieldScreen;
class QKPScreen;

// Switch-button states by model (the model object's identity), emptied on every scene build.
std::unordered_map<std::uintptr_t, bool>& switchStates();
// Flips every recorded switch state.
void invertSwitchStates();

class QKPScreenManager {
 public:
  // What the 2D world installs: how a game field's scene is made (the scene's child with tag 0
  // is the game field; null when it cannot be built) and how its gameplay snapshots are reset.
  struct GameFieldHooks {
    engine::Scene* (*createScene)() = nullptr;
    void (*resetGameplaySnapshots)() = nullptr;
  };
  static void installGameField(const GameFieldHooks& hooks);

  static QKPScreenManager* getInstance();
  // Drops the manager (tests); the next getInstance makes a fresh one.
  static void destroyInstance();
  QKPScreenManager(const QKPScreenManager&) = delete;
  QKPScreenManager& operator=(const QKPScreenManager&) = delete;

  // The scene of the current state, built when needed; null when nothing can be built.
  engine::Scene* currentScene();
  // In game with a built scene: its game field; otherwise null.
  QKPGameFieldScreen* gameFieldScreen() const;
  // In game: the game field's HUD; otherwise the built interface screen; null without one.
  QKPScreen* currentScreen() const;
  // The key of the current entry, empty when there is none.
  std::string currentScreenName() const;
  const std::string& sceneName() const { return sceneName_; }
  bool inGame() const { return !sceneName_.empty(); }
  const std::vector<std::string>& screenStack() const { return screenStack_; }

  // The modes of goTo: how the next world's scores are prepared.
  static constexpr int kKeepScores = 1;
  static constexpr int kApplyScoreResets = 2;
  // Enters the world that the port leads to (on the interface node when `interfaceFlag`,
  // else on the world's node): false, changing nothing, unless it leads to a QKNodeScene. Mode
  // kKeepScores stores the run's scores (the current world's and the global record's) as the
  // point to return to; any other mode puts the global record back at its stored values.
  // kApplyScoreResets also lets the new game field apply its score resets.
  bool goTo(const std::string& portName, bool interfaceFlag, int mode);
  // Opens the interface the port leads to (on the world's node when `sceneFlag`, else on the
  // interface node): false, changing nothing, unless it leads to a QKNodeUI.
  bool canNavigate(const std::string& portName, bool sceneFlag);
  // Restarts the interface flow at the world node's "UI".
  bool resetToUi();
  // A 3D scene started: it names the world and its "UI" restarts the interface flow.
  void resetForScene(const std::string& sceneName);
  // Back one interface; false at the first entry.
  bool popScreen();
  std::uint32_t currentSection() const { return currentSectionId_; }
  void setCurrentSection(std::uint32_t sectionId) { currentSectionId_ = sectionId; }
  // The id of the next level section of the same 3D scene, 0 when there is none.
  std::uint32_t findLevelSection(std::uint32_t sectionId) const;
  void clearSwitchStates();

  // Enters the flow at a navigation node reached from outside it (a start screen's or a
  // button's connection): a QKNodeScene starts its world as goTo with kApplyScoreResets does, an interface node
  // (QKNodeUI, QKNodeUIStart) leaves the world and opens that interface alone. False, changing
  // nothing, for any other model.
  bool enterNode(const std::shared_ptr<QKModel>& node);

  // Where the flow stands: the world played and the interface history.
  struct Place {
    std::string sceneName;
    std::vector<std::string> screenStack;
    std::size_t current = 0;
  };
  Place place() const { return {sceneName_, screenStack_, current_}; }
  // Comes back to a place the flow was left at: an interface history as it was, or a world
  // anew from its "UI" (a world is rebuilt, so an interface laid over it then, such as a pause
  // screen, no longer applies). The next currentScene builds it.
  void returnTo(const Place& place);
  // Another navigation replaced the flow's scene: the manager lets go of it, so that nothing
  // takes its hidden screens for the current ones.
  void releaseScene();

 private:
  static constexpr std::size_t kAtEnd = static_cast<std::size_t>(-1);

  QKPScreenManager();

  QKBaseAttribute* scenePort(const std::string& portName) const;
  QKBaseAttribute* interfacePort(const std::string& portName) const;
  // Empties the history and, when the world's node has a connected "UI", makes its target the
  // current entry.
  void restartAtUi();
  // The score step of entering a world with the mode.
  static void storeScoresFor(int mode);

  std::string sceneName_;
  std::vector<std::string> screenStack_;
  std::size_t current_ = 0;
  engine::RefPtr<engine::Scene> scene_;
  std::uint32_t currentSectionId_ = 0;
  int mode_ = 0;
};

// The game field (the screen of a 2D world) as the screens use it. The 2D world derives its
// game field from this and installs how the 2D screen manager makes one.
#pragma once

#include "screens/QKPScreen.h"

class QKPScreenUi;
class b2World;

// The base answers as a game field without a world: no HUD, never paused, and every request
// does nothing.
class QKPGameFieldScreen : public QKPScreen {
 public:
  // The interface screen shown over the world, or null.
  virtual QKPScreenUi* hudScreen() const;
  virtual bool isPaused() const;
  // What the HUD's pause button does (no button: the application went to the background).
  virtual void onPauseButton(engine::Ref* sender);
  // An overlay laid over the world closed.
  virtual void resumeAfterOverlay();
  virtual void applyScoreResets();
  // A restart request: 2 new game, 4 back to the interface flow at "UI" after the rebuild.
  virtual void processRestart(int request);
  // The end of a run; `final` freezes the world for game over.
  virtual void endGame(bool final);
  // The HUD goes back to the interface shown before it.
  virtual void popHud();
  // Shows the 2D screen manager's current interface as the HUD, in place of the one shown.
  virtual void showHud();
  // The node that holds the world's objects, and their physics world; null without a world.
  virtual engine::Node* worldObjectsNode() const;
  virtual b2World* physicsWorld() const;
  // Puts a new object into the world where it stands relative to its former owner; without a
  // world nothing happens.
  virtual void adoptIntoWorld(engine::Node* node, engine::Node* owner);
};

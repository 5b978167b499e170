// The game field (the screen of a 2D world) as the screens use it. The 2D world derives its
// game field from this and installs how the 2D screen manager makes one.
#pragma once

#include "screens/QKPScreen.h"

class QKPScreenUi;

class QKPGameFieldScreen : public QKPScreen {
 public:
  // The interface screen shown over the world, or null.
  virtual QKPScreenUi* hudScreen() const = 0;
  virtual bool isPaused() const = 0;
  // What the HUD's pause button does (no button: the application went to the background).
  virtual void onPauseButton(engine::Ref* sender) = 0;
  // An overlay laid over the world closed.
  virtual void resumeAfterOverlay() = 0;
  virtual void applyScoreResets() = 0;
  // A restart request: 2 new game, 4 back to the interface flow at "UI" after the rebuild.
  virtual void processRestart(int request) = 0;
  // The end of a run; `final` freezes the world for game over.
  virtual void endGame(bool final) = 0;
  // The HUD goes back to the interface shown before it.
  virtual void popHud() = 0;
  // Shows the 2D screen manager's current interface as the HUD, in place of the one shown.
  virtual void showHud() = 0;
};

// The interface screen: every menu, pause, game-over, shop or loading screen, and the head-up
// display over the game field. Besides the screen base it binds the standard button actions
// ("kPauseButton", "kBackButton", "kExitButton", ...), makes an orthographic camera (flag 4)
// and a sun so that 3D entities can show on it, and, as the loading screen, asks the
// application every frame whether loading has finished. The scene-transition controller makes
// interface screens of a model; the 2D screen manager makes them without one, by the key of its
// current entry. Scripts reach a screen through its "Ui" wrapper, made with the screen. Main
// thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "screens/QKPScreen.h"
#include "script/host/QKJsObject.h"

namespace engine {
class Scene;
}  // namespace engine

class QKModel;
class QKPObjectCharacterSelector;
class QKScene3DScreen;

class QKPScreenUi : public QKPScreen, public QKJsObject {
 public:
  // A screen of the model (empty: the 2D screen manager's current key names it); not
  // initialised, one reference (the caller's).
  explicit QKPScreenUi(std::shared_ptr<QKModelScreen> model);

  // A screen of the 2D screen manager's current entry, initialised and autoreleased; null when
  // it cannot be built.
  static QKPScreenUi* create();
  // A new host scene holding a new screen (from create) as its child with tag 0, and the
  // screen's camera; null when the screen cannot be built.
  static engine::Scene* scene(bool isStartScreen);
  // Where Back leads once the 2D screen flow's own history is spent: the scene-transition
  // controller's history, which installs itself here while it exists.
  static void setHistoryBack(std::function<void()> back);

  bool init() override;
  void update(float dt) override;
  void onEnter() override;
  void onExit() override;
  void goToConnection(const std::shared_ptr<QKModelObjectButton>& button) override;

  virtual void keyBackClicked();
  virtual void resumeAfterOverlay();

  // While set, every update asks the application to finish loading; setting it shows the
  // loading picture ("Default.png") and a text.
  void setLoadingScreen(bool loading);
  bool isLoadingScreen() const { return isLoadingScreen_; }
  void setButtonsEnabled(bool enabled);
  // Lets go of the controls held down: a world built again acts on none of them until pressed
  // again, and they are drawn so.
  void letGoOfHeldControls();
  // After the close animation, navigates to the target; when a screen model was opened over a
  // running 3D scene, pauses it (mode 0), resumes it (1) or leaves it (2). Ignored while closing.
  void navigateAfterTransition(const std::shared_ptr<QKModel>& target, int pauseMode);
  // The screen's first character selector, or null.
  QKPObjectCharacterSelector* findCharacterSelector() const;
  // Shows the first "kUnlockCharacter" button exactly when a character that is still locked
  // costs no more than the global record's coins; hidden without characters.
  void updateUnlockCharacterButton();
  // The nodes of the screen's objects whose model bears the name, in map order.
  std::vector<engine::Node*> findObjects(const std::string& name) const;
  // A new entity of the asset of that name (a unit actor's first, then an interface unit
  // actor's), shown on the screen: under `parent`, or the content node when null, started, found
  // among the screen's objects under the name, and updated with them from the next frame on.
  // Null when no asset bears the name or no entity can be made.
  engine::Node* createEntity(const std::string& name, engine::Node* parent);

  // The camera entity, which the host scene holds beside the screen.
  engine::Node* cameraNode() const { return cameraNode_.get(); }
  engine::Node* sunLightNode() const { return sunLightNode_; }
  // True for a screen that the 2D screen manager's entry names (made without a model).
  bool isInScreenFlow() const { return inScreenFlow_; }
  // The 3D world this screen is shown over (it shares the world's host scene), or null.
  QKScene3DScreen* runningWorld() const;

  // The standard actions.
  void onPauseButton(engine::Ref* sender);
  void onRestartButton(engine::Ref* sender);
  void onRestartCheckpointButton(engine::Ref* sender);
  void onBackButton(engine::Ref* sender);
  void onResetButton(engine::Ref* sender);
  void onShareButton(engine::Ref* sender);
  void onExitButton(engine::Ref* sender);
  void onCustomButton(engine::Ref* sender);
  void onFullscreenButton(engine::Ref* sender);
  void onWindowedButton(engine::Ref* sender);
  void onResetConfirmed(int answer);
  // Unlocks a random affordable locked character: through the screen's character selector when
  // it has one, else paid with coins here.
  void onUnlockCharacter(engine::Ref* sender);

 protected:
  ~QKPScreenUi() override;

 private:
  void createCamera();
  void createSunLight();
  void createBackground();
  void bindStandardActions();
  // The back action: the 2D screen flow's history, then the transition controller's.
  void runBackAction();
  static std::function<void()>& historyBack();
  // Follows the 2D screen flow through the port of the button's name on the current node.
  bool followScreenFlow(const std::string& portName);

  bool isLoadingScreen_ = false;
  QKPObjectButton* gameServicesButton_ = nullptr;
  QKPObjectButton* windowedButton_ = nullptr;
  QKPObjectButton* fullscreenButton_ = nullptr;
  QKPObjectButton* unlockCharacterButton_ = nullptr;
  engine::RefPtr<engine::Node> cameraNode_;
  engine::Node* sunLightNode_ = nullptr;
  // Entities made by scripts since the last frame; update moves them into the objects.
  std::vector<engine::RefPtr<engine::Node>> pendingObjects_;
  // The screen holds the entities scripts made while they are among its objects: a script may
  // hang one under a node that goes before the screen does.
  std::vector<engine::RefPtr<engine::Node>> scriptEntities_;
  bool inScreenFlow_ = false;
  std::vector<std::shared_ptr<QKModel>> removedEntities_;
};

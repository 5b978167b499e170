// The base of every 2D screen of the player: the interface screens and the 2D game field. A
// screen is an engine layer built from one screen model. It owns the runtime objects built for
// the model's children, plays the screen's open, idle and close animations (counted in frames
// of 1/30 s), holds a button's action back until the close animation has played, starts and
// stops the screen's music, decides when ads are shown or hidden, lays overlay screens over
// itself and replaces the running scene. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/sound/QKSoundController.h"
#include "engine/2d/Layer.h"
#include "engine/base/RefPtr.h"
#include "engine/ui/MenuItem.h"

namespace engine {
class Scene;
}  // namespace engine

class QKModel;
class QKModelAssetPowerup;
class QKModelObjectButton;
class QKModelScreen;
class QKPGameFieldScreen;
class QKPObjectButton;
struct QKScoreRecord;

// The key of the start screen's model, shared by the screens and the 2D screen manager.
inline constexpr char kStartScreenKey[] = "QKPScreenStart";
// The tag of the menus that hold the screen's buttons, one button each.
inline constexpr int kButtonMenuTag = 100;
// The screen's animation phases.
enum QKScreenPhase : int { kPhaseOpening = 0, kPhaseIdle = 1, kPhaseClosing = 2 };

class QKPScreen : public engine::Layer {
 public:
  using ButtonHandler = std::function<void(QKPObjectButton* button)>;

  bool init() override;
  void update(float dt) override;
  void onEnter() override;
  // The content's children are hidden first, so that nothing of the screen shows while it goes.
  void removeFromParent() override;

  const std::shared_ptr<QKModelScreen>& model() const { return model_; }
  int animationPhase() const { return animationPhase_; }
  float animationTime() const { return animationTime_; }
  engine::Node* contentNode() const { return contentNode_.get(); }
  // Every runtime object built for the screen, in descending local z after construction.
  const std::vector<engine::Node*>& objects() const { return objects_; }
  // The runtime object of a child model, or null.
  engine::Node* objectFor(const std::shared_ptr<QKModel>& model) const;

  // --- Operations the subclasses and the navigation replace ---
  virtual void stopMusic();
  virtual void playMusic();
  virtual void restartObjectAnimations();
  virtual void onAdsRemoved();
  virtual void activateHighlightedButton();
  virtual void moveHighlight(int direction);
  virtual void hilightDefaultButton();
  virtual void removeObject(const std::shared_ptr<QKModel>& model);
  virtual void updateAds();
  virtual bool isBannerDue();
  // The parent when it is a game field, else null.
  virtual QKPGameFieldScreen* parentGameField() const;
  virtual void leaveScreen();
  virtual void closeOverlay();
  // Gives a bought or used power-up: the base takes only the coin power-up, whose rewards go to
  // the global record (and the current world's while a game field is shown), and saves; false
  // for any other. The game field puts the power-up into its world instead.
  virtual bool activatePowerup(const std::shared_ptr<QKModelAssetPowerup>& powerup, bool aboveCharacter);
  // The menu callback of every ordinary button.
  virtual void onButtonSelected(engine::Ref* sender);
  // Follows the button's connection; nothing in the base.
  virtual void goToConnection(const std::shared_ptr<QKModelObjectButton>& button);
  virtual void showGameServices(engine::Ref* sender);
  // The first screen model with the key, or a new registered one with that key.
  virtual std::shared_ptr<QKModelScreen> screenModelForKey(const std::string& key);

  // --- Objects (built once, from init) ---
  // Builds one runtime object per visible child object of the model (taken for `key` when the
  // screen has none yet); buttons each in a menu of their own. Always true.
  bool createObjects(const std::string& key, bool buildChildren);
  void setAnimationPhase(int phase);

  // --- Buttons by action ---
  void bindButtonAction(const std::string& action, const engine::ccMenuCallback& callback);
  QKPObjectButton* findButton(const std::string& action) const;
  std::vector<QKPObjectButton*> buttonsWithAction(const std::string& action) const;
  std::vector<QKMuteButton*> muteButtons(const std::string& action) const;
  QKSoundController* soundController() const { return soundController_.get(); }
  // Every button with the action gets these press and release handlers.
  void bindInputControllerButtons(const std::string& action, const ButtonHandler& press, const ButtonHandler& release);
  // Every button of the screen's menus, in lookup order.
  std::vector<QKPObjectButton*> allButtons() const;

  // --- Transitions ---
  // Runs the action once the close animation has played (at once without one).
  void runAfterTransition(std::function<void()> action);
  // Switches the director to the scene, hiding the ads unless the next screen shows a banner.
  void replaceScene(engine::Scene* scene);
  void showOverlay(QKPScreen* overlay);
  void hideAds();
  void hideContentChildren();
  void setContentVisible(bool visible);
  void skipNextInterstitial() { skipInterstitialOnce_ = true; }

  // Menu callbacks.
  void restorePurchases(engine::Ref* sender);
  // A power-up button's click: its power-up into the running game field, paid from the inventory
  // unless its use is unlimited; then its refill starts when one is due.
  void onPowerupButton(engine::Ref* sender);
  // The purchase buttons' clicks, routed by their payment.
  void onPurchaseButton(engine::Ref* sender);

  // A coin power-up's "Reward Coins" and "Reward Points" added to the record's current and
  // total values, raising the bests.
  static void addPowerupRewards(QKScoreRecord& record, const QKModelAssetPowerup& powerup);
  // Whether the screen's buttons take clicks; only interface screens switch them off, around a
  // game over.
  bool buttonsEnabled() const { return buttonsEnabled_; }

  // How many screens exist: navigation must release every screen it replaces.
  static int liveScreens();

 protected:
  bool buttonsEnabled_ = true;
  QKPScreen();
  ~QKPScreen() override;

  void setModel(std::shared_ptr<QKModelScreen> model) { model_ = std::move(model); }
  // The menu item that is selected (highlighted), or null.
  engine::MenuItem* selectedMenuItem() const;

  std::shared_ptr<QKModelScreen> model_;
  // The object built for each child model, ordered by the model's address.
  std::map<std::shared_ptr<QKModel>, engine::Node*> objectMap_;
  engine::RefPtr<engine::Node> contentNode_;
  std::unique_ptr<QKSoundController> soundController_;
  std::vector<engine::Node*> objects_;
  bool skipInterstitialOnce_ = false;
  int animationPhase_ = kPhaseOpening;
  float animationTime_ = 0.0f;
  std::function<void()> pendingCompletion_;

 private:
  void buildObject(const std::shared_ptr<QKModel>& model);
  void buildButtons(std::vector<std::shared_ptr<QKModelObjectButton>> buttons);
  void addObject(const std::shared_ptr<QKModel>& model, engine::Node* node, int zDepth);
  void playMusicOf(const std::shared_ptr<QKModelScreen>& screen, bool loop);
};

// The running scene's child with tag 0 when it is a screen (the 2D screen manager's screens);
// null otherwise. The keyboard's highlight goes there.
QKPScreen* runningScreen();

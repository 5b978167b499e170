// The game field: the screen of a 2D world, built by the 2D screen manager when the flow
// reaches a world node. It owns the Box2D world of the level with its contact listener and
// debug drawer, the camera that holds every world object, the white flash overlay and the
// screen shake, the interface laid over it (the HUD) and its own input controller. Every frame
// it advances the world by exactly one fixed physics step, runs the world logic of that step,
// lays new level sections ahead of the camera and creates their objects in batches of at most
// 20, and once no character lives counts down to the end of the game.
#pragma once

#include <box2d/box2d.h>

#include <cfloat>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/settings/QKScoreStores.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Vec2.h"
#include "screens/QKPGameFieldScreen.h"

namespace engine {
class Node;
class Renderer;
class Scene;
class Sprite;
}  // namespace engine

class GLESDebugDraw;
class QKModelLevelSection;
class QKModelObject;
class QKModelAssetPowerup;
class QKModelScreenScene;
class QKPContactListener;
class QKPGameFieldCamera;
class QKPGameplaySettings;
class QKPInputController;
class QKPObject;
class QKPObjectAsset;
class QKPObjectAssetPowerup;
class QKPObjectAssetTeleport;
class QKPObjectBackgroundLayer;

// One laid section whose objects are being created.
struct QKCreationRecord {
  engine::Vec2 origin;
  int nextChild = 0;
  std::shared_ptr<QKModelLevelSection> section;
  std::vector<engine::RefPtr<engine::Node>> objects;
};

// One object to create again at a teleport's destination.
struct QKTransferRecord {
  engine::RefPtr<QKPObject> object;
  float linearDamping = 0.0f;
  engine::Vec2 linearVelocity;
  engine::Node* teleport = nullptr;
  engine::Vec2 position;
  float rotation = 0.0f;
};

class QKPScreenScene : public QKPGameFieldScreen {
 public:
  // The local z of the HUD over the world.
  static constexpr int kHudZOrder = 10000;
  // Child models handled per call of processCreationQueue.
  static constexpr int kCreationBatch = 20;
  // How far ahead of the camera sections are laid at every start.
  static constexpr float kLookAhead = 1400.0f;
  static constexpr float kStep = 1.0f / 60.0f;

  // Initialised and autoreleased; null when it cannot be built.
  static QKPScreenScene* create();
  // A new host scene with a new game field as its child with tag 0; null when it fails.
  static engine::Scene* scene();

  bool init() override;
  void onEnter() override;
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
  void applyScoreResets() override;
  void processRestart(int request) override;
  void endGame(bool final) override;
  void popHud() override;
  void showHud() override;
  void setPaused(bool paused);
  bool isFrozen() const { return frozen_; }

  // --- Runs: rebuilds, restarts, the end, checkpoints ---
  // Restart request bits.
  static constexpr int kRestartNewGame = 2;
  static constexpr int kRestartToHud = 4;
  // Rebuilds the world from the start or destination section, then from the checkpoint.
  void restartFromCheckpoint();
  // The request runs in the next update (after the HUD's close transition when there is one).
  void requestRestart(int request);
  int pendingRequest() const { return pendingRequest_; }
  // Restarts the interface flow at "UI" and shows its HUD; false when the flow cannot.
  bool returnToHud();
  // The world's own new-game button: a rebuild without the checkpoint, with full lives and the
  // HUD's buttons and the keyboard answering again (they stay off after a game over otherwise).
  void onRestartButton(engine::Ref* sender);
  // Pauses or resumes every animation object under the node, children first.
  void setAnimationsPaused(engine::Node* node, bool paused);
  // Every power-up object under the node, at any depth, ends (state 4).
  void stopPowerups(engine::Node* node);
  // Keeps the position, its section and the camera offset that shows it in the checkpoint, and
  // with the scores the power-ups taken so far.
  void saveCheckpoint(const engine::Vec2& position, int sectionId);
  // A power-up laid from a level section paid its rewards. The next rebuild takes them back and
  // lays it again, unless a checkpoint saved before that keeps them: a rebuild at that
  // checkpoint then does not lay it again (it could be taken a second time).
  void notePaidPowerup(const QKPObjectAsset& powerup);
  // The checkpoint power-up nearest ahead of the characters (0 or more) whose effect has not
  // run, at any depth under the node (the camera for null); the first found wins a tie.
  QKPObjectAssetPowerup* findNearestCheckpointPowerup(engine::Node* node) const;
  // Activates the next checkpoint power-up: one in the world, else one made from the sections
  // to come.
  void activateNextCheckpoint();
  // Leaves the level through the interface node's port "End".
  void finishLevel();
  // The back key: restart after game over, else pause, else back in the interface flow.
  void keyBackClicked();
  // After the HUD closes: the interface of the world node's port of that name over the world,
  // or the world it leads to (restarted as a new game when asked).
  void jumpToScreen(const std::string& name, bool pause, bool restart, int mode);

  // The world logic after one physics step.
  virtual void stepWorld(float step);
  // Game pads: 19 to 22 directions, 23, 96, 99 and 100 jump; releases of 96, 99, 100 do nothing.
  virtual void gamepadKeyDown(int keyCode);
  virtual void gamepadKeyUp(int keyCode);
  // Touches on this layer and on its child layer of tag 77, when it has one.
  static constexpr int kTouchLayerTag = 77;
  virtual void enableTouches(bool enabled);

  void flash(float seconds);
  void shake(float seconds);
  void setMagnetActive(bool active) { magnetActive_ = active; }
  bool isMagnetActive() const { return magnetActive_; }
  // The first running power-up of the type under the camera other than the excluded object.
  QKPObject* findActivePowerup(const std::string& type, const QKPObject* excluded) const;
  void destroyVisibleEnemies();
  // Puts a new object into the world where it stands relative to the owner (or where it is).
  void adoptIntoWorld(engine::Node* node, engine::Node* owner) override;
  engine::Node* worldObjectsNode() const override;
  b2World* physicsWorld() const override { return world_.get(); }
  // A power-up of the asset placed at the tracked position and taken by the first character.
  bool activatePowerup(const std::shared_ptr<QKModelAssetPowerup>& asset, bool aboveCharacter) override;
  void forgetMirror(QKPObject* object);
  // Draws the screen, then draws it again into every mirror's texture, the HUD hidden.
  void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, std::uint32_t parentFlags) override;
  const std::vector<QKPObject*>& mirrors() const { return mirrors_; }

  QKPGameFieldCamera* camera() const { return camera_; }
  b2World* box2dWorld() const { return world_.get(); }
  engine::Node* rootNode() const { return worldRootNode_; }
  engine::Sprite* flashOverlay() const { return flashOverlay_; }
  QKPInputController* inputController() const { return inputController_; }
  float stepAccumulator() const { return stepAccumulator_; }
  float laidDistance() const { return laidDistance_; }
  float travelledDistance() const { return travelledDistance_; }
  float endCountdown() const { return endCountdown_; }
  float lastDistanceMark() const { return lastDistanceMark_; }
  const std::vector<QKCreationRecord>& creationQueue() const { return creationQueue_; }
  const std::vector<std::shared_ptr<QKModelLevelSection>>& levelSections() const { return levelSections_; }

  // --- Level sections and the creation queue ---
  // Lays the section at the distance and returns its "Width" (0 for none).
  float addLevelSection(const std::shared_ptr<QKModelLevelSection>& section, float distance);
  // Lays the first section and creates its objects completely.
  bool startLevel();
  std::shared_ptr<QKModelLevelSection> chooseNextSection(float distance);
  std::vector<int> eligibleSectionIndices(float distance, bool respectCooldown) const;
  void decrementCooldowns();
  // Up to 20 children of the first queued section; true when the queue was empty or a section
  // was completed.
  bool processCreationQueue();
  QKPObject* createSectionObject(const std::shared_ptr<QKModelObject>& child, int sectionId, const engine::Vec2& offset,
                                 bool checkStartSection);
  void spawnStartCharacters(int sectionId);
  void queueTransfer(QKPObject* object, engine::Node* teleport, const engine::Vec2& position, float rotation);
  void processTransfers();
  QKPObject* createTransferredObject(const std::shared_ptr<QKModelObject>& model, engine::Node* teleport,
                                     const engine::Vec2& position, float rotation);
  // Fills the list with the portals among the camera's children whose "Group ID" equals the id,
  // in child order (the caller reuses the list).
  void teleportsWithId(float id, std::vector<QKPObjectAssetTeleport*>& portals) const;
  // Whether the object has left the play area behind or beside the characters (state 7).
  void checkDeletion(QKPObject* object);

 protected:
  QKPScreenScene() = default;
  ~QKPScreenScene() override;

 private:
  // Processes the creation queue until a section is complete, logging the message each round.
  void finishCreationQueue(const char* message);
  std::shared_ptr<QKModelLevelSection> sectionWithId(std::uint32_t id) const;
  // Power-up buttons that refill at start fill the inventory up to their "Max Refill".
  void refillPowerupsAtStart();
  // The checkpoint under this world's "Key" (entered when missing).
  QKCheckpointRecord* checkpointRecordOfScreen() const;
  void clearCheckpoint();
  // The power-ups paid since the last rebuild join those the checkpoint keeps.
  void keepPaidPowerups(QKCheckpointRecord& checkpoint);
  // Joins the objects of a linker: a parent link or a revolute joint.
  void connectLinker(const std::shared_ptr<class QKModelLinker>& linker, engine::Node* a, engine::Node* b, bool log);
  void addGameSpeed();
  void addDistanceScore();
  void pullPowerups();
  // One layer per background model of the world that is not hidden, in model order.
  void createBackgroundLayers();

  QKPScreenUi* hud_ = nullptr;  // a child of the screen
  bool paused_ = false;
  bool pauseRequested_ = false;
  bool frozen_ = false;
  std::unordered_set<std::string> hudScreens_;

  std::shared_ptr<QKModelScreenScene> sceneModel_;
  QKPGameFieldCamera* camera_ = nullptr;  // a grandchild of worldRootNode_
  QKPGameplaySettings* gameplaySettings_ = nullptr;
  std::unique_ptr<b2World> world_;
  std::unique_ptr<QKPContactListener> contactListener_;
  std::unique_ptr<GLESDebugDraw> debugDraw_;
  QKPInputController* inputController_ = nullptr;  // owned reference
  std::vector<std::shared_ptr<QKModelLevelSection>> levelSections_;
  float laidDistance_ = 0.0f;
  float travelledDistance_ = 0.0f;
  bool magnetActive_ = false;
  std::vector<QKPObjectBackgroundLayer*> backgroundLayers_;  // children of the camera
  int pendingRequest_ = 0;
  float deathSlowdown_ = 0.0f;
  float endCountdown_ = 1.0f;
  float shakeTime_ = 0.0f;
  float flashTime_ = 0.0f;
  float flashDuration_ = 0.0f;
  engine::Sprite* flashOverlay_ = nullptr;  // a child of the screen
  float stepAccumulator_ = 0.0f;
  std::vector<QKTransferRecord> transferQueue_;
  std::vector<QKCreationRecord> creationQueue_;
  std::vector<QKPObject*> mirrors_;
  float lastDistanceMark_ = -FLT_MAX;
  engine::Node* worldRootNode_ = nullptr;  // a child of the screen
  std::vector<QKPObject*> collected_;      // reused each step
  std::vector<b2Body*> collectedBodies_;   // reused each step
  // The power-ups laid from level sections that paid since the last rebuild, oldest first, at most
  // as many as a checkpoint keeps.
  std::deque<QKPaidPowerup> paidSinceRebuild_;
};

// Installs the game field for the 2D screen manager. The program calls it once at start.
void installWorld2d();

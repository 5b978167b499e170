// The screen of a 3D world. The scene-transition controller opens one for every 3D scene model
// it navigates to, in a fresh host scene. It owns what the world needs while it runs: the
// entity nodes built from the scene model (the factory below), the scene's own behaviour
// components, the physics world, the render passes that draw it and the scene path. It runs a
// fixed frame of 1/60 s whatever the real frame time, draws through its passes for its camera
// entity and lays the interface screen of its "UI" over the world.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/math/Color.h"
#include "screens/QKScreenSeams.h"
#include "script/host/QKJsObject.h"
#include "world3d/QKSceneFrame.h"
#include "world3d/QKScriptMakes.h"

class QKBaseRenderPass;
class QKComponentContainer;
class QKEntityCameraCc;
class QKEntityCc;
class QKEntityLightSunCc;
class QKEntityLinkerCc;
class QKModel;
class QKModelEntity;
class QKModelScreen;
class QKScenePath;
class QKScenePhysicsWorld;
class QKShadowmapPass;

namespace engine {
class GLProgram;
struct Uniform;
}  // namespace engine

// Scripts see the scene through its wrapper of the class "Scene", made with the screen.
class QKScreenScene3D : public QKScene3DScreen, public QKJsObject, private QKSceneFrame {
 public:
  // The removal hooks of every entity's components and of the scene's own, while the scene is
  // still whole; from then on the scene makes no entities, so hooks that make some cannot keep
  // its teardown going.
  void runRemoveHooks() override;
  // The tag of the interface screen shown over the world in the host scene.
  static constexpr int kUiScreenTag = 666;
  // The tag of the holder nodes that carry a level path's children at their place on the path.
  static constexpr int kLevelPathHolderTag = 456;
  // Every 3D step is one frame of this length.
  static constexpr float kStep = 1.0f / 60.0f;

  // Autoreleased; builds the scene's own components. init runs once the screen has joined its
  // host scene.
  static QKScreenScene3D* create(const std::shared_ptr<QKModelScene>& model);

  bool init() override;
  void update(float dt) override;
  void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, std::uint32_t parentFlags) override;

  std::shared_ptr<QKModelScene> sceneModel() const override { return sceneModel_; }
  bool isGameOver() const override { return gameOver_; }
  // When the value changes: stores it and pauses (or resumes) the world's sounds.
  void setPaused(bool paused) override;
  bool isPaused() const override { return paused_; }
  void requestRestart() override { restartRequested_ = true; }
  void showUiScreen(QKPScreenUi* screen) override;
  // Game over: stores the flag that event observers and event components read, and submits the
  // score.
  void gameOver(bool over);
  const engine::Color4F& backgroundColor() const { return backgroundColor_; }
  // Stores the colour and makes it the renderer's clear colour.
  void setBackgroundColor(const engine::Color4F& color);
  float speed() const { return speed_; }
  void setSpeed(float speed) { speed_ = speed; }
  bool shadowsEnabled() const { return shadowsEnabled_; }
  // Tells every asset entity, whose 3D models then receive shadows or not.
  void setShadowsEnabled(bool enabled);

  // The scene's own behaviour components.
  QKComponentContainer& components() const { return *components_; }
  QKScenePhysicsWorld* physicsWorld() const { return physicsWorld_.get(); }
  QKScenePath* scenePath() const { return scenePath_; }
  QKEntityCameraCc* cameraEntity() const { return cameraEntity_; }
  QKEntityLightSunCc* sunEntity() const { return sunEntity_; }
  std::vector<QKEntityCc*> charactersCopy() const { return characters_; }
  // What the entities read of the running scene.
  const QKSceneFrame* frame() const { return this; }
  // Every live entity, in update order (the camera and the sun first, as they are built first).
  const std::vector<QKEntityCc*>& entities() const { return entities_; }
  // The entities made since the last frame, which the next frame attaches and starts.
  std::size_t pendingEntityCount() const { return pending_.size(); }
  // The entities the scene holds: those listed and those waiting to join.
  std::size_t heldEntityCount() const { return entities_.size() + pendingUnlisted_; }
  // The most entities a scene holds (the build setting QK_SCENE_MAX_ENTITIES): past it the
  // factory makes no entity, and says so once in the scene's run (naming the script that asked,
  // when one did). For tests; the player keeps the setting.
  static void setMaxEntities(std::size_t count);
  static std::size_t maxEntities();
  // Whether one more entity may be made; past the bound, says so once in the scene's run. The
  // factory asks it; callers that prepare something for a new entity ask it first.
  bool roomForEntities();
  // What scripts make of the scene (create, createGlobal, clone, createLinker) is bounded by what
  // it costs too: each entity a script made holds its make's cost (QKScriptMakes.h) until it is
  // destroyed, and once those costs, with what the scripts' objects held at their last
  // collection, add up to as much as scripts may hold (their bound, 256 MiB by default), scripts
  // make no entity until some are removed; the scene says so once in its run.
  // What the script-made entities alive hold, and how many they are.
  std::uint64_t scriptEntityBytes() const { return scriptHoldings_->bytes; }
  std::size_t scriptEntityCount() const { return scriptHoldings_->entities; }
  // The bound on what they hold: the scripts' (their host's, or the build's without one). A
  // bound given here holds instead; 0 goes back. For tests.
  static void setScriptEntityBound(std::uint64_t bytes);
  // The most components scripts make (createComponent) that a scene holds (the build setting
  // QK_SCENE_MAX_SCRIPT_COMPONENTS); for tests, as setMaxEntities.
  static void setMaxScriptComponents(std::size_t count);
  static std::size_t maxScriptComponents();
  // The count of components scripts made that the scene's entities hold. The containers keep it
  // (one more when they make one, one less when they let one go) and share it, since a container
  // may outlive the scene's lists while the game is taken down.
  const std::shared_ptr<std::size_t>& scriptComponentCount() const { return scriptComponents_; }
  // Whether a script may make one more component; past the bound, says so once in the scene's
  // run, naming the script that asked.
  bool roomForScriptComponents();
  // How deep entities may nest under the scene's root. The scene graph is drawn, moved and taken
  // down by recursion, one stack frame or more a level: a script that hangs entities each under
  // the one before would otherwise run the stack out. Far above any real game's few levels.
  static constexpr std::size_t kMaxEntityNesting = 1000;
  // Says once in the scene's run, naming the script that asked, that an entity was not hung
  // where it would nest deeper than that.
  void sayNestingBoundReached();
  // The passes in drawing order; the scene owns them.
  std::vector<std::unique_ptr<QKBaseRenderPass>>& renderPasses() { return renderPasses_; }
  const QKBaseRenderPass* currentPass() const { return currentPass_; }
  // The pass that draws the sun's shadow map (also in the list), or null.
  QKShadowmapPass* shadowPass() const { return shadowPass_; }

  // Providers of the lit materials' scene uniforms, set each time a program draws: "fogColor"
  // the background colour, "eyePosition" the camera entity's eye, "worldToLightViewportTexCoord"
  // the sun's shadow matrix. Without a camera or a sun they write nothing.
  void fogColorUniform(engine::GLProgram* program, engine::Uniform* uniform) const;
  void eyePositionUniform(engine::GLProgram* program, engine::Uniform* uniform) const;
  void lightMatrixUniform(engine::GLProgram* program, engine::Uniform* uniform) const;

  // Activates, as a click would, the first button of that name on the interface screen shown
  // now: among its buttons without an action, then among its back buttons. Nothing without a
  // screen or a match.
  static void pushNavigation(const std::string& name);

  // Entities of a purged section leave once they are out of the camera's view.
  void markSectionForPurge(int key) { purgeKeys_.insert(key); }
  bool isSectionPurged(int key) const { return purgeKeys_.count(key) != 0; }
  // Takes the frame's removals (removalTops_, and the entities under them) out of the scene's
  // lists in one pass over each list, then out of the node tree.
  void removeEntities();
  // Marks the entities under the leaving entity (through level-path holders) as leaving in the
  // current removal pass; one that was no removal of its own raises leavingBeyondRemovals_.
  void collectLeaving(QKEntityCc* entity);
  // Takes the removals out of entities_ at the places the walk noted; false, with the list
  // unchanged, when a place no longer holds its entity.
  bool takeOutRemovalsAtPlaces();
  // Whether an entity above this one leaves in the current removal pass.
  bool hasLeavingAncestor(const QKEntityCc* entity) const;

  // The factory. Builds the node of one entity model under `parent` for the level section
  // `sectionKey`: the scene's one camera (moved under the parent when it exists already), its
  // one sun, or an asset entity, with the entity children of the model below it. A deferred
  // node joins the tree at the next frame, another at once; both are set up at the next frame.
  // Null for model kinds without a node, for a new camera, in a scene that is closing, and in a
  // scene that holds the most entities it may (a tree begun is built whole).
  QKEntityCc* createEntityTree(const std::shared_ptr<QKModelEntity>& model, engine::Node* parent, int sectionKey,
                               bool deferred);
  // The entity children of a model, the first sun and the first camera of its subtree first.
  // createEntityFromModel (and createEntityByName through it), cloneEntity and createLinker are
  // what scripts ask for: each makes nothing past roomForScriptEntities.
  void createChildEntities(const std::shared_ptr<QKModel>& model, engine::Node* parent, int sectionKey);
  // A new entity showing the asset (under the parent, the scene when null), attached at once;
  // purged with the current section unless global. Null for an empty asset.
  QKEntityCc* createEntityFromModel(const std::shared_ptr<QKModel>& asset, engine::Node* parent, bool global);
  // The same for the first unit actor of that name, else the first actor of that name.
  QKEntityCc* createEntityByName(const std::string& name, engine::Node* parent, bool global);
  // A copy of an asset entity with its overrides, placed where the original is; joins at the
  // next frame. Null for any other entity.
  QKEntityCc* cloneEntity(QKEntityCc* entity, engine::Node* parent);
  // A new linker of a fresh model ("Linker"), unbound; it joins at the next frame and builds its
  // joint then if its entities were set meanwhile.
  QKEntityLinkerCc* createLinker();
  // The entities whose asset (for asset entities) or own model bears the name, in list order.
  std::vector<QKEntityCc*> findEntity(const std::string& name) const;
  // Places, or queues when `queued`, the scene path's first level section of that name.
  void addLevelSection(const std::string& name, bool queued);
  // A window point (y down from the top) to the point of the path's ground plane under it, in
  // model units; the origin without a camera.
  engine::Vec3 screenToWorld(const engine::Vec2& point) const;
  // A point in model units to the window (y down from the top); the origin without a camera.
  engine::Vec2 worldToScreen(const engine::Vec3& point) const;

 protected:
  explicit QKScreenScene3D(std::shared_ptr<QKModelScene> model);
  ~QKScreenScene3D() override;

 private:
  struct PendingEntity {
    engine::RefPtr<engine::Node> parent;
    engine::RefPtr<QKEntityCc> entity;
    bool attached;
  };

  void attachPendingEntities();
  // What scripts ask for: as roomForEntities, and within the bound on what script-made entities
  // hold (with one more of the make); past it, says so once in the scene's run.
  bool roomForScriptEntities(const QKScriptMake& make);
  // The make keyed so (the asset model entities show, or the linkers' key), kept for the scene.
  const std::shared_ptr<QKScriptMake>& scriptMake(const void* key);
  // An entity a script asked for, of that make: built by `build` unless past the bounds, charged
  // with its make's share, and measured when the make wants it.
  template <class Build>
  QKEntityCc* makeForScripts(const void* key, Build build);
  // What the process holds now that an entity's building keeps: heap blocks and pool pieces, less
  // the script engine's own blocks (its memory is bounded on its own).
  std::int64_t measuredBytes() const;
  // The growth since a measurement began, less what entities made meanwhile were charged.
  std::uint64_t measuredSince(std::int64_t measured, std::uint64_t charged) const;
  // Binds the linker to the entities of its model's "Entity A" and "Entity B" among the pending
  // ones; unbound when either is missing.
  void bindPendingLinker(QKEntityLinkerCc& linker);
  void updateEntities();
  void rollBackScores();
  void runRenderPasses(engine::Renderer* renderer, const engine::Mat4& parentTransform, std::uint32_t parentFlags);
  bool skipsPass(const QKBaseRenderPass& pass) const;

  std::shared_ptr<QKModelScene> sceneModel_;
  std::unique_ptr<QKComponentContainer> components_;
  std::unique_ptr<QKScenePhysicsWorld> physicsWorld_;
  QKEntityCameraCc* cameraEntity_ = nullptr;  // held by the node tree
  QKEntityLightSunCc* sunEntity_ = nullptr;   // held by the node tree
  std::vector<PendingEntity> pending_;
  std::size_t pendingUnlisted_ = 0;    // the pending entities not in entities_ yet (all but linkers)
  std::vector<QKEntityCc*> entities_;  // held by the node tree
  unsigned treeDepth_ = 0;             // nesting of createEntityTree: trees are bounded, not their parts
  bool entityBoundReported_ = false;
  // What script-made entities hold, by make.
  std::shared_ptr<QKScriptHoldings> scriptHoldings_ = std::make_shared<QKScriptHoldings>();
  std::unordered_map<const void*, std::shared_ptr<QKScriptMake>> scriptMakes_;
  const void* lastMakeKey_ = nullptr;
  std::shared_ptr<QKScriptMake>* lastMake_ = nullptr;
  bool scriptMemoryReported_ = false;
  std::shared_ptr<std::size_t> scriptComponents_ = std::make_shared<std::size_t>(0);
  bool componentBoundReported_ = false;
  bool nestingBoundReported_ = false;
  bool closing_ = false;
  std::unordered_set<int> purgeKeys_;
  std::vector<std::unique_ptr<QKBaseRenderPass>> renderPasses_;
  QKShadowmapPass* shadowPass_ = nullptr;  // held by renderPasses_
  engine::Color4F backgroundColor_;
  float speed_ = 0.0f;
  bool gameOver_ = false;
  bool paused_ = false;
  bool restartRequested_ = false;
  bool firstFrame_ = false;
  // The models of the interface screens shown over the world while it ran.
  std::set<std::shared_ptr<QKModelScreen>> shownScreens_;
  // Scratch sets of the frame, kept to spare their allocation.
  std::unordered_set<int> keptKeys_;
  std::vector<QKEntityCc*> removals_;
  std::vector<std::size_t> removalPlaces_;  // each removal's place in entities_, rising
  bool leavingBeyondRemovals_ = false;
  std::vector<QKEntityCc*> removalTops_;
  // The number of the current removal pass; entities hold it while they leave.
  std::uint32_t removalPass_ = 0;
  // The pending entities by their model's id (the first of each), made for the batch's first
  // linker.
  std::unordered_map<std::uint32_t, QKEntityCc*> pendingById_;
  bool pendingIndexed_ = false;
};

// Installs the 3D scene's classes for the screens (QKScreen3DServices). The program calls it
// once at start.
void installWorld3d();

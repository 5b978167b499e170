/*
 * Builds the node tree of a 3D scene from its model, advances it by a fixed step per frame, draws
 * it through render passes and bounds what scripts may add. New entities other than the camera and
 * the sun wait in pending_ until the next unpaused frame attaches and spawns them; that frame then
 * updates components, entities, path and physics in turn. entities_, characters_, cameraEntity_
 * and sunEntity_ are plain pointers, so a removal clears them before the tree lets the nodes go. A
 * constructed scene needs init(), which makes the physics world before the entities that join it.
 */
#include "world3d/QKScreenScene3D.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "QKBuildSettings.h"
#include "app/services/QKServices.h"
#include "app/settings/QKScoreStores.h"
#include "app/sound/QKSound.h"
#include "app/util/QKTextureHelpers.h"
#include "base/QKDebugLog.h"
#include "base/QKHeapMemory.h"
#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/director/Director.h"
#include "engine/platform/QuitSignals.h"
#include "engine/renderer/Renderer.h"
#include "model/QKModelMemory.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreens.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelEntityLabel.h"
#include "models/entities/QKModelEntityLinker.h"
#include "models/entities/QKModelLevelPaths.h"
#include "models/entities/QKModelLights.h"
#include "package/QKModelController.h"
#include "screens/QKPObjectButton.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKSceneTransitionController.h"
#include "script/host/QKScriptController.h"
#include "script/host/QKScriptMemoryGate.h"
#include "script/host/QKScriptReporter.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKEntityCameraCc.h"
#include "world3d/QKEntityLabelCc.h"
#include "world3d/QKEntityLevelPathCc.h"
#include "world3d/QKEntityLightSunCc.h"
#include "world3d/QKEntityLinkerCc.h"
#include "world3d/QKEntityPointLightCc.h"
#include "world3d/QKRenderPass.h"
#include "world3d/QKScene.h"
#include "world3d/QKScene3DSeams.h"
#include "world3d/QKScenePath.h"
#include "world3d/QKShadowmapPass.h"

namespace {

// The world's sounds.
constexpr int kWorldSounds = 1;
// The 3D scene and its entities draw through cameras of the first user flag.
constexpr unsigned short kWorldCameraMask = 2;

// What the screens make of the 3D scene's classes.
class World3DServices final : public QKScreen3DServices {
 public:
  engine::Scene* createHostScene() const override { return QKScene::create(); }
  engine::Node* createCameraEntity(const std::shared_ptr<QKModelCamera>& model) const override {
    return QKEntityCameraCc::create(model, nullptr);
  }
  engine::Camera* cameraOf(engine::Node* cameraEntity) const override {
    auto* entity = dynamic_cast<QKEntityCameraCc*>(cameraEntity);
    return entity != nullptr ? entity->camera() : nullptr;
  }
  engine::Node* createSunEntity(const std::shared_ptr<QKModelLightSun>& model, unsigned lightMask) const override {
    QKEntityLightSunCc* sun = QKEntityLightSunCc::create(model, nullptr);
    sun->setLightMask(lightMask);
    return sun;
  }
  engine::Node* createAssetEntity(const std::shared_ptr<QKModelObjectEntityProxy>& proxy) const override {
    return QKEntityAssetCc::createForProxy(proxy);
  }
  // Spawns before the components start, the same order attachPendingEntities keeps for entities
  // inside a scene. A node that is not an asset entity is left alone.
  void startEntity(engine::Node* entity) const override {
    if (auto* asset = dynamic_cast<QKEntityAssetCc*>(entity)) {
      asset->onSpawn();
      asset->components().startComponents();
    }
  }
  void applyModelTransform(engine::Node* entity, int phase) const override {
    if (auto* asset = dynamic_cast<QKEntityAssetCc*>(entity)) asset->applyModelTransform(phase);
  }
  bool isMarkedRemoved(engine::Node* entity) const override {
    auto* node = dynamic_cast<QKEntityCc*>(entity);
    return node != nullptr && node->isMarkedRemoved();
  }
  QKScene3DScreen* createScene3D(const std::shared_ptr<QKModelScene>& model) const override {
    return model ? QKScreenScene3D::create(model) : nullptr;
  }
};

const World3DServices gWorld3DServices;

// The first model of exact class T in the subtree under `model` (each child before its own
// children; children of any kind are searched).
template <class T>
std::shared_ptr<T> firstInSubtree(const QKModel& model) {
  for (const std::shared_ptr<QKModel>& child : model.children()) {
    if (std::shared_ptr<T> found = modelCastExact<T>(child)) return found;
    if (std::shared_ptr<T> found = firstInSubtree<T>(*child)) return found;
  }
  return {};
}

// These bounds belong to the process, not to one scene: the static setters below change them for
// scenes that exist already as well as for later ones.
std::size_t sceneMaxEntities = qk::buildsettings::kSceneMaxEntities;
std::size_t sceneMaxScriptComponents = qk::buildsettings::kSceneMaxScriptComponents;
std::uint64_t scriptEntityBound = 0;  // 0: the scripts' own
constexpr double kMiB = 1024.0 * 1024.0;
// The make of every linker scripts ask for (other makes are keyed by their asset model).
const char kLinkerMake = 0;

// A bound of the scene said once: by the script that asked, with its line, or by the scene.
void sayBoundReached(const char* message) {
  // Without a script controller there is no context, site.noted is not set by a caller lookup, and
  // the message goes to the debug log instead of the script error log.
  JSContext* cx = QKScriptController::exists() ? QKScriptController::getInstance()->context() : nullptr;
  QKScriptSite site;
  if (cx != nullptr) jsNoteScriptedCaller(cx, &site);
  if (site.noted) {
    jsLogScriptError(message, site.fileName, site.line);
  } else {
    debugLog("[QKScreenScene3D] %s", message);
  }
}

}  // namespace

void installWorld3d() { QKScreen3DServices::install(&gWorld3DServices); }

// Only constructs the screen and hands it to the autorelease pool, so a caller that keeps it must
// retain it or add it to a tree. init() is not run here: until it is, the scene has no path, no
// physics world and no entities.
QKScreenScene3D* QKScreenScene3D::create(const std::shared_ptr<QKModelScene>& model) {
  auto* screen = new QKScreenScene3D(model);
  screen->autorelease();
  return screen;
}

QKScreenScene3D::QKScreenScene3D(std::shared_ptr<QKModelScene> model) : sceneModel_(std::move(model)) {
  components_ = makeComponentContainer(sceneModel_, this, nullptr);
  // The forward pass is the one pass a scene starts with. The shadow pass is put in front of it
  // later, when createEntityTree meets a sun.
  renderPasses_.push_back(std::make_unique<QKForwardPass>(*this));
  createJsObject(QKScriptClassId::kScene, this);
}

QKScreenScene3D::~QKScreenScene3D() {
  debugLog("Scene 3D dealloc");
  unscheduleUpdate();
  // The hooks run first, while the entities, the physics world and the render passes are all still
  // in place for them to use.
  runRemoveHooks();
  // shadowPass_ points into renderPasses_, which owns the pass, so the pointer is dropped before
  // the owner is emptied.
  shadowPass_ = nullptr;
  renderPasses_.clear();
  if (physicsWorld_) {
    // Every body an entity holds leaves the world before the world goes.
    for (QKEntityCc* entity : entities_) {
      if (auto* asset = dynamic_cast<QKEntityAssetCc*>(entity)) asset->setPhysicsWorld(nullptr);
      if (auto* path = dynamic_cast<QKEntityLevelPathCc*>(entity)) path->leavePhysicsWorld();
    }
    for (PendingEntity& record : pending_) {
      if (auto* asset = dynamic_cast<QKEntityAssetCc*>(record.entity.get())) asset->setPhysicsWorld(nullptr);
      if (auto* path = dynamic_cast<QKEntityLevelPathCc*>(record.entity.get())) path->leavePhysicsWorld();
    }
    // Constraints go after the bodies have been told to leave but while the world still exists.
    // pending_ needs no such loop: createEntityTree lists a linker in entities_ at once, even
    // while it waits to be attached.
    for (QKEntityCc* entity : entities_) {
      if (auto* linker = dynamic_cast<QKEntityLinkerCc*>(entity)) linker->removeConstraint();
    }
    physicsWorld_.reset();
  }
  components_->releaseComponents();
  // The entities go while the scene's fields still exist: their components may ask for them.
  entities_.clear();
  characters_.clear();
  pending_.clear();
  pendingUnlisted_ = 0;
  cameraEntity_ = nullptr;
  sunEntity_ = nullptr;
  removeAllChildren();
  releaseJsObject();
}

void QKScreenScene3D::runRemoveHooks() {
  // From here createEntityTree refuses every request, so a hook that asks for an entity gets null
  // and the two lists below cannot grow through it.
  closing_ = true;
  const auto hooksOf = [](QKEntityCc* entity) {
    if (auto* asset = dynamic_cast<QKEntityAssetCc*>(entity)) asset->components().runRemoveHooks();
  };
  // By index: a hook may change the lists (it adds no entity: the scene is closing).
  for (std::size_t i = 0; i < entities_.size(); ++i) hooksOf(entities_[i]);
  for (std::size_t i = 0; i < pending_.size(); ++i) hooksOf(pending_[i].entity.get());
  components_->runRemoveHooks();
}

bool QKScreenScene3D::init() {
  if (!QKScene3DScreen::init() || !sceneModel_) return false;
  QKPScreenManager::getInstance()->resetForScene(sceneModel_->name());
  rollBackScores();
  const engine::Color4F& color = sceneModel_->backgroundColor();
  // The model's colour channels run from 0 to 255 and the engine's from 0 to 1, so 51 becomes 0.2.
  // Alpha is fixed at 1, whatever the model holds.
  setBackgroundColor(engine::Color4F(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, 1.0f));
  speed_ = sceneModel_->speed();
  cameraEntity_ = nullptr;
  sunEntity_ = nullptr;
  // Has to come before the child entities: createEntityTree hands physicsWorld_ to each asset
  // entity as it makes it.
  physicsWorld_ = makeScenePhysicsWorld(*this);
  // Section key 0 marks what belongs to the scene rather than to a level section; actors, clones
  // and global entities get it too.
  createChildEntities(sceneModel_, this, 0);
  // The path reaches the scene only through these callbacks. They capture the scene without owning
  // it, so they must not be called after it is destroyed.
  QKScenePathHost host;
  host.model = sceneModel_;
  host.node = this;
  host.frame = frame();
  host.speed = [this]() { return speed(); };
  host.makeChildEntities = [this](const std::shared_ptr<QKModel>& model, engine::Node* parent, int key) {
    createChildEntities(model, parent, key);
  };
  host.makeEntityTree = [this](const std::shared_ptr<QKModelEntity>& model, engine::Node* parent, int key,
                               bool deferred) { return createEntityTree(model, parent, key, deferred); };
  host.purgeSection = [this](int key) { markSectionForPurge(key); };
  // scenePath_ is null up to this point, which is why the script factory methods test it and fall
  // back to section key 0.
  scenePath_ = QKScenePath::create(std::move(host), sceneModel_->levelSections());
  addChild(scenePath_);
  components_->initComponents();
  scenePath_->start();
  scheduleUpdate();
  // Reaches only the nodes attached so far. Entities still in pending_ get the same mask in
  // attachPendingEntities, before they spawn.
  setCameraMask(kWorldCameraMask, true);
  // Opens the screen connected to the scene's "UI" output. Attributes without a usable first
  // connection are passed over, and the first usable one ends the search, so one screen is opened
  // at most.
  for (QKBaseAttribute* attribute : sceneModel_->attributes()) {
    if (attribute->name() != "UI" || attribute->connectionKind() != kConnectionOutput) continue;
    if (attribute->connections().empty()) continue;
    QKBaseAttribute* first = attribute->connections().front();
    if (first == nullptr || first->model() == nullptr) continue;
    QKSceneTransitionController::getInstance()->navigate(first->model()->sharedFromThis());
    break;
  }
  if (cameraEntity_ != nullptr && cameraEntity_->camera() != nullptr) {
    // Keeps the camera's subtree non-empty for the engine's visit.
    engine::Sprite* placeholder = engine::Sprite::createWithTexture(dummyTexture());
    if (placeholder != nullptr) {
      // Two units down the camera's negative z axis and fully transparent, so the sprite is there
      // to be visited without showing.
      placeholder->setPosition3D(engine::Vec3(0.0f, 0.0f, -2.0f));
      placeholder->setOpacity(0);
      placeholder->setCameraMask(kWorldCameraMask, true);
      cameraEntity_->camera()->addChild(placeholder);
    }
  }
  components_->startComponents();
  firstFrame_ = true;
  // A muted scene is only hidden; its update stays scheduled.
  if (sceneModel_->muted()) setVisible(false);
  return true;
}

// Starts the scene's scores afresh. Both records first return to their stored values, then the
// world's share is taken out of the global record: with 500 global points and 120 in the world,
// 380 remain, and a share larger than the total leaves 0. The subtraction reads the world's
// values, so it must come before world.reset().
void QKScreenScene3D::rollBackScores() {
  QKScoreRecord& global = scoresForWorld("");
  QKScoreRecord& world = currentWorldScores();
  for (QKScoreRecord* record : {&global, &world}) record->returnToStored();
  // The current world's record may be the global one itself. Subtracting it from itself would be
  // meaningless, so that case goes straight to the reset.
  if (&world != &global) {
    global.distance.current = std::max(0.0f, global.distance.current - world.distance.current);
    global.points.current = std::max(0, global.points.current - world.points.current);
    global.coins.current = std::max(0, global.coins.current - world.coins.current);
  }
  world.reset(false);
  global.syncStored();
}

// The elapsed time is ignored: each unpaused frame advances the scene by kStep, so its pace
// follows the frame count. The order matters. Entities made in one frame join at the start of the
// next and get their first update in that same frame; the path and physics work on the positions
// the entities have just taken.
void QKScreenScene3D::update(float /*dt*/) {
  // Done here and not in init() because it needs the host scene, which getScene() finds only once
  // this screen hangs in one. Hiding the host's default cameras leaves the drawing to those with
  // other flags.
  if (firstFrame_) {
    firstFrame_ = false;
    if (engine::Scene* host = getScene()) {
      for (engine::Camera* camera : host->getCameras()) {
        if (camera->getCameraFlag() == engine::CameraFlag::DEFAULT) camera->setVisible(false);
      }
    }
  }
  // Tested before the pause, so a restart asked for while paused still happens. Navigating to the
  // scene's own model may replace this screen, so nothing else runs after it.
  if (restartRequested_) {
    restartRequested_ = false;
    QKSceneTransitionController::getInstance()->navigate(sceneModel_);
    return;
  }
  if (paused_) return;
  // Held: a component or a script may ask for a restart or leave the scene meanwhile.
  engine::RefPtr<QKScreenScene3D> keep(this);
  // The components' script calls find the scripts' realm entered once for the frame.
  QKScriptRealmScope scripts;
  if (!pending_.empty()) attachPendingEntities();
  components_->updateComponents(kStep);
  updateEntities();
  // The character made first leads the path. This comes after the entities have moved and before
  // the path's own update, so the path works with this frame's position and not the last one's.
  if (scenePath_->followsCharacter() && !characters_.empty()) {
    auto* first = dynamic_cast<QKEntityAssetCc*>(characters_.front());
    std::shared_ptr<QKModelEntityAsset> model = first != nullptr ? first->entityAssetModel() : nullptr;
    if (model && modelCastExact<QKModelAssetActor>(model->asset())) {
      scenePath_->setPathPosition(scenePath_->pathDistanceOf(first, true));
    }
  }
  scenePath_->update(kStep);
  if (physicsWorld_) {
    physicsWorld_->step(kStep);
    physicsWorld_->dispatchContacts();
  }
  // Last in the frame, so the shadow camera is fitted to where the view camera ended up after the
  // path and physics have run.
  if (shadowsEnabled_ && sunEntity_ != nullptr && cameraEntity_ != nullptr) {
    sunEntity_->updateShadowCamera(cameraEntity_);
  }
}

void QKScreenScene3D::setShadowsEnabled(bool enabled) {
  // The shadow pass stays in renderPasses_ either way; skipsPass reads this flag and leaves the
  // pass out while shadows are off.
  shadowsEnabled_ = enabled;
  for (QKEntityCc* entity : entities_) {
    if (auto* asset = dynamic_cast<QKEntityAssetCc*>(entity)) asset->setShadowsEnabled(enabled);
  }
}

void QKScreenScene3D::attachPendingEntities() {
  // The id index describes the pending list of one frame only, so it is declared stale here and
  // rebuilt when the first linker of this batch needs it.
  pendingIndexed_ = false;
  for (PendingEntity& record : pending_) {
    if (auto* linker = dynamic_cast<QKEntityLinkerCc*>(record.entity.get())) {
      bindPendingLinker(*linker);
      // A linker hangs from the scene itself, not from the parent in its record. Its entities are
      // looked up among those still in pending_, so the binding must come before the swap below.
      addChild(linker);  // already in the entities list
      continue;
    }
    // An entity made without deferral already hangs under its parent; adding it a second time
    // would give the node two parents.
    if (!record.attached && record.parent) record.parent->addChild(record.entity.get());
    entities_.push_back(record.entity.get());
  }
  // Everything that waited is in entities_ now, so nothing is left to be counted beside that list.
  pendingUnlisted_ = 0;
  // The index holds plain pointers, which must not be kept once the batch that owns a share in
  // those entities is gone.
  pendingById_.clear();
  // Entities made by the calls below wait for the next frame.
  std::vector<PendingEntity> batch;
  batch.swap(pending_);
  // The setting up of an entity measured for its make is measured too.
  const auto setUp = [this](QKEntityCc* entity, auto step) {
    QKScriptCharge& charge = entity->scriptCharge();
    if (!charge.sampling) {
      step();
      return;
    }
    const std::int64_t before = measuredBytes();
    const std::uint64_t charged = scriptHoldings_->charged;
    step();
    charge.measured += measuredSince(before, charged);
  };
  bool sampling = false;
  // Spawning takes a loop of its own so that each entity of the batch other than a linker has
  // spawned before any component starts or any linker looks for bodies.
  for (PendingEntity& record : batch) {
    QKEntityCc* entity = record.entity.get();
    entity->setCameraMask(kWorldCameraMask, true);
    sampling = sampling || entity->scriptCharge().sampling;
    // Linkers spawn once the bodies of the batch exist.
    if (dynamic_cast<QKEntityLinkerCc*>(entity) == nullptr) setUp(entity, [entity] { entity->onSpawn(); });
  }
  for (PendingEntity& record : batch) {
    QKEntityCc* entity = record.entity.get();
    setUp(entity, [entity] {
      if (dynamic_cast<QKEntityLinkerCc*>(entity) != nullptr) entity->onSpawn();
      if (auto* asset = dynamic_cast<QKEntityAssetCc*>(entity)) asset->components().startComponents();
    });
  }
  // The closing loop is needed only if something in the batch was being measured, which is seldom
  // worth another walk.
  if (!sampling) return;
  for (PendingEntity& record : batch) {
    QKScriptCharge& charge = record.entity->scriptCharge();
    if (!charge.sampling) continue;
    // Ends what makeForScripts began: the figure now covers the building and the setting up, and
    // goes to the make once.
    charge.sampling = false;
    charge.make->endSample(charge.measured);
  }
}

// Joins a linker to the two entities its model names, provided both are waiting in the same batch.
// If either is absent, as with a linker made by a script whose model names none, the linker is
// left unbound here.
void QKScreenScene3D::bindPendingLinker(QKEntityLinkerCc& linker) {
  std::shared_ptr<QKModelEntityLinker> model = modelCastExact<QKModelEntityLinker>(linker.model());
  if (!model) return;
  // Built at the first linker of a batch, so frames without linkers pay nothing and many linkers
  // share one pass. emplace keeps the first entity when two carry the same model id.
  if (!pendingIndexed_) {
    pendingIndexed_ = true;
    pendingById_.clear();
    for (PendingEntity& record : pending_) {
      if (record.entity->model()) pendingById_.emplace(record.entity->model()->id(), record.entity.get());
    }
  }
  const auto pendingOf = [this](const std::shared_ptr<QKModelEntityAsset>& wanted) -> QKEntityAssetCc* {
    if (!wanted) return nullptr;
    auto found = pendingById_.find(wanted->id());
    return found != pendingById_.end() ? dynamic_cast<QKEntityAssetCc*>(found->second) : nullptr;
  };
  QKEntityAssetCc* a = pendingOf(model->entityA());
  QKEntityAssetCc* b = pendingOf(model->entityB());
  if (a == nullptr || b == nullptr) return;
  linker.setEntities(a, b);
  // The link is recorded on both sides, so either entity can find the other.
  a->addLinkedEntity(b);
  b->addLinkedEntity(a);
}

void QKScreenScene3D::updateEntities() {
  keptKeys_.clear();
  removals_.clear();
  removalPlaces_.clear();
  // An entity under another that leaves goes with it. The marks of this frame's removals are set
  // in the entities as the walk finds them, beside the removed flag it reads: no table of the
  // removals to build and search, and no second visit to mark them.
  if (++removalPass_ == 0) removalPass_ = 1;  // 0 is the mark of an entity that never left
  const auto leave = [this](QKEntityCc* entity, std::size_t place) {
    entity->setLeavingPass(removalPass_);
    removals_.push_back(entity);
    removalPlaces_.push_back(place);
  };
  const engine::Camera* camera = cameraEntity_ != nullptr ? cameraEntity_->camera() : nullptr;
  // Entities made during the walk join the pending list, never this one.
  const std::size_t count = entities_.size();
  // count keeps entities added meanwhile out of the walk, and the second test stops it if an
  // update has made the list shorter.
  for (std::size_t i = 0; i < count && i < entities_.size(); ++i) {
    // Once a quit has come the frame is the last: the entities not updated yet stay as they are.
    if (i % 256 == 255 && engine::quitRequested()) break;
    // Two entities ahead, its own lines; one ahead, what those point to.
    if (i + 2 < entities_.size()) entities_[i + 2]->prefetchUpdate();
    if (i + 1 < entities_.size()) entities_[i + 1]->prefetchUpdateTargets();
    QKEntityCc* entity = entities_[i];
    entity->update(kStep);
    // A section marked for purge empties gradually. If it has ten entities and four are in view,
    // six leave now, its key goes into keptKeys_, and the four are tried again next frame. An
    // entity already marked removed leaves even while visible.
    if (!purgeKeys_.empty() && purgeKeys_.count(entity->sectionKey()) != 0) {
      engine::Node* parent = entity->getParent();
      if (parent != nullptr &&
          (parent->getTag() == kLevelPathHolderTag || dynamic_cast<QKEntityAssetCc*>(parent) != nullptr)) {
        continue;  // it goes with its parent
      }
      // Without a camera nothing can be seen leaving: the section stays until one exists.
      if ((camera == nullptr || entity->isVisibleFromCamera(camera)) && !entity->isMarkedRemoved()) {
        keptKeys_.insert(entity->sectionKey());
      } else {
        leave(entity, i);
      }
    } else if (entity->isMarkedRemoved()) {
      leave(entity, i);
    }
  }
  // Only sections that still had something in view remain marked. The old set lands in keptKeys_,
  // which the next walk clears.
  purgeKeys_.swap(keptKeys_);
  if (removals_.empty()) return;
  removalTops_.clear();
  // Sorted out after the walk, not during it: a parent may stand later in the list than its child,
  // and only now do all removals carry their mark. Only the topmost ones need detaching, since
  // their descendants go with them.
  for (QKEntityCc* entity : removals_) {
    if (!hasLeavingAncestor(entity)) removalTops_.push_back(entity);
  }
  removeEntities();
}

bool QKScreenScene3D::hasLeavingAncestor(const QKEntityCc* entity) const {
  // Only entities of this scene leave: the walk ends at the scene.
  for (const engine::Node* parent = entity->getParent(); parent != nullptr && parent != this;
       parent = parent->getParent()) {
    const auto* above = dynamic_cast<const QKEntityCc*>(parent);
    if (above != nullptr && above->leavesInPass(removalPass_)) return true;
  }
  return false;
}

// Stamps every entity found below a leaving one, looking through a path holder to the entity it
// carries. An entity without the stamp was not in removals_, so finding one means that the noted
// places do not cover everything that leaves.
void QKScreenScene3D::collectLeaving(QKEntityCc* entity) {
  for (engine::Node* child : entity->getChildren()) {
    engine::Node* node = child;
    if (node->getTag() == kLevelPathHolderTag && !node->getChildren().empty()) node = node->getChildren().front();
    auto* childEntity = dynamic_cast<QKEntityCc*>(node);
    if (childEntity == nullptr) continue;
    if (!childEntity->leavesInPass(removalPass_)) {
      childEntity->setLeavingPass(removalPass_);
      leavingBeyondRemovals_ = true;
    }
    collectLeaving(childEntity);
  }
}

// Closes the gaps in entities_ in one pass. With A B C D E and places 1 and 3, C moves to place 1,
// E to place 2, and the size becomes 3. It needs at least one removal, which updateEntities
// ensures by returning early when there are none.
bool QKScreenScene3D::takeOutRemovalsAtPlaces() {
  // Checked in full before anything moves: if the list has changed since the walk, false is
  // returned with the list untouched and the caller can fall back to the marks.
  for (std::size_t k = 0; k < removals_.size(); ++k) {
    const std::size_t place = removalPlaces_[k];
    if (place >= entities_.size() || entities_[place] != removals_[k]) return false;
  }
  // The places rise: the walk noted them in list order.
  std::size_t kept = removalPlaces_.front();
  std::size_t next = 0;
  for (std::size_t i = kept; i < entities_.size(); ++i) {
    if (next < removalPlaces_.size() && removalPlaces_[next] == i) {
      ++next;
      continue;
    }
    entities_[kept++] = entities_[i];
  }
  entities_.resize(kept);
  return true;
}

// The marks must be complete before any list is filtered, and the lists and the camera and sun
// pointers must be clean before removeFromParent, which may destroy the entities they name.
void QKScreenScene3D::removeEntities() {
  leavingBeyondRemovals_ = false;
  for (QKEntityCc* entity : removalTops_) collectLeaving(entity);
  const auto leaves = [this](const QKEntityCc* entity) {
    return entity != nullptr && entity->leavesInPass(removalPass_);
  };
  characters_.erase(std::remove_if(characters_.begin(), characters_.end(), leaves), characters_.end());
  // When every leaving entity is a removal the walk found, the list loses the places it noted
  // without reading the entities again; one that goes with its parent only is found by its mark.
  if (leavingBeyondRemovals_ || !takeOutRemovalsAtPlaces()) {
    entities_.erase(std::remove_if(entities_.begin(), entities_.end(), leaves), entities_.end());
  }
  if (leaves(cameraEntity_)) cameraEntity_ = nullptr;
  if (leaves(sunEntity_)) sunEntity_ = nullptr;
  // The lists hold none of them any more when the tree lets them go.
  for (QKEntityCc* entity : removalTops_) entity->removeFromParent();
}

void QKScreenScene3D::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform,
                            std::uint32_t parentFlags) {
  // When the scene's own camera visits, the passes take over the drawing. currentPass_ is set
  // while they run, so a visit made from inside a pass takes the ordinary route below and does not
  // start the passes again.
  const engine::Camera* visiting = engine::Camera::getVisitingCamera();
  if (cameraEntity_ != nullptr && currentPass_ == nullptr && !renderPasses_.empty() && visiting != nullptr &&
      visiting == cameraEntity_->camera()) {
    runRenderPasses(renderer, parentTransform, parentFlags);
    return;
  }
  const bool only2D = sceneModel_ && sceneModel_->essentialMode() && sceneModel_->twoDMode();
  if (renderer != nullptr) renderer->set2DOnly(only2D);
  QKScene3DScreen::visit(renderer, parentTransform, parentFlags);
  // Switched back at once so that the setting does not reach whatever the renderer visits after
  // this scene.
  if (renderer != nullptr) renderer->set2DOnly(false);
}

bool QKScreenScene3D::skipsPass(const QKBaseRenderPass& pass) const {
  return pass.typeHash() == QKShadowmapPass::kindHash() && !shadowsEnabled_;
}

// Runs in three rounds: each pass has prepared before the first one renders, and each has rendered
// before the first one finishes. Within a round the order is that of renderPasses_, which puts the
// shadow pass ahead of the forward pass.
void QKScreenScene3D::runRenderPasses(engine::Renderer* renderer, const engine::Mat4& parentTransform,
                                      std::uint32_t parentFlags) {
  for (const std::unique_ptr<QKBaseRenderPass>& pass : renderPasses_) {
    if (skipsPass(*pass)) continue;
    currentPass_ = pass.get();
    pass->preRender(renderer);
  }
  for (const std::unique_ptr<QKBaseRenderPass>& pass : renderPasses_) {
    if (skipsPass(*pass)) continue;
    currentPass_ = pass.get();
    pass->render(renderer, parentTransform, parentFlags);
  }
  for (const std::unique_ptr<QKBaseRenderPass>& pass : renderPasses_) {
    if (skipsPass(*pass)) continue;
    currentPass_ = pass.get();
    pass->postRender(renderer);
  }
  // Must return to null, or the camera's next visit would be taken for one made inside a pass and
  // the passes would not run again.
  currentPass_ = nullptr;
}

void QKScreenScene3D::setPaused(bool paused) {
  // A repeated call with the same value must not pause or resume the world's sounds a second time.
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    pauseAllSounds(kWorldSounds);
  } else {
    resumeAllSounds(kWorldSounds);
  }
}

void QKScreenScene3D::gameOver(bool over) {
  debugLog("GAME OVER from World3d");
  gameOver_ = over;
  QKServices::getInstance()->submitLeaderboardScore();
}

void QKScreenScene3D::setBackgroundColor(const engine::Color4F& color) {
  backgroundColor_ = color;
  engine::Director::getInstance()->setClearColor(backgroundColor_);
}

// Puts a screen beside the 3D scene, under the same host, in place of the one shown before. A
// screen and its camera node are separate children of the host, so both have to be removed and
// both added.
void QKScreenScene3D::showUiScreen(QKPScreenUi* screen) {
  engine::Node* host = getParent();
  if (host == nullptr || screen == nullptr) return;
  if (auto* previous = dynamic_cast<QKPScreenUi*>(host->getChildByTag(kUiScreenTag))) {
    // Held: removing it from the scene may release it.
    engine::RefPtr<QKPScreenUi> keep(previous);
    if (previous->cameraNode() != nullptr) previous->cameraNode()->removeFromParent();
    previous->removeFromParent();
  }
  screen->setGlobalZOrder(1.0f);
  if (screen->cameraNode() != nullptr) host->addChild(screen->cameraNode());
  host->addChild(screen, screen->getLocalZOrder(), kUiScreenTag);
  const std::shared_ptr<QKModelScreen>& model = screen->model();
  // A screen shown while the scene runs is remembered. When it returns during a pause, the pause
  // ends: showing the play screen, pausing under a menu and going back to the play screen resumes
  // the scene. A screen first shown during a pause is not remembered and leaves the pause on.
  if (paused_) {
    if (shownScreens_.count(model) != 0) setPaused(false);
  } else {
    shownScreens_.insert(model);
  }
}

// Presses the first button of the current screen that bears this name. Buttons with the first
// action are all tried before those with the second; if none matches, nothing happens.
void QKScreenScene3D::pushNavigation(const std::string& name) {
  QKPScreenUi* screen = QKSceneTransitionController::getInstance()->currentScreen();
  if (screen == nullptr) return;
  for (const char* action : {"kNoAction", "kBackButton"}) {
    for (QKPObjectButton* button : screen->buttonsWithAction(action)) {
      if (button->model() && button->model()->name() == name) {
        button->activate();
        return;
      }
    }
  }
}

// --- the factory ---

void QKScreenScene3D::setMaxEntities(std::size_t count) { sceneMaxEntities = count; }

std::size_t QKScreenScene3D::maxEntities() { return sceneMaxEntities; }

bool QKScreenScene3D::roomForEntities() {
  if (heldEntityCount() < sceneMaxEntities) return true;
  // Only the message is limited to one; the refusal stands on each call for as long as the scene
  // is full.
  if (entityBoundReported_) return false;
  entityBoundReported_ = true;
  char message[256];
  std::snprintf(message, sizeof message,
                "scene \"%s\" holds %zu entities, the most a scene may hold: no entity is made until some are removed",
                sceneModel_ ? sceneModel_->name().c_str() : "", sceneMaxEntities);
  // A script that asked is named with its line; a spawner or a level section, by the scene.
  sayBoundReached(message);
  return false;
}

void QKScreenScene3D::setScriptEntityBound(std::uint64_t bytes) { scriptEntityBound = bytes; }

// Scripts face two bounds: the number of entities in the scene, and the memory held by their
// entities and their objects together. Nothing is charged here; the caller does that once the
// entity exists.
bool QKScreenScene3D::roomForScriptEntities(const QKScriptMake& make) {
  if (!roomForEntities()) return false;
  std::uint64_t bound = scriptEntityBound;
  if (bound == 0) {
    bound = QKScriptController::exists() ? QKScriptController::getInstance()->memoryBound()
                                         : qk::buildsettings::kScriptMaxMemoryBytes;
  }
  // Beside the scripts' own memory, live at their last collection (what they made since is
  // counted at the next, which their growth brings on).
  const std::uint64_t objects = scriptmemorygate::heldAfterCollection();
  const std::uint64_t entities = scriptHoldings_->bytes;
  const std::uint64_t held = entities + objects;
  // Testing held first keeps the unsigned subtraction from wrapping. With a bound of 100 MiB and
  // 90 held, a make costing 8 fits into the 10 left and one costing 12 is refused.
  if (held < bound && make.cost() <= bound - held) return true;
  if (scriptMemoryReported_) return false;
  scriptMemoryReported_ = true;
  char message[320];
  std::snprintf(message, sizeof message,
                "scene \"%s\": the %zu entities scripts made hold %.1f MiB and the scripts' objects %.1f MiB, as "
                "much as scripts may hold (%.0f MiB): scripts make no entity until some are removed",
                sceneModel_ ? sceneModel_->name().c_str() : "", scriptHoldings_->entities,
                static_cast<double>(entities) / kMiB, static_cast<double>(objects) / kMiB,
                static_cast<double>(bound) / kMiB);
  sayBoundReached(message);
  return false;
}

// The key is an address that stands for one kind of entity: the asset model shown, or kLinkerMake
// for linkers. Its value is never read through. The last key is remembered, so a run of equal
// requests skips the map.
const std::shared_ptr<QKScriptMake>& QKScreenScene3D::scriptMake(const void* key) {
  // Scripts ask for many of one make in a row.
  if (lastMake_ != nullptr && lastMakeKey_ == key) return *lastMake_;
  std::shared_ptr<QKScriptMake>& make = scriptMakes_[key];
  if (!make) make = std::make_shared<QKScriptMake>(scriptHoldings_);
  lastMakeKey_ = key;
  lastMake_ = &make;  // the map's nodes stay where they are
  return make;
}

// The script engine's bytes are taken out because roomForScriptEntities counts the scripts'
// objects separately. The result is signed, as it is only used for differences that may be
// negative.
std::int64_t QKScreenScene3D::measuredBytes() const {
  return static_cast<std::int64_t>(heapBytesInUse()) + static_cast<std::int64_t>(qk::memory::pooledBytes()) -
         scriptmemorygate::engineAllocatorBytes();
}

std::uint64_t QKScreenScene3D::measuredSince(std::int64_t measured, std::uint64_t charged) const {
  // Takes away what was charged to the scripts' holdings in the meantime, so it is not counted
  // twice: growth of 900 bytes with 300 charged gives 600. If more was freed than taken, the
  // result is 0.
  const std::int64_t grown = measuredBytes() - measured - static_cast<std::int64_t>(scriptHoldings_->charged - charged);
  return grown > 0 ? static_cast<std::uint64_t>(grown) : 0u;
}

// Wraps the building of an entity for a script: it checks the room, runs build, ties the entity to
// its make and, when the make asks for a sample, measures the memory taken. Null means that there
// was no room or that build made nothing, and then nothing is taken from the make.
template <class Build>
QKEntityCc* QKScreenScene3D::makeForScripts(const void* key, Build build) {
  const std::shared_ptr<QKScriptMake>& kept = scriptMake(key);
  QKScriptMake& make = *kept;
  if (!roomForScriptEntities(make)) return nullptr;
  if (!make.wantsSample()) {
    QKEntityCc* entity = build();
    if (entity == nullptr) return nullptr;
    entity->scriptCharge().make = kept;
    make.take();
    return entity;
  }
  // Measured: its building here, its setting up at the next frame.
  make.beginSample();
  const std::int64_t before = measuredBytes();
  const std::uint64_t charged = scriptHoldings_->charged;
  QKEntityCc* entity = build();
  if (entity == nullptr) {
    // Each sample that begins must also end: here if nothing was built, otherwise in
    // attachPendingEntities after the entity has been set up.
    make.abandonSample();
    return nullptr;
  }
  QKScriptCharge& charge = entity->scriptCharge();
  charge.measured = measuredSince(before, charged);
  charge.sampling = true;
  charge.make = kept;
  // The full figure comes only with the next frame's setting up, so the make is told now what the
  // building alone took.
  make.notePartialSample(charge.measured);
  make.take();
  return entity;
}

void QKScreenScene3D::setMaxScriptComponents(std::size_t count) { sceneMaxScriptComponents = count; }

std::size_t QKScreenScene3D::maxScriptComponents() { return sceneMaxScriptComponents; }

bool QKScreenScene3D::roomForScriptComponents() {
  // The count is for the scene as a whole, so one entity with many components uses up the room of
  // the others.
  if (*scriptComponents_ < sceneMaxScriptComponents) return true;
  if (componentBoundReported_) return false;
  componentBoundReported_ = true;
  char message[256];
  std::snprintf(message, sizeof message,
                "scene \"%s\" holds %zu components made by scripts, the most a scene may hold: no component is made "
                "until some are removed",
                sceneModel_ ? sceneModel_->name().c_str() : "", sceneMaxScriptComponents);
  sayBoundReached(message);
  return false;
}

void QKScreenScene3D::sayNestingBoundReached() {
  if (nestingBoundReported_) return;
  nestingBoundReported_ = true;
  char message[256];
  std::snprintf(message, sizeof message,
                "scene \"%s\": entities nest at most %zu deep: addChild that would hang one deeper does nothing",
                sceneModel_ ? sceneModel_->name().c_str() : "", kMaxEntityNesting);
  sayBoundReached(message);
}

// Makes the node for one entity model and then, through createChildEntities, those below it. An
// entity is built here but spawned later, by attachPendingEntities. The scene keeps a single
// camera and a single sun; meeting either again reuses the existing node.
QKEntityCc* QKScreenScene3D::createEntityTree(const std::shared_ptr<QKModelEntity>& model, engine::Node* parent,
                                              int sectionKey, bool deferred) {
  if (!model || parent == nullptr || closing_) return nullptr;
  // Only the camera and the sun that exist already are no new entity.
  const bool existing = (cameraEntity_ != nullptr && modelCastExact<QKModelCamera>(model)) ||
                        (sunEntity_ != nullptr && modelCastExact<QKModelLightSun>(model));
  // Only the root of a tree is checked, so a tree once begun is built whole. With a bound of 1000
  // and 999 held, a tree of 20 still goes in, and the next request is refused.
  if (treeDepth_ == 0 && !existing && !roomForEntities()) return nullptr;
  struct TreeDepth {
    unsigned& depth;
    explicit TreeDepth(unsigned& counted) : depth(counted) { ++depth; }
    // The destructor lowers the depth on every return below, so no early exit can leave the count
    // raised and switch off the check above.
    ~TreeDepth() { --depth; }
  } inTree(treeDepth_);
  if (std::shared_ptr<QKModelCamera> camera = modelCastExact<QKModelCamera>(model)) {
    if (cameraEntity_ != nullptr) {
      // The one camera moves under its real parent when the walk reaches it.
      engine::RefPtr<QKEntityCameraCc> keep(cameraEntity_);
      // Without cleanup, the camera keeps its running actions and schedules while it changes
      // parents.
      cameraEntity_->removeFromParentAndCleanup(false);
      parent->addChild(cameraEntity_);
      return cameraEntity_;
    }
    cameraEntity_ = QKEntityCameraCc::create(camera, this);
    cameraEntity_->setSceneFrame(frame());
    parent->addChild(cameraEntity_);
    entities_.push_back(cameraEntity_);
    for (const std::shared_ptr<QKModelEntity>& child : model->childrenOfKind<QKModelEntity>()) {
      // The children hang from the engine camera inside the entity, so they move with the view,
      // and they take key 0 instead of the section's.
      createEntityTree(child, cameraEntity_->camera(), 0, true);
    }
    return nullptr;
  }
  if (std::shared_ptr<QKModelLightSun> sun = modelCastExact<QKModelLightSun>(model)) {
    if (sunEntity_ != nullptr) return sunEntity_;
    sunEntity_ = QKEntityLightSunCc::create(sun, this);
    sunEntity_->setSceneFrame(frame());
    parent->addChild(sunEntity_);
    entities_.push_back(sunEntity_);
    // The shadow-map pass joins the front of the passes with the sun's shadows.
    if (!(sceneModel_ && sceneModel_->essentialMode() && sceneModel_->twoDMode())) {
      auto pass = std::make_unique<QKShadowmapPass>(sunEntity_->shadowCamera(), QKShadowmapPass::kSunShadowMapSize,
                                                    QKShadowmapPass::kSunShadowMapSize, *this);
      // A plain pointer beside the owner: renderPasses_ holds the pass, and it goes in front so
      // that shadows are drawn before the forward pass.
      shadowPass_ = pass.get();
      renderPasses_.insert(renderPasses_.begin(), std::move(pass));
    }
    createChildEntities(model, sunEntity_, sectionKey);
    return sunEntity_;
  }
  if (std::shared_ptr<QKModelEntityLinker> linkerModel = modelCastExact<QKModelEntityLinker>(model)) {
    QKEntityLinkerCc* linker = QKEntityLinkerCc::create(linkerModel, this);
    linker->setSceneFrame(frame());
    pending_.push_back({parent, linker, false});
    // A linker stands in both lists while it waits. That is why pendingUnlisted_ is not raised
    // here and why attachPendingEntities does not list it again.
    entities_.push_back(linker);
    createChildEntities(model, linker, sectionKey);
    return linker;
  }
  if (std::shared_ptr<QKModelLevelPath> pathModel = modelCastExact<QKModelLevelPath>(model)) {
    QKEntityLevelPathCc* path = QKEntityLevelPathCc::create(pathModel, this);
    path->setSectionKey(sectionKey);
    path->setGlobalZOrder(-model->globalZ());
    pending_.push_back({parent, path, false});
    ++pendingUnlisted_;
    createChildEntities(model, path, sectionKey);
    return path;
  }
  QKEntityCc* entity = nullptr;
  if (std::shared_ptr<QKModelEntityAsset> assetModel = modelCastExact<QKModelEntityAsset>(model)) {
    QKEntityAssetCc* asset = QKEntityAssetCc::create(assetModel, this, frame());
    asset->setPhysicsWorld(physicsWorld_.get());
    if (modelCastExact<QKModelAssetActor>(assetModel->asset())) {
      characters_.push_back(asset);
      // An actor does not leave with the section it was made in. The changed key is also passed on
      // to its children further down.
      sectionKey = 0;
    }
    entity = asset;
  } else if (std::shared_ptr<QKModelEntityLabel> label = modelCastExact<QKModelEntityLabel>(model)) {
    entity = QKEntityLabelCc::create(label, this);
  } else if (std::shared_ptr<QKModelEntityPointLight> point = modelCastExact<QKModelEntityPointLight>(model)) {
    entity = QKEntityPointLightCc::create(point, this);
  } else if (std::shared_ptr<QKModelEntitySpotLight> spot = modelCastExact<QKModelEntitySpotLight>(model)) {
    entity = QKEntitySpotLightCc::create(spot, this);
  } else {
    return nullptr;  // the kinds whose nodes come with their own work make none yet
  }
  entity->setSceneFrame(frame());
  entity->setSectionKey(sectionKey);
  entity->setGlobalZOrder(-model->globalZ());
  if (auto* path = dynamic_cast<QKEntityLevelPathCc*>(parent)) {
    // The child sits at its place along the path, in a holder of its own.
    engine::Node* holder = engine::Node::create();
    // The tag lets updateEntities and collectLeaving tell this holder from other plain nodes and
    // reach the entity through it.
    holder->setTag(kLevelPathHolderTag);
    // Stays 0, the start value, if the path's model gives no place for this child.
    float position = 0.0f;
    if (auto pathModel = modelCastExact<QKModelLevelPath>(path->model()))
      pathModel->childPosition(model->id(), position);
    path->placeOnPath(holder, position);
    path->addChild(holder);
    parent = holder;
  }
  // A deferred entity gets its parent when the next frame attaches it. Otherwise it hangs in the
  // tree on return, so a caller can use its place there at once, though it still spawns with the
  // batch.
  if (deferred) {
    pending_.push_back({parent, entity, false});
  } else {
    parent->addChild(entity);
    pending_.push_back({parent, entity, true});
  }
  ++pendingUnlisted_;
  createChildEntities(model, entity, sectionKey);
  return entity;
}

// The sun and the camera are made first, wherever they lie in the subtree, so entities made after
// them find both in place. The loop below meets them again: the sun is returned as it is, while
// the camera moves one level closer to its real parent with each nested call.
void QKScreenScene3D::createChildEntities(const std::shared_ptr<QKModel>& model, engine::Node* parent, int sectionKey) {
  if (!model) return;
  if (std::shared_ptr<QKModelLightSun> sun = firstInSubtree<QKModelLightSun>(*model)) {
    createEntityTree(sun, parent, sectionKey, true);
  }
  if (std::shared_ptr<QKModelCamera> camera = firstInSubtree<QKModelCamera>(*model)) {
    createEntityTree(camera, parent, sectionKey, true);
  }
  for (const std::shared_ptr<QKModelEntity>& child : model->childrenOfKind<QKModelEntity>()) {
    createEntityTree(child, parent, sectionKey, true);
  }
}

QKEntityCc* QKScreenScene3D::createEntityFromModel(const std::shared_ptr<QKModel>& asset, engine::Node* parent,
                                                   bool global) {
  std::shared_ptr<QKModelAsset> typed = modelCast<QKModelAsset>(asset);
  if (!typed) return nullptr;
  // Refused before its model is made: a script may ask every frame for every entity it has.
  return makeForScripts(static_cast<const QKModel*>(typed.get()), [&] {
    std::shared_ptr<QKModelEntityAsset> model = QKModelEntityAsset::create();
    model->setAsset(typed);
    // An entity made by a script belongs to the section reached at that moment and is purged with
    // it; a global one, or one made before the path exists, gets key 0.
    const int key = global || scenePath_ == nullptr ? 0 : scenePath_->currentSectionNumber();
    return createEntityTree(model, parent != nullptr ? parent : this, key, false);
  });
}

QKEntityCc* QKScreenScene3D::createEntityByName(const std::string& name, engine::Node* parent, bool global) {
  QKModelController* controller = QKModelController::getInstance();
  // Unit actors are searched before actors, so a unit actor wins when both kinds have an asset of
  // the same name.
  for (const std::shared_ptr<QKModelAssetUnitActor>& unit : controller->getModels<QKModelAssetUnitActor>()) {
    if (unit->name() == name) return createEntityFromModel(unit, parent, global);
  }
  for (const std::shared_ptr<QKModelAssetActor>& actor : controller->getModels<QKModelAssetActor>()) {
    if (actor->name() == name) return createEntityFromModel(actor, parent, global);
  }
  return nullptr;
}

QKEntityLinkerCc* QKScreenScene3D::createLinker() {
  // The cast holds because a linker model makes createEntityTree return a linker or null. The
  // address of kLinkerMake is the key, so all linkers made by scripts share one make.
  return static_cast<QKEntityLinkerCc*>(makeForScripts(&kLinkerMake, [&] {
    const int key = scenePath_ != nullptr ? scenePath_->currentSectionNumber() : 0;
    return createEntityTree(QKModelEntityLinker::create(), this, key, true);
  }));
}

// Copies the entity's model, builds a new tree from the copy and places it where the original
// stands. Only entities with an asset entity model can be cloned; others give null.
QKEntityCc* QKScreenScene3D::cloneEntity(QKEntityCc* entity, engine::Node* parent) {
  if (entity == nullptr) return nullptr;
  std::shared_ptr<QKModelEntityAsset> source = modelCast<QKModelEntityAsset>(entity->model());
  if (!source) return nullptr;
  // Of the make of the entities showing the same asset.
  QKEntityCc* clone = makeForScripts(static_cast<const QKModel*>(source->asset().get()), [&] {
    std::shared_ptr<QKModelEntityAsset> copy = QKModelEntityAsset::createCopy(*source);
    return createEntityTree(copy, parent != nullptr ? parent : this, 0, true);
  });
  if (clone == nullptr) return nullptr;
  engine::Mat4 transform = entity->getNodeToWorldTransform();
  // Turns the original's world transform into one relative to the new parent, so the clone appears
  // in the same spot: with the parent at x 10 and the original at x 14, unrotated and unscaled,
  // the clone gets x 4.
  if (parent != nullptr) transform = parent->getNodeToWorldTransform().getInversed() * transform;
  engine::Vec3 scale;
  engine::Quaternion rotation;
  engine::Vec3 translation;
  transform.decompose(&scale, &rotation, &translation);
  clone->setPosition3D(translation);
  clone->setRotationQuat(rotation);
  clone->setScaleX(scale.x);
  clone->setScaleY(scale.y);
  clone->setScaleZ(scale.z);
  clone->setLocalZOrder(entity->getLocalZOrder());
  return clone;
}

void QKScreenScene3D::addLevelSection(const std::string& name, bool queued) {
  if (scenePath_ != nullptr) scenePath_->addSectionByName(name, queued);
}

// Follows the ray under a screen point to the path's ground plane and gives the hit in model
// units. Without a camera or a path the result is zero, which a caller cannot tell from a hit at
// the origin.
engine::Vec3 QKScreenScene3D::screenToWorld(const engine::Vec2& point) const {
  if (cameraEntity_ == nullptr || scenePath_ == nullptr) return engine::Vec3::ZERO;
  const engine::Ray ray = cameraEntity_->screenRay(point, true);
  return ray.intersects(scenePath_->groundPlane()) * QKEntityCc::kModelUnitsPerSceneUnit;
}

engine::Vec2 QKScreenScene3D::worldToScreen(const engine::Vec3& point) const {
  if (cameraEntity_ == nullptr) return engine::Vec2::ZERO;
  return cameraEntity_->worldToScreen(point, true);
}

// Gives every match in list order, as pointers the caller does not own. Only entities_ is
// searched, so an entity made this frame is not found until it has been attached, except for a
// linker, which is listed at once.
std::vector<QKEntityCc*> QKScreenScene3D::findEntity(const std::string& name) const {
  std::vector<QKEntityCc*> found;
  for (QKEntityCc* entity : entities_) {
    const std::shared_ptr<QKModelEntity>& model = entity->model();
    if (!model) continue;
    std::string compared;
    // An asset entity is known by the name of the asset it shows, so several entities can match
    // one name; other kinds are known by their own model's name.
    if (std::shared_ptr<QKModelEntityAsset> asset = modelCastExact<QKModelEntityAsset>(model)) {
      // An entity asset without an asset has no name to be found by.
      std::shared_ptr<QKModelAsset> shown = asset->asset();
      if (!shown) continue;
      compared = shown->name();
    } else {
      compared = model->name();
    }
    if (compared == name) found.push_back(entity);
  }
  return found;
}

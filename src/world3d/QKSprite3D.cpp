/*
 * Draws a 3D model under a bounded choice of the scene's lights, with optional two-sided drawing
 * and a depthless overlay mode. When culling is not kept, visit() encloses the model's draws
 * between two queued commands that switch culling off and on again at render time. draw() refills
 * a set of parallel light arrays and writes them into the materials' program states before the
 * engine's own draw runs. The places of the uniforms are cached per program state, and setters
 * that exchange states or materials drop that cache. Each setter ends by taking depth off again,
 * so an overlay stays one.
 */
#include "world3d/QKSprite3D.h"

#include <algorithm>
#include <limits>

#include "engine/2d/Camera.h"
#include "engine/2d/Sprite.h"
#include "engine/3d/Mesh.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/Pass.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Technique.h"
#include "world3d/QKEntityLightCc.h"

namespace {

// Node ranges are in model units; the shaders work in scene units of 50.
constexpr float kLightRangeSceneUnits = 50.0f;

// Whether a 2D sprite below the node blends: its quad draws with the transparent 3D draws.
bool blendsSpriteBelow(const engine::Node& node) {
  // Only nodes under the given one are tested, at every depth. A sprite with blending disabled
  // does not count itself, but its children are still searched.
  for (const engine::Node* child : node.getChildren()) {
    const auto* sprite = dynamic_cast<const engine::Sprite*>(child);
    if ((sprite != nullptr && !(sprite->getBlendFunc() == engine::BlendFunc::DISABLE)) || blendsSpriteBelow(*child)) {
      return true;
    }
  }
  return false;
}

// More program states than a model's meshes ever use at once: past it the handles start anew.
constexpr std::size_t kSprite3DMaxCachedStates = 64;

// Marks a uniform not looked up yet in its program state; the first upload that needs it replaces
// the mark.
constexpr engine::GLProgramState::UniformHandle kSprite3DNoHandle = static_cast<std::size_t>(-1);

// Indexed by LightUniform, so the order here must stay that of the enum: a name moved alone would
// send one light value to another's uniform.
constexpr const char* kSprite3DLightUniformNames[] = {
    "lightCount",     "lightType",      "lightPosition",    "lightColor",
    "lightIntensity", "lightDirection", "lightCutOffAngle", "lightInvertedRange",
};

engine::Vec3 worldTranslation(const engine::Node& node) { return node.getNodeToWorldTransform().getTranslation(); }

// The local box of a sprite's meshes and of its child sprites', recursively.
engine::AABB recursiveBox(const engine::Sprite3D& sprite) {
  engine::AABB box = sprite.getAABB();
  for (engine::Node* child : sprite.getChildren()) {
    auto* childSprite = dynamic_cast<engine::Sprite3D*>(child);
    if (childSprite == nullptr) continue;
    engine::AABB childBox = recursiveBox(*childSprite);
    // A child without geometry has no corners worth placing, so it is left out before the
    // transform and the merge.
    if (childBox.isEmpty()) continue;
    // Applied once per level on the way up: a grandchild's box goes through its own transform
    // here, then through its parent's in the caller.
    childBox.transform(childSprite->getNodeToParentTransform());
    box.merge(childBox);
  }
  return box;
}

// Walks the subtree, multiplying each child's transform onto its parent's world transform. Nodes
// at depths 10, 14 and 7 leave deepest 14, with that node's transform, and nearest 7. Of equally
// deep nodes the first met is kept.
void extendDepthExtent(const engine::Node& node, const engine::Mat4& world, const engine::Camera& camera,
                       QKSprite3D::DepthExtent& extent) {
  const float depth = camera.getDepthInView(world);
  if (depth > extent.deepest) {
    extent.deepest = depth;
    extent.deepestTransform = world;
  }
  extent.nearest = std::min(extent.nearest, depth);
  for (const engine::Node* child : node.getChildren()) {
    extendDepthExtent(*child, world * child->getNodeToParentTransform(), camera, extent);
  }
}

}  // namespace

QKSprite3D* QKSprite3D::create() {
  auto* sprite = new QKSprite3D();
  sprite->autorelease();
  return sprite;
}

QKSprite3D* QKSprite3D::createWithFile(const std::string& path) {
  auto* sprite = new QKSprite3D();
  if (!sprite->initWithFile(path)) {
    // Not autoreleased yet, so the reference from new is given back here by hand.
    sprite->release();
    return nullptr;
  }
  const engine::AABB box = sprite->getAABB();
  // A box from x -2 to 3 and y 0 to 8 gives a content size of 5 by 8; the z extent has no part in
  // it. With an empty box the size is left as loading set it.
  if (!box.isEmpty()) sprite->setContentSize(engine::Size(box._max.x - box._min.x, box._max.y - box._min.y));
  sprite->autorelease();
  return sprite;
}

QKSprite3D::QKSprite3D() {
  // selectLights never keeps more than kMaxLights, so with this room the arrays do not allocate
  // while drawing. There are two loops because the arrays hold two element types.
  for (auto* array : {&lightTypes_, &lightIntensities_, &lightCutOffAngles_, &lightInvertedRanges_}) {
    array->reserve(kMaxLights);
  }
  for (auto* array : {&lightPositions_, &lightColors_, &lightDirections_}) array->reserve(kMaxLights);
}

void QKSprite3D::draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) {
  // Selected anew at each draw, since lights and model may have moved, and uploaded before the
  // engine's draw so that it finds this draw's values.
  selectLights();
  uploadLightUniformsToTree();
  engine::Sprite3D::draw(renderer, transform, flags);
}

// The pointers are borrowed: the sprites hold the references, so the list is good only while they
// keep these meshes.
std::vector<engine::Mesh*> QKSprite3D::collectMeshes() const {
  std::vector<engine::Mesh*> meshes;
  if (getMesh() != nullptr) meshes.push_back(getMesh());
  for (engine::Node* child : getChildren()) {
    auto* sprite = dynamic_cast<engine::Sprite3D*>(child);
    if (sprite != nullptr && sprite->getMesh() != nullptr) meshes.push_back(sprite->getMesh());
  }
  return meshes;
}

engine::AABB QKSprite3D::meshAABB() const {
  engine::AABB box;
  // The sprite's own transform is not applied, while each child's is, which keeps the result in
  // the sprite's space.
  if (getMesh() != nullptr) box = getMesh()->getAABB();
  forEachChildSprite([&box](engine::Sprite3D& child) {
    engine::AABB childBox = recursiveBox(child);
    if (childBox.isEmpty()) return;
    childBox.transform(child.getNodeToParentTransform());
    box.merge(childBox);
  });
  return box;
}

QKSprite3D::DepthExtent QKSprite3D::depthExtent(const engine::Node& node, const engine::Mat4& world,
                                                const engine::Camera& camera) {
  // Opposite extremes, so the first node sets both bounds. It must be lowest() and not min(),
  // which for a float is the smallest positive value and would hide negative depths.
  DepthExtent extent{world, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max()};
  extendDepthExtent(node, world, camera, extent);
  return extent;
}

bool QKSprite3D::drawsTransparent() const {
  auto transparent = [](const engine::Sprite3D& sprite) {
    return std::any_of(sprite.getMeshes().begin(), sprite.getMeshes().end(),
                       [](const engine::RefPtr<engine::Mesh>& mesh) { return mesh->isTransparent(); });
  };
  if (transparent(*this)) return true;
  bool found = false;
  // The walk over the children cannot stop early; once one is found, the remaining ones are passed
  // without testing their meshes.
  forEachChildSprite([&](engine::Sprite3D& child) { found = found || transparent(child); });
  return found || blendsSpriteBelow(*this);
}

void QKSprite3D::setOverlayMode() {
  // Set first, because keepOverlayDepthOff does nothing while the flag is false.
  overlay_ = true;
  setForce2DQueue(true);
  // Every mesh alike, not only the first of each sprite: a model of several meshes draws as one
  // overlay.
  keepOverlayDepthOff(*this);
  forEachChildSprite([this](engine::Sprite3D& child) { keepOverlayDepthOff(child); });
}

// Has to run after any call that may give a mesh another material or state block, since depth
// settings live in the material's block. On a sprite that is no overlay it changes nothing, so the
// setters call it unconditionally.
void QKSprite3D::keepOverlayDepthOff(engine::Sprite3D& target) const {
  if (!overlay_) return;
  for (const engine::RefPtr<engine::Mesh>& mesh : target.getMeshes()) {
    engine::Material* material = mesh->getMaterial();
    if (material == nullptr) continue;
    material->getStateBlock()->setDepthTest(false);
    material->getStateBlock()->setDepthWrite(false);
  }
}

void QKSprite3D::setGLProgramState(engine::GLProgramState* programState) {
  // Emptying the cache also lets go of the references it holds on the states being replaced.
  uniformHandles_.clear();
  engine::Sprite3D::setGLProgramState(programState);
  keepOverlayDepthOff(*this);
  forEachChildSprite([this, programState](engine::Sprite3D& child) {
    child.setGLProgramState(programState);
    keepOverlayDepthOff(child);
  });
}

void QKSprite3D::setBlendFunc(const engine::BlendFunc& blend) {
  engine::Sprite3D::setBlendFunc(blend);
  // The handle cache is kept here: its entries go by program state, not by blending.
  keepOverlayDepthOff(*this);
  forEachChildSprite([this, &blend](engine::Sprite3D& child) {
    child.setBlendFunc(blend);
    keepOverlayDepthOff(child);
  });
}

void QKSprite3D::setTexture(engine::Texture2D* texture) {
  engine::Sprite3D::setTexture(texture);
  keepOverlayDepthOff(*this);
  forEachChildSprite([this, texture](engine::Sprite3D& child) {
    child.setTexture(texture);
    keepOverlayDepthOff(child);
  });
}

void QKSprite3D::setProgramStateAsMaterial(engine::GLProgramState* programState) {
  // Done before the null check: a null state empties the cache but leaves the materials as they
  // are, and the next upload looks the places up again.
  uniformHandles_.clear();
  if (programState == nullptr) return;
  setMaterial(engine::Material::createWithGLStateProgram(programState));
  keepOverlayDepthOff(*this);
  forEachChildSprite([this, programState](engine::Sprite3D& child) {
    // The state block belongs to the material, so with one material per child, depth or blending
    // set on one child does not reach its siblings.
    child.setMaterial(engine::Material::createWithGLStateProgram(programState));
    keepOverlayDepthOff(child);
  });
}

void QKSprite3D::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, std::uint32_t parentFlags) {
  // Leaving before anything is queued means a hidden sprite never touches the culling state.
  if (!isVisible()) return;
  if (keepsCulling_ || renderer == nullptr) {
    engine::Sprite3D::visit(renderer, parentTransform, parentFlags);
    return;
  }
  // The two commands go to the queue the meshes go to (the 3D one, or the 2D one of an
  // overlay), so they run just before and just after the sprite's draws. Transparent meshes are
  // drawn farthest first in a queue of their own: there the first command takes the depth of
  // the subtree's deepest node and the second its nearest, so they enclose the model's draws.
  const engine::Camera* camera = engine::Camera::getVisitingCamera();
  // An overlay goes to the 2D queue, and without a visiting camera there is no depth to sort by;
  // both take the plain branch.
  const bool transparent = !overlay_ && camera != nullptr && drawsTransparent();
  if (transparent) {
    // With nodes at depths 30, 34 and 28, the first command gets 34 and the second 28, so farthest
    // first the order is culling off, the model's draws, culling on.
    const DepthExtent extent = depthExtent(*this, parentTransform * getNodeToParentTransform(), *camera);
    beforeCommand_.init(0.0f, extent.deepestTransform, parentFlags);
    beforeCommand_.setDepth(extent.deepest);
    afterCommand_.setDepth(extent.nearest);
  } else {
    // The commands are members used again on every visit, so depths left from a transparent visit
    // are set back to zero.
    beforeCommand_.init(0.0f);
    beforeCommand_.setDepth(0.0f);
    afterCommand_.setDepth(0.0f);
  }
  beforeCommand_.set3D(!overlay_);
  beforeCommand_.setTransparent(transparent);
  // Runs when the renderer works through its queue, not here. The queue gets the address of a
  // member command and the function captures this, so the sprite must live until the frame is
  // rendered.
  beforeCommand_.func = [this] { onBeforeDraw(); };
  renderer->addCommand(&beforeCommand_);
  engine::Sprite3D::visit(renderer, parentTransform, parentFlags);
  afterCommand_.init(0.0f);
  afterCommand_.set3D(!overlay_);
  afterCommand_.setTransparent(transparent);
  afterCommand_.func = [this] { onAfterDraw(); };
  renderer->addCommand(&afterCommand_);
}

// The GL state and the default state block are changed together, so that what the block records
// agrees with what GL does. cullWasEnabled_ carries the state found over to onAfterDraw.
void QKSprite3D::onBeforeDraw() {
  engine::RenderState::StateBlock* defaults = engine::RenderState::StateBlock::getDefaultState();
  cullWasEnabled_ = defaults->isCullFace();
  if (!cullWasEnabled_) return;
  engine::gl::setCullFace(false);
  defaults->setCullFace(false);
}

void QKSprite3D::onAfterDraw() {
  if (!cullWasEnabled_) return;
  engine::gl::setCullFace(true);
  engine::RenderState::StateBlock::getDefaultState()->setCullFace(true);
  // Reset so that a further call without a new onBeforeDraw does not switch culling on.
  cullWasEnabled_ = false;
}

// Index i in all seven arrays describes the same light, so they are emptied together. Their
// capacity stays.
void QKSprite3D::clearLights() {
  lightTypes_.clear();
  lightPositions_.clear();
  lightColors_.clear();
  lightIntensities_.clear();
  lightDirections_.clear();
  lightCutOffAngles_.clear();
  lightInvertedRanges_.clear();
}

void QKSprite3D::selectLights() {
  clearLights();
  candidates_.clear();
  const engine::Vec3 position = worldTranslation(*this);
  for (QKEntityLightCc* light : QKEntityLightCc::lightList()) {
    // The masks need one bit in common: 6 and 4 share bit 4 and the light is a candidate, 6 and 1
    // share none and it is passed over.
    if (!light->isVisible() || (getLightMask() & light->lightMask()) == 0) continue;
    candidates_.emplace_back(worldTranslation(*light).distance(position), light);
  }
  // Of 10 candidates 7 are kept, of 3 all 3. Only the kept ones are put in order, nearest first;
  // distance alone decides, and a light's range is not looked at.
  const std::size_t kept = std::min(candidates_.size(), kMaxLights);
  std::partial_sort(candidates_.begin(), candidates_.begin() + static_cast<std::ptrdiff_t>(kept), candidates_.end(),
                    [](const auto& a, const auto& b) { return a.first < b.first; });
  // The candidates are bare pointers and are read only within this call, as a light may be gone
  // before the next selection.
  for (std::size_t i = 0; i < kept; ++i) addLightUniformValues(*candidates_[i].second);
}

void QKSprite3D::addLightUniformValues(const QKEntityLightCc& light) {
  lightTypes_.push_back(static_cast<float>(light.type()));
  lightPositions_.push_back(worldTranslation(light));
  lightColors_.push_back(light.lightColor());
  lightIntensities_.push_back(light.intensity());
  lightDirections_.push_back(light.direction());
  lightCutOffAngles_.push_back(light.cutOffAngle());
  // A range of 4 model units is 4 * 50 = 200 scene units and is stored as 0.005.
  lightInvertedRanges_.push_back(1.0f / (light.range() * kLightRangeSceneUnits));
}

void QKSprite3D::uploadLightUniformsToTree() {
  uploadLightUniforms(*this);
  forEachChildSprite([this](engine::Sprite3D& child) { uploadLightUniforms(child); });
}

// Finds the entry of a state or adds one with no places known. The reference points into a vector,
// so it holds only until the next call that adds an entry or empties the cache.
QKSprite3D::LightUniformHandles& QKSprite3D::lightUniformHandles(engine::GLProgramState* state) {
  for (LightUniformHandles& entry : uniformHandles_) {
    if (entry.state.get() == state) return entry;
  }
  // Starting anew costs only fresh lookups: states still in use get their entries back at their
  // next upload.
  if (uniformHandles_.size() >= kSprite3DMaxCachedStates) uniformHandles_.clear();
  LightUniformHandles entry;
  entry.state = state;
  entry.handles.fill(kSprite3DNoHandle);
  uniformHandles_.push_back(std::move(entry));
  return uniformHandles_.back();
}

void QKSprite3D::uploadLightUniforms(engine::Sprite3D& target) {
  const std::size_t count = lightTypes_.size();
  for (const engine::RefPtr<engine::Mesh>& mesh : target.getMeshes()) {
    engine::Material* material = mesh->getMaterial();
    engine::Technique* technique = material != nullptr ? material->getTechnique() : nullptr;
    // Meshes without a material or technique, and below passes without a program state, have
    // nowhere to take the values and are skipped.
    if (technique == nullptr) continue;
    for (const engine::RefPtr<engine::Pass>& pass : technique->getPasses()) {
      engine::GLProgramState* state = pass->getGLProgramState();
      if (state == nullptr) continue;
      LightUniformHandles& handles = lightUniformHandles(state);
      // A uniform gets its place at its first value: with no light yet, only the count is set.
      auto at = [&handles](LightUniform uniform) {
        engine::GLProgramState::UniformHandle& handle = handles.handles[uniform];
        if (handle == kSprite3DNoHandle) handle = handles.state->uniformHandle(kSprite3DLightUniformNames[uniform]);
        return handle;
      };
      // Written even when it is 0; otherwise a state that last had 3 lights would go on with a
      // count of 3.
      state->setUniformIntAt(at(kLightCount), static_cast<int>(count));
      if (count == 0) continue;
      state->setUniformFloatvAt(at(kLightType), count, lightTypes_.data());
      state->setUniformVec3vAt(at(kLightPosition), count, lightPositions_.data());
      state->setUniformVec3vAt(at(kLightColor), count, lightColors_.data());
      state->setUniformFloatvAt(at(kLightIntensity), count, lightIntensities_.data());
      state->setUniformVec3vAt(at(kLightDirection), count, lightDirections_.data());
      state->setUniformFloatvAt(at(kLightCutOffAngle), count, lightCutOffAngles_.data());
      state->setUniformFloatvAt(at(kLightInvertedRange), count, lightInvertedRanges_.data());
    }
  }
}

/*
 * Turns a particle script into techniques, moves their particles frame by frame and queues them as
 * camera-facing quads. Loading runs once: the script is parsed into nodes, materials are gathered,
 * and the first system block is read into techniques holding emitters, affectors and particles.
 * After that update() ages, moves and emits particles while the state is RUNNING, and draw() turns
 * the living ones into quads and commands. A loaded system is STOPPED, so nothing is born until
 * startParticleSystem() is called. Particle positions are in world space, which is why draw() uses
 * its transform for depth sorting alone.
 */
#include "engine/3d/PUParticleSystem3D.h"

#include <algorithm>

#include "base/QKDebugLog.h"
#include "engine/2d/Camera.h"
#include "engine/3d/PUAffector.h"
#include "engine/3d/PUEmitter.h"
#include "engine/3d/PUMaterialScript.h"
#include "engine/3d/PUScriptParser.h"
#include "engine/base/Random.h"
#include "engine/core/Services.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/UnreadableFile.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace engine {
namespace {

// The particles one system keeps alive, all its techniques together, whatever their quotas: a
// short script of many techniques with large quotas would otherwise ask for gigabytes, and a
// frame's work grows with the particles.
constexpr std::size_t kMostParticlesASystem = 100000;

}  // namespace

struct PUParticleSystem3D::Technique {
  std::string name;
  // Used when the script gives no visual_particle_quota; it limits this technique, while
  // kMostParticlesASystem limits all of them together.
  std::size_t quota = 500;
  float defaultWidth = 1.0f;
  float defaultHeight = 1.0f;
  bool enabled = true;
  std::vector<std::unique_ptr<PUEmitter>> emitters;
  std::vector<std::unique_ptr<PUAffector>> affectors;
  std::vector<PUParticle3D> particles;

  // Null when no material was found or it names no texture; draw() then takes the white texture,
  // so the particles show as plain coloured quads.
  RefPtr<Texture2D> texture;
  BlendFunc blend = BlendFunc::ALPHA_PREMULTIPLIED;
  std::vector<V3F_C4B_T2F_Quad> quads;
  QuadCommand command;
  // A system visited twice before one render (a shadow pass, then the forward pass) is queued
  // twice: the quads are made once a render and shared, each visit takes a command of its own.
  std::vector<std::unique_ptr<QuadCommand>> extraCommands;
  // How many commands this render has taken so far; draw() sets it back to 0 on the first visit of
  // a new render.
  std::size_t commandsUsed = 0;
  // The render count the quads were made for. It starts with all bits set so that the first draw
  // finds a different count and builds them.
  std::uint64_t drawnInRender = ~std::uint64_t{0};

  // Hands out a command not yet used in this render, making one when the pool is short. On a third
  // visit the index is 2: with one extra command present, 2 > 1 adds another and extraCommands[1]
  // is returned. The extras are held by pointer because the renderer has been given their
  // addresses, and growing the vector must not move them.
  QuadCommand& nextCommand() {
    const std::size_t index = commandsUsed++;
    if (index == 0) return command;
    if (index > extraCommands.size()) extraCommands.push_back(std::make_unique<QuadCommand>());
    return *extraCommands[index - 1];
  }
};

// A failed load gives up the reference that new created, which destroys the half-read system; a
// successful one passes it to the autorelease pool, so a caller who wants to keep the system must
// retain it or add it to a parent.
PUParticleSystem3D* PUParticleSystem3D::create(const std::string& filePath, const std::string& materialPath) {
  auto* system = new PUParticleSystem3D();
  if (!system->initWithFilePath(filePath, materialPath)) {
    system->release();
    return nullptr;
  }
  system->autorelease();
  return system;
}

PUParticleSystem3D* PUParticleSystem3D::create(const std::string& filePath) { return create(filePath, ""); }

// Seeds the system's own generator with one number drawn from the engine's shared one, so later
// draws here do not advance the shared sequence.
PUParticleSystem3D::PUParticleSystem3D() : random_(RandomHelper::engine()()) {}

// Defaulted here, not in the header, because destroying the techniques needs the full types of
// Technique, PUEmitter and PUAffector.
PUParticleSystem3D::~PUParticleSystem3D() = default;

bool PUParticleSystem3D::initWithFilePath(const std::string& filePath, const std::string& materialPath) {
  path_ = filePath;
  std::vector<std::uint8_t> bytes;
  const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
  const int readError = FileUtils::readFileAtPath(fullPath, bytes);
  // An empty file is treated like an unreadable one: both leave no bytes, and the load fails.
  if (bytes.empty()) {
    reportUnreadableFile("PUParticleSystem3D", fullPath.empty() ? filePath : fullPath, readError);
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  std::vector<PUScriptNode> nodes;
  std::string error;
  if (!PUScriptParser::parse(text, nodes, &error)) {
    debugLogWhole("PUParticleSystem3D: cannot parse \"%s\": %.200s", filePath.c_str(), error.c_str());
    return false;
  }
  std::vector<PUMaterial> materials;
  // A material file that cannot be read was named by its own line: the materials it lacks are not.
  materialFileUnread_ = !materialPath.empty() && !PUMaterialScript::load(materialPath, materials);
  // The script's folder, with its slash, goes along with its own material blocks: "fx/fire.pu"
  // gives "fx/", and a path without a slash gives an empty folder.
  std::size_t slash = filePath.find_last_of('/');
  PUMaterialScript::read(nodes, slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1), materials);
  const PUScriptNode* system = nullptr;
  for (const PUScriptNode& node : nodes) {
    // The first system block is the one used. A second one falls through to the next branch and is
    // logged as skipped. The pointer refers into nodes, so that vector must stay unchanged until
    // readSystem() returns.
    if (node.name == "system" && node.isBlock && system == nullptr) {
      system = &node;
    } else if (node.isBlock && node.name != "material") {
      skipBlock(node);
    }
  }
  if (system == nullptr) {
    debugLogWhole("PUParticleSystem3D: \"%s\" holds no system", filePath.c_str());
    return false;
  }
  readSystem(*system, materials);
  setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
  // Updates arrive from now on, but update() returns at once until the state is RUNNING.
  scheduleUpdate();
  return true;
}

// Logs the block's header line, name and values joined by blanks, cut to 80 characters; the lines
// inside it are not listed.
void PUParticleSystem3D::skipBlock(const PUScriptNode& node) const {
  std::string what = node.name;
  for (const std::string& value : node.values) what += " " + value;
  debugLogWhole("PUParticleSystem3D: \"%s\" line %d: skipped the block \"%.80s\"", path_.c_str(), node.line,
                what.c_str());
}

void PUParticleSystem3D::readSystem(const PUScriptNode& system, const std::vector<PUMaterial>& materials) {
  name_ = system.value(0, "");
  for (const PUScriptNode& node : system.children) {
    if (node.name == "technique" && node.isBlock) {
      readTechnique(node, materials);
    } else if (node.isBlock) {
      skipBlock(node);
    }
  }
}

// Builds one technique from its block. Lines may come in any order, because the material is looked
// up after the loop; when a property is repeated, the last one counts, whereas emitters and
// affectors add up.
void PUParticleSystem3D::readTechnique(const PUScriptNode& node, const std::vector<PUMaterial>& materials) {
  auto technique = std::make_unique<Technique>();
  technique->name = node.value(0, "");
  std::string materialName;
  for (const PUScriptNode& child : node.children) {
    const std::string& name = child.name;
    if (name == "visual_particle_quota") {
      // Clamped before the cast, since converting a negative float to an unsigned type is
      // undefined: -5 becomes 0, and 2000000 becomes 1000000.
      technique->quota = static_cast<std::size_t>(std::clamp(puFloat(child, 0, 500.0f), 0.0f, 1.0e6f));
    } else if (name == "material") {
      materialName = child.value(0, "");
    } else if (name == "default_particle_width") {
      technique->defaultWidth = puFloat(child, 0, technique->defaultWidth);
    } else if (name == "default_particle_height") {
      technique->defaultHeight = puFloat(child, 0, technique->defaultHeight);
    } else if (name == "enabled") {
      technique->enabled = puBool(child, true);
    } else if (name == "renderer" && child.isBlock && child.value(0, "") == "Billboard") {
      // Quads facing the camera: the only kind drawn, and how every technique draws.
    } else if (name == "emitter" && child.isBlock) {
      std::unique_ptr<PUEmitter> emitter = PUEmitter::create(child.value(0, ""));
      // An unknown kind costs the technique this one emitter; the remaining lines are still read.
      if (!emitter) {
        skipBlock(child);
        continue;
      }
      for (const PUScriptNode& property : child.children) {
        // A refused property is logged when it is a block and dropped silently when it is a plain
        // line.
        if (!emitter->setAttribute(property) && property.isBlock) skipBlock(property);
      }
      technique->emitters.push_back(std::move(emitter));
    } else if (name == "affector" && child.isBlock) {
      std::unique_ptr<PUAffector> affector = PUAffector::create(child.value(0, ""));
      if (!affector) {
        skipBlock(child);
        continue;
      }
      for (const PUScriptNode& property : child.children) {
        if (!affector->setAttribute(property) && property.isBlock) skipBlock(property);
      }
      // Script order is kept, and update() applies the affectors in that order.
      technique->affectors.push_back(std::move(affector));
    } else if (child.isBlock) {
      skipBlock(child);
    }
  }
  if (!materialName.empty()) {
    auto found = std::find_if(materials.begin(), materials.end(),
                              [&](const PUMaterial& material) { return material.name == materialName; });
    // The technique survives a missing material: it keeps premultiplied alpha blending and no
    // texture.
    if (found == materials.end()) {
      if (!materialFileUnread_)
        debugLogWhole("PUParticleSystem3D: \"%s\": no material \"%.80s\"", path_.c_str(), materialName.c_str());
    } else {
      technique->blend = found->blend;
      if (!found->texture.empty()) {
        technique->texture.reset(services().textureCache->addImage(found->texture));
      }
    }
  }
  // A script's quota is not trusted with memory up front: the lists grow as particles come.
  constexpr std::size_t kReserved = 1024;
  technique->particles.reserve(std::min(technique->quota, kReserved));
  techniques_.push_back(std::move(technique));
}

std::size_t PUParticleSystem3D::getTechniqueCount() const { return techniques_.size(); }

std::size_t PUParticleSystem3D::getAliveParticleCount() const {
  std::size_t count = 0;
  for (const auto& technique : techniques_) count += technique->particles.size();
  return count;
}

// Also restarts a paused system: the clock returns to 0 and the emitters are reset, unlike
// resumeParticleSystem(), which carries on from the time reached.
void PUParticleSystem3D::startParticleSystem() {
  if (state_ == State::RUNNING) return;
  state_ = State::RUNNING;
  time_ = 0.0f;
  for (const auto& technique : techniques_) {
    for (const auto& emitter : technique->emitters) emitter->reset();
  }
}

// A stopped system ignores resumeParticleSystem(), which acts on PAUSED alone; it takes
// startParticleSystem() to run again.
void PUParticleSystem3D::stopParticleSystem() {
  state_ = State::STOPPED;
  for (const auto& technique : techniques_) technique->particles.clear();
}

void PUParticleSystem3D::pauseParticleSystem() {
  if (state_ == State::RUNNING) state_ = State::PAUSED;
}

void PUParticleSystem3D::resumeParticleSystem() {
  if (state_ == State::PAUSED) state_ = State::RUNNING;
}

void PUParticleSystem3D::update(float dt) {
  if (state_ != State::RUNNING) return;
  time_ += dt;
  Mat4 world = getNodeToWorldTransform();
  // One factor stands for the whole scale, taken from the x axis: a node scaled (3, 1, 1) gives 3.
  float scale = world.transformVector(Vec3::UNIT_X).length();
  // Counted once and then kept in step by hand at each death and birth, so the limit over all
  // techniques needs no recount per particle.
  std::size_t alive = getAliveParticleCount();
  for (const auto& technique : techniques_) {
    if (!technique->enabled) continue;
    std::vector<PUParticle3D>& particles = technique->particles;
    for (std::size_t i = 0; i < particles.size();) {
      PUParticle3D& particle = particles[i];
      particle.timeToLive -= dt;
      if (particle.timeToLive <= 0.0f) {
        // Order does not matter for transparent quads sorted as one draw.
        particle = particles.back();
        // The last particle now fills the gap, so i stays put and that particle gets its own turn:
        // with A, B, C and A dead, C moves to slot 0 and is aged next.
        particles.pop_back();
        --alive;
        continue;
      }
      // Affectors run before the move, so a velocity they change already counts in this frame's
      // step.
      for (const auto& affector : technique->affectors) affector->affect(particle, dt, scale, time_, random_);
      particle.position += particle.velocity * dt;
      ++i;
    }
    // Emission follows ageing and moving, so a new particle is first moved in the next update, and
    // places freed by this frame's deaths can be refilled.
    PUEmitContext context{world, scale, time_, technique->defaultWidth, technique->defaultHeight, random_};
    for (const auto& emitter : technique->emitters) {
      int count = emitter->emissionCount(dt, time_, random_);
      // Births beyond a limit are dropped: with a quota of 500, 498 alive and a count of 5, two
      // are added. Earlier techniques and emitters get the first claim on the room left.
      for (int n = 0; n < count && particles.size() < technique->quota && alive < kMostParticlesASystem; ++n) {
        particles.push_back(emitter->emit(context));
        ++alive;
      }
    }
  }
}

void PUParticleSystem3D::draw(Renderer* renderer, const Mat4& transform, std::uint32_t /*flags*/) {
  const Camera* camera = Camera::getVisitingCamera();
  Vec3 right = Vec3::UNIT_X;
  Vec3 up = Vec3::UNIT_Y;
  if (camera != nullptr) {
    Mat4 cameraWorld = camera->getNodeToWorldTransform();
    // Normalized so that a scaled camera node does not change the size of the particles.
    right = cameraWorld.transformVector(Vec3::UNIT_X).getNormalized();
    up = cameraWorld.transformVector(Vec3::UNIT_Y).getNormalized();
  }
  // One depth, measured at the node's own place, serves all techniques, so the system sorts
  // against other transparent draws as a single object.
  float depth = camera != nullptr ? camera->getDepthInView(transform) : 0.0f;
  float opacity = getDisplayedOpacity() / 255.0f;
  for (const auto& technique : techniques_) {
    if (technique->particles.empty()) continue;
    std::vector<V3F_C4B_T2F_Quad>& quads = technique->quads;
    // The quads are made on the first visit of a render and stay as queued until the queue
    // has run.
    if (technique->drawnInRender != renderer->getRenderCount()) {
      technique->drawnInRender = renderer->getRenderCount();
      // The commands of the previous render have run by now and can be taken again from the first.
      technique->commandsUsed = 0;
      quads.clear();
      for (const PUParticle3D& particle : technique->particles) {
        // Half the size goes to either side of the position: a width of 2 reaches 1 left and 1
        // right.
        Vec3 x = right * (particle.width * 0.5f);
        Vec3 y = up * (particle.height * 0.5f);
        // Node opacity fades the particle's own alpha: 0.5 at half opacity gives 0.25, and a full
        // red is then stored as 0.25 too.
        float alpha = std::clamp(particle.color.a * opacity, 0.0f, 1.0f);
        // Premultiplied: the textures are, and so is the blending of the materials.
        Color4B colour(Color4F(std::clamp(particle.color.r, 0.0f, 1.0f) * alpha,
                               std::clamp(particle.color.g, 0.0f, 1.0f) * alpha,
                               std::clamp(particle.color.b, 0.0f, 1.0f) * alpha, alpha));
        V3F_C4B_T2F_Quad& quad = quads.emplace_back();
        quad.tl = {particle.position - x + y, colour, {0.0f, 0.0f}};
        quad.bl = {particle.position - x - y, colour, {0.0f, 1.0f}};
        quad.tr = {particle.position + x + y, colour, {1.0f, 0.0f}};
        quad.br = {particle.position + x - y, colour, {1.0f, 1.0f}};
      }
    }
    Texture2D* texture = technique->texture ? technique->texture.get() : services().textureCache->getWhiteTexture();
    QuadCommand& command = technique->nextCommand();
    // The command is given the address of the quads, so the vector must not change while commands
    // are queued. The identity matrix fits because the corners are already in world space.
    command.init(globalZOrder_, texture, programState_.get(), technique->blend, quads.data(), quads.size(),
                 Mat4::IDENTITY);
    command.set3D(true);
    command.setTransparent(true);
    command.setDepth(depth);
    renderer->addCommand(&command);
  }
}

}  // namespace engine

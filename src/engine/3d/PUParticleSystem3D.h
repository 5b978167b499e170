// A 3D particle effect read from a particle script (.pu) and its material script.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/3d/PUParticle.h"
#include "engine/math/BlendFunc.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Types.h"

namespace engine {

class PUAffector;
class PUEmitter;
struct PUMaterial;
class Texture2D;

// The script holds "system <name> { technique { ... } ... }". Each technique has a
// particle quota (visual_particle_quota; the system's techniques together keep at most
// 100,000 particles alive whatever their quotas), a material (material <name>: its texture and
// blending, from the material script or from material blocks of the .pu itself), a default
// particle size (default_particle_width, default_particle_height), a renderer (Billboard:
// quads facing the camera), emitters (Point, Box, SphereSurface) and affectors
// (LinearForce, Colour, Scale); see PUEmitter and PUAffector for their properties.
// Blocks of other kinds (other emitters, affectors, observers, handlers...) are skipped with
// one log line each; unknown properties are ignored.
//
// Particles live in world space: they are born where the system (and its scale) puts them
// and stay where they go when the system moves. They draw as transparent 3D quads.
class PUParticleSystem3D : public Node {
 public:
  enum class State { RUNNING, PAUSED, STOPPED };

  // Null, with a log line, when the script cannot be read or parsed or holds no system.
  // A material script that cannot be read leaves the particles untextured. Autoreleased.
  static PUParticleSystem3D* create(const std::string& filePath, const std::string& materialPath);
  static PUParticleSystem3D* create(const std::string& filePath);

  // Emitting starts over; the particles alive stay.
  void startParticleSystem();
  // No more particles are born and the living ones are removed.
  void stopParticleSystem();
  // Holds the particles where they are until resumed.
  void pauseParticleSystem();
  void resumeParticleSystem();
  State getState() const { return state_; }

  const std::string& getSystemName() const { return name_; }
  std::size_t getTechniqueCount() const;
  std::size_t getAliveParticleCount() const;

  void update(float dt) override;
  void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;

 protected:
  PUParticleSystem3D();
  ~PUParticleSystem3D() override;

 private:
  struct Technique;

  bool initWithFilePath(const std::string& filePath, const std::string& materialPath);
  void readSystem(const PUScriptNode& system, const std::vector<PUMaterial>& materials);
  void readTechnique(const PUScriptNode& node, const std::vector<PUMaterial>& materials);
  void skipBlock(const PUScriptNode& node) const;

  std::string path_;
  std::string name_;
  bool materialFileUnread_ = false;  // the material file given could not be read
  std::vector<std::unique_ptr<Technique>> techniques_;
  State state_ = State::STOPPED;
  float time_ = 0.0f;
  PURandom random_;
};

}  // namespace engine

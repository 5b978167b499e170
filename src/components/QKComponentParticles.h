// One 3D particle effect under its entity, read from the effect file of its model with the
// material file "pu_example.material". It runs from the moment the component is attached,
// whatever "Enabled" says; its "Enabled" input stops and starts it. An effect file that cannot
// be read leaves the component without a system: then it does nothing.
#pragma once

#include "components/QKComponent.h"
#include "engine/3d/PUParticleSystem3D.h"
#include "engine/base/RefPtr.h"

class QKComponentParticles : public QKComponent {
 public:
  // The material script every effect is read with.
  static constexpr char kMaterialFile[] = "pu_example.material";

  // Makes and starts the system, placed at "Position" × 50 and scaled by "Scale" × 50, as a
  // child of the entity.
  void attach(QKCompound* container) override;
  void onBool(QKBaseAttribute* input, bool value) override;

  // Null when the effect could not be made.
  engine::PUParticleSystem3D* particleSystem() const { return system_.get(); }

 private:
  engine::RefPtr<engine::PUParticleSystem3D> system_;
};

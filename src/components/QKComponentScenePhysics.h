// The scene physics the 3D scenes get once the components are installed: the contacts of each
// step go to the collision and physics components that own the sensors and bodies.
#pragma once

#include "world3d/QKScenePhysics.h"

class QKComponentScenePhysics : public QKScenePhysics {
 public:
  using QKScenePhysics::QKScenePhysics;

 protected:
  void sensorContact(const QKCollisionOwner& sensor, const QKCollisionOwner& other) override;
  void bodyContact(const QKCollisionOwner& body, const QKCollisionOwner& other, const btManifoldPoint* points,
                   int count) override;
};

// Installs the maker of the scenes' physics. installComponents calls it.
void installComponentScenePhysics();

// The "ComponentPhysics3D" class: the script face of an entity's rigid body (its type, switches,
// collision group, velocities, factors, material, gravity, shape settings, mass and the contact
// data of the bodies touching it). Each object is the component's own wrapper. Everything is in
// physics units, the scripts' own: nothing is scaled.
#pragma once

// Installs the class's record; before the host starts.
void installComponentPhysics3DClass();

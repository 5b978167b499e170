// The "Physics World" class: the script face of a 3D scene's dynamics world, with its sphere and
// ray queries (filtered by collision bits, by asset or by entity) and its three step factors.
// Positions, radii and hit points are physics units, the scripts' own: nothing is scaled.
#pragma once

// Installs the class's record; before the host starts.
void installPhysicsWorldClass();

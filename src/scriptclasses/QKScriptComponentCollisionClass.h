// The "ComponentCollision" class: the script face of an entity's trigger sensor (its switch, the
// entity that entered it last, its shape settings, mesh and affected asset). Each object is the
// component's own wrapper; once the component is gone only isRemoved still answers.
#pragma once

// Installs the class's record; before the host starts.
void installComponentCollisionClass();

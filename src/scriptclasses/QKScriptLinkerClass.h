// The "Linker" class: the script face of a linker entity, the joint between two entities' rigid
// bodies (its type, pivot, hinge axis, the two entities and the hinge motor), and the lookup of
// the linkers that hold an entity. Type, pivot and axis are only stored: init builds the joint
// from them. Pivot and axis are physics units, unscaled.
#pragma once

// Installs the class's record; before the host starts.
void installLinkerClass();

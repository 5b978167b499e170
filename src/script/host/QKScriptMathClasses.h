// The script classes "Mat4" and "Quaternion". A matrix travels to and from scripts as a plain
// array of 16 numbers (column-major, as the engine's Mat4); a Mat4 object made with `new` owns a
// matrix of its own that its three instance operations change. Quaternion objects are made only
// by natives and own a copy of their quaternion; their x, y, z, w are read-only accessors.
// Nothing here converts units: positions and angles pass as the script gives them.
#pragma once

// Installs the two class definitions (the host does it before it registers the classes).
void installMathScriptClasses();

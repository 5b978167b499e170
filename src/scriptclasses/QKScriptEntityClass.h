// The "Entity" class: the script's handle on an asset entity of a 3D scene (its components,
// transform, place in the node tree, links and removal). Positions and boxes reach scripts in
// script units (scene units / 50); rotations are degrees, scales are unscaled.
#pragma once

#include <jsapi.h>

class QKEntityCc;
namespace engine {
class Node;
}  // namespace engine

// The script object of an entity: the wrapper of an asset entity ("Entity") or of a light
// ("Sun", "Spot Light", "Point Light"), made on first use; any other entity's own wrapper (or
// null when it has none).
JSObject* jsEntityObject(QKEntityCc* entity);
// Moves `child` under `parent` where it stays in the world: its new local transform is the
// parent's inverse world transform times its own world transform.
void moveKeepingWorldTransform(engine::Node* child, engine::Node* parent);
// An angle beyond a full turn either way brought back by one turn, keeping its sign: 370
// gives -350, -370 gives 350, 720 gives -360; angles within [-360, 360] stay.
float jsWrappedAngle(double degrees);
// Installs the class's record; before the host starts.
void installEntityClass();

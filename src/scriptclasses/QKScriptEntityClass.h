// The "Entity" class: the script's handle on an asset entity of a 3D scene (its components,
// transform, place in the node tree, links and removal). Positions and boxes reach scripts in
// script units (scene units / 50); rotations are degrees, scales are unscaled.
#pragma once

#include <jsapi.h>

class QKEntityCc;
namespace engine {
class Node;
}  // namespace engine

// The script object of an entity: an asset entity's "Entity" wrapper, made on first use; any
// other entity's own wrapper (or null when it has none).
JSObject* jsEntityObject(QKEntityCc* entity);
// Moves `child` under `parent` where it stays in the world: its new local transform is the
// parent's inverse world transform times its own world transform.
void moveKeepingWorldTransform(engine::Node* child, engine::Node* parent);
// Installs the class's record; before the host starts.
void installEntityClass();

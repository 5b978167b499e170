// The linkers of a scene that join an entity.
#pragma once

#include <vector>

class QKEntityCc;
class QKEntityLinkerCc;

// The linkers of the entity's scene whose joint holds it, in the scene's order; none without a
// scene.
std::vector<QKEntityLinkerCc*> linkersOfEntity(QKEntityCc* entity);

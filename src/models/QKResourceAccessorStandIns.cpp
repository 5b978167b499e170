// Placeholders for accessors of the resource and asset models that the object models call.
// The resource and asset models' own work defines them (sprite sizes, collision shapes); this
// file goes when it lands.
#include "models/QKModelAssets.h"
#include "models/QKModelShapes.h"
#include "models/QKModelSpriteContainers.h"

engine::Size QKBaseModelSpriteContainer::sourceSizeAt(float /*time*/) const { return engine::Size(0.0f, 0.0f); }

std::shared_ptr<QKModelPolygon> QKModelAsset::collisionShape() const { return {}; }

bool QKModelAsset::hasUsableCollisionShape(float /*scaleX*/, float /*scaleY*/) const { return false; }

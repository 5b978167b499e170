/*
 * Applies changes to a Box2D world at once when it is free and queues them while it steps. The
 * changing calls check their arguments, then hand a closure to apply(), which runs it or stores it
 * in one list, tagged with its world; runPending() later drains that world's entries in order.
 * Position limits are tested before queuing, so a refused place never enters the list. Changes
 * that make Box2D recompute a body's mass end with keepWeight(). The velocity setters bypass the
 * queue.
 */
#include "world2d/QKPWorldChanges.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/QKFarValues.h"
#include "world2d/QKPObject.h"
#include "world2d/QKPObjectAsset.h"

namespace {

struct PendingChange {
  b2World* world;
  std::function<void()> change;
};

// One list serves every world, so its users filter by the world tag; insertion order is the order
// in which a world's changes run.
std::vector<PendingChange>& pendingChanges() {
  static std::vector<PendingChange> changes;
  return changes;
}

// A copy of a shape that outlives the definition it came with.
std::shared_ptr<b2Shape> copyShape(const b2Shape* shape) {
  switch (shape->GetType()) {
    case b2Shape::e_circle:
      return std::make_shared<b2CircleShape>(*static_cast<const b2CircleShape*>(shape));
    case b2Shape::e_edge:
      return std::make_shared<b2EdgeShape>(*static_cast<const b2EdgeShape*>(shape));
    case b2Shape::e_chain:
      return std::make_shared<b2ChainShape>(*static_cast<const b2ChainShape*>(shape));
    default:
      // Box2D has four shape types, so what the cases above leave is a polygon.
      return std::make_shared<b2PolygonShape>(*static_cast<const b2PolygonShape*>(shape));
  }
}

// Design points per Box2D unit.
constexpr float kPointsPerUnit = 1.0f / QKPObjectAsset::kWorldScale;

// Names the model of the body's object as refused for its `what` beyond the world.
void refuseFar(const b2Body* body, const char* what) {
  // The cast gives null both for a missing node, as after destroyBody() has cleared the user data,
  // and for one that is not a QKPObject, such as the camera; neither is reported.
  auto* object = dynamic_cast<QKPObject*>(QKPWorldChanges::nodeOf(body));
  if (object != nullptr && object->model()) refuseFarModel(*object->model(), what);
}

// Whether a body may be placed there.
bool holdsPlace(const b2Vec2& position, float angle) {
  return QKWorldBounds::holds(position.x * kPointsPerUnit, position.y * kPointsPerUnit, angle);
}

std::unordered_set<const b2World*>& liveWorlds() {
  static std::unordered_set<const b2World*> worlds;
  return worlds;
}

}  // namespace

namespace QKPWorldChanges {

void registerWorld(b2World* world) { liveWorlds().insert(world); }
void unregisterWorld(b2World* world) {
  // Kept changes hold raw pointers into the world, so they are dropped with its registration. From
  // then on destroyBody() ignores the world's bodies.
  forget(world);
  liveWorlds().erase(world);
}
bool isLive(const b2World* world) { return world != nullptr && liveWorlds().count(world) != 0; }

void apply(b2World* world, std::function<void()> change) {
  if (world == nullptr) return;
  if (world->IsLocked()) {
    pendingChanges().push_back({world, std::move(change)});
    return;
  }
  change();
}

void runPending(b2World* world) {
  std::vector<PendingChange>& changes = pendingChanges();
  // A change may keep another; those run in the same call once the world is free.
  while (!world->IsLocked()) {
    auto first =
        std::find_if(changes.begin(), changes.end(), [world](const PendingChange& c) { return c.world == world; });
    if (first == changes.end()) return;
    // Moved out and erased before the call, because the change may call apply() or forget() and so
    // reallocate or shrink the list, which would invalidate the iterator and the function being
    // run.
    std::function<void()> change = std::move(first->change);
    changes.erase(first);
    change();
  }
}

void forget(b2World* world) {
  std::vector<PendingChange>& changes = pendingChanges();
  changes.erase(
      std::remove_if(changes.begin(), changes.end(), [world](const PendingChange& c) { return c.world == world; }),
      changes.end());
}

int pendingCount(const b2World* world) {
  return static_cast<int>(std::count_if(pendingChanges().begin(), pendingChanges().end(),
                                        [world](const PendingChange& c) { return c.world == world; }));
}

void keepWeight(b2Body* body) {
  // Static and kinematic bodies have zero mass by Box2D's design and are left alone; a dynamic
  // body that already has a mass, say 3, keeps it.
  if (body == nullptr || body->GetType() != b2_dynamicBody || body->GetMass() > 0.0f) return;
  b2MassData weight;
  weight.mass = 1.0f;
  weight.center.SetZero();
  weight.I = 0.0f;
  body->SetMassData(&weight);
}

b2Body* createBody(b2World* world, const b2BodyDef& definition) {
  if (world == nullptr || world->IsLocked()) return nullptr;
  // A place beyond the bounds also gives null, so null does not always mean that the world was
  // locked.
  if (!holdsPlace(definition.position, definition.angle)) return nullptr;
  b2Body* body = world->CreateBody(&definition);
  keepWeight(body);
  return body;
}

// Runs `change` with the definition now when the body's world is free, else later with a copy
// of it and of its shape.
template <class Change>
void withFixtureDef(b2Body* body, const b2FixtureDef& definition, Change change) {
  if (!body->GetWorld()->IsLocked()) {
    change(definition);
    return;
  }
  // The caller's definition and shape may be gone when the change runs, so the closure shares
  // ownership of the copy and points the kept definition at it just before use.
  std::shared_ptr<b2Shape> shape = copyShape(definition.shape);
  b2FixtureDef kept = definition;
  apply(body->GetWorld(), [change, kept, shape]() mutable {
    kept.shape = shape.get();
    change(kept);
  });
}

void addFixture(b2Body* body, const b2FixtureDef& definition) {
  if (body == nullptr || definition.shape == nullptr) return;
  withFixtureDef(body, definition, [body](const b2FixtureDef& made) {
    // A fixture with density makes Box2D recompute the mass, so a body on the substitute weight of
    // 1 takes its real mass here.
    body->CreateFixture(&made);
    keepWeight(body);
  });
}

void destroyBody(b2World* world, b2Body* body) {
  if (body == nullptr || !isLive(world)) return;
  // Contacts of the rest of a step must not reach the object that is going.
  body->GetUserData().pointer = 0;
  for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
    fixture->GetUserData().pointer = 0;
  }
  // Until this runs the body is still in the world, but nodeOf() already gives null for it and its
  // fixtures.
  apply(world, [world, body] { world->DestroyBody(body); });
}

void setTransform(b2Body* body, const b2Vec2& position, float angle) {
  if (body == nullptr) return;
  if (!holdsPlace(position, angle)) {
    refuseFar(body, "position");
    return;
  }
  apply(body->GetWorld(), [body, position, angle] { body->SetTransform(position, angle); });
}

void setType(b2Body* body, b2BodyType type) {
  if (body == nullptr) return;
  apply(body->GetWorld(), [body, type] {
    // SetType recomputes the mass from the fixtures and so discards a weight given by SetMassData;
    // SetFixedRotation and DestroyFixture do the same, hence the keepWeight() after each.
    body->SetType(type);
    keepWeight(body);
  });
}

void setEnabled(b2Body* body, bool enabled) {
  if (body == nullptr) return;
  apply(body->GetWorld(), [body, enabled] { body->SetEnabled(enabled); });
}

void setFixedRotation(b2Body* body, bool fixed) {
  if (body == nullptr) return;
  apply(body->GetWorld(), [body, fixed] {
    body->SetFixedRotation(fixed);
    keepWeight(body);
  });
}

void replaceFirstFixture(b2Body* body, const b2FixtureDef& definition) {
  if (body == nullptr || definition.shape == nullptr) return;
  withFixtureDef(body, definition, [body](const b2FixtureDef& made) {
    // Box2D puts a new fixture at the head of the list, so the first is the one made last, and the
    // replacement takes that place for the next call. Both steps share one closure, so the world
    // never steps between them.
    if (b2Fixture* first = body->GetFixtureList()) body->DestroyFixture(first);
    body->CreateFixture(&made);
    keepWeight(body);
  });
}

void destroyFirstFixture(b2Body* body) {
  if (body == nullptr) return;
  apply(body->GetWorld(), [body] {
    if (b2Fixture* first = body->GetFixtureList()) body->DestroyFixture(first);
    keepWeight(body);
  });
}

void setVelocity(b2Body* body, const b2Vec2& velocity) {
  if (body == nullptr) return;
  if (!QKWorldBounds::holds(velocity.x * kPointsPerUnit, velocity.y * kPointsPerUnit)) {
    refuseFar(body, "velocity");
    return;
  }
  body->SetLinearVelocity(velocity);
}

void setAngularVelocity(b2Body* body, float velocity) {
  if (body == nullptr) return;
  // Already in radians a second, so it is not scaled to design points.
  if (!QKWorldBounds::holds(velocity)) {
    refuseFar(body, "velocity");
    return;
  }
  body->SetAngularVelocity(velocity);
}

void rayCast(const b2World* world, b2RayCastCallback* callback, const b2Vec2& from, const b2Vec2& to) {
  if (world == nullptr) return;
  const float length = (to - from).LengthSquared();
  // The negated comparison also catches a length that is not a number. The square can overflow:
  // ends 1e20 apart give 1e40, beyond a float's 3.4e38, so the length is infinite and the ray
  // finds nothing.
  if (!(length > 0.0f) || !std::isfinite(length)) return;
  world->RayCast(callback, from, to);
}

}  // namespace QKPWorldChanges

// Changes to a Box2D world that the library refuses while it steps (inside a step or a contact
// callback, the world is locked and its assertions abort). Every body, fixture and joint change
// of the 2D world goes through these: they act at once when the world is free, and otherwise
// wait until the game field runs the world's pending changes after the step.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <functional>

namespace engine {
class Node;
}  // namespace engine

namespace QKPWorldChanges {

// Bodies and fixtures carry their node (an object of the world, or the camera) as user data,
// always stored and read as an engine::Node pointer; callers check the class they need.
inline std::uintptr_t userData(engine::Node* node) { return reinterpret_cast<std::uintptr_t>(node); }
inline engine::Node* nodeOf(const b2Body* body) {
  return body != nullptr ? reinterpret_cast<engine::Node*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}
inline engine::Node* nodeOf(const b2Fixture* fixture) {
  return fixture != nullptr ? reinterpret_cast<engine::Node*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer)
                            : nullptr;
}

// The game field registers its world while it lives; bodies of a world that is gone are left
// alone by the objects that outlive it.
void registerWorld(b2World* world);
void unregisterWorld(b2World* world);
bool isLive(const b2World* world);

// Runs the change now when the world is free, else keeps it for runPending.
void apply(b2World* world, std::function<void()> change);
// Runs, in order, the changes kept for the world (and those they keep in turn).
void runPending(b2World* world);
// Drops the changes kept for the world (it is about to go).
void forget(b2World* world);
// The number of changes kept for the world.
int pendingCount(const b2World* world);

// The world's objects are built for Box2D 2.3's rule that every dynamic body has a mass: one
// whose fixtures give it none (no fixture, or fixtures without density) weighs 1, its centre at
// its origin, with no rotational inertia. Box2D 2.4 leaves such a body at mass 0, and its step
// scales gravity and every push of a contact by the mass, so the body would float at rest or
// keep its velocity through the ground. Every change below that can leave a body without mass
// (its creation, its type, its fixtures, its fixed rotation) gives it this weight at once; with
// a weight of 1 the 2.4 step moves the body as the 2.3 one did. Call it after any other change
// of a body's fixtures or type; it must not run while the world steps.
void keepWeight(b2Body* body);

// The body, made now or null while the world is locked (creation is not deferred: the caller
// builds again later).
b2Body* createBody(b2World* world, const b2BodyDef& definition);
// Creates a fixture on the body from the definition (copied, with its shape, when the change
// must wait).
void addFixture(b2Body* body, const b2FixtureDef& definition);
// Nothing when the world is not live (gone, or never registered).
void destroyBody(b2World* world, b2Body* body);
void setTransform(b2Body* body, const b2Vec2& position, float angle);
void setType(b2Body* body, b2BodyType type);
void setEnabled(b2Body* body, bool enabled);
void setFixedRotation(b2Body* body, bool fixed);
// Destroys the body's first fixture and creates one from the definition (which is copied, with
// its shape, when the change must wait).
void replaceFirstFixture(b2Body* body, const b2FixtureDef& definition);
// Destroys the body's first fixture, when it has one.
void destroyFirstFixture(b2Body* body);

// The body's velocities, unless one lies beyond what the world holds (base/QKWorldBounds.h, in
// design points a second, or radians a second): then the body keeps its own, and one line names
// the model of its object. Not deferred: Box2D takes velocities while it steps.
void setVelocity(b2Body* body, const b2Vec2& velocity);
void setAngularVelocity(b2Body* body, float velocity);

// Box2D's ray cast from `from` to `to`, except that a ray it would refuse with an assertion (one of
// no length, or with an end that is not a number, as far out its two ends become one) finds
// nothing.
void rayCast(const b2World* world, b2RayCastCallback* callback, const b2Vec2& from, const b2Vec2& to);

}  // namespace QKPWorldChanges

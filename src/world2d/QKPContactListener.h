// The contact listener of a game field's Box2D world: it hands Box2D's contact callbacks to the
// two world objects that touch, which record what to do and act in their next update.
#pragma once

#include <box2d/box2d.h>

class QKPContactListener : public b2ContactListener {
 public:
  // Both objects' begin-contact operation, A first.
  void BeginContact(b2Contact* contact) override;
  // Both objects' contact hook, so that objects forget what stopped touching them.
  void EndContact(b2Contact* contact) override;
  // The camera filter of fixtures with mask 2, then both objects' pre-solve.
  void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
};

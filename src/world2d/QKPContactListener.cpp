#include "world2d/QKPContactListener.h"

#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPWorldChanges.h"

namespace {

QKPObjectAsset* assetOf(const b2Fixture* fixture) {
  return dynamic_cast<QKPObjectAsset*>(QKPWorldChanges::nodeOf(fixture));
}

// Whether the contact between a fixture that collides only with category 2 and one of that
// category stays on: only while the second lies within the camera that the first's body
// carries. A body that carries no camera keeps no such contact.
bool cameraKeeps(const b2Fixture* cameraSide, const b2Fixture* other) {
  auto* camera = dynamic_cast<QKPGameFieldCamera*>(QKPWorldChanges::nodeOf(cameraSide->GetBody()));
  return camera != nullptr && camera->containsFixture(other);
}

}  // namespace

void QKPContactListener::BeginContact(b2Contact* contact) {
  QKPObjectAsset* a = assetOf(contact->GetFixtureA());
  QKPObjectAsset* b = assetOf(contact->GetFixtureB());
  if (a == nullptr || b == nullptr) return;
  a->onBeginContact(b, contact, 1);
  b->onBeginContact(a, contact, 1);
}

void QKPContactListener::EndContact(b2Contact* contact) {
  QKPObjectAsset* a = assetOf(contact->GetFixtureA());
  QKPObjectAsset* b = assetOf(contact->GetFixtureB());
  if (a == nullptr || b == nullptr) return;
  a->onContactHook(b, contact);
  b->onContactHook(a, contact);
}

void QKPContactListener::PreSolve(b2Contact* contact, const b2Manifold* oldManifold) {
  const b2Fixture* fixtureA = contact->GetFixtureA();
  const b2Fixture* fixtureB = contact->GetFixtureB();
  if (fixtureA->GetFilterData().maskBits == 2 && fixtureB->GetFilterData().categoryBits == 2) {
    if (!cameraKeeps(fixtureA, fixtureB)) {
      contact->SetEnabled(false);
      return;
    }
  } else if (fixtureB->GetFilterData().maskBits == 2 && fixtureA->GetFilterData().categoryBits == 2) {
    if (!cameraKeeps(fixtureB, fixtureA)) {
      contact->SetEnabled(false);
      return;
    }
  }
  QKPObjectAsset* a = assetOf(fixtureA);
  QKPObjectAsset* b = assetOf(fixtureB);
  if (a == nullptr || b == nullptr || !contact->IsEnabled()) return;
  a->onPreSolve(b, contact, oldManifold);
  b->onPreSolve(a, contact, oldManifold);
}

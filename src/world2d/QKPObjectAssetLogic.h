// An invisible trigger of a 2D world: when a unit of the chosen asset touches it, it adds to,
// multiplies or replaces that unit's velocities, position, rotation or scale with the values of
// its model.
#pragma once

#include <memory>
#include <string>

#include "world2d/QKPObjectAsset.h"

class QKModelObjectLogic;

class QKPObjectAssetLogic : public QKPObjectAsset {
 public:
  static QKPObjectAssetLogic* create(const std::shared_ptr<QKModelObjectLogic>& model);

  // The asset object's body, made a gravity-free dynamic sensor (also used by the gatekeeper
  // and the screen jump).
  void createBody(b2World* world, bool allowSkip) override;
  void onBeginContact(QKPObject* other, b2Contact* contact, int realContact) override;

  // Makes a body that the asset object built a gravity-free dynamic sensor.
  static void makeSensorBody(b2Body* body);
  // The value after the operation ("kAdd", "kMultiply", "kReplace") of the modifier m on v;
  // v for any other text.
  static float applyOperation(const std::string& operation, float m, float v);
  // Whether the modifier changes something under the operation: not for an addition of 0 or
  // a multiplication by 1, never for an unknown operation.
  static bool changesValue(const std::string& operation, float m);

 protected:
  explicit QKPObjectAssetLogic(const std::shared_ptr<QKModelObjectLogic>& model);

 private:
  std::shared_ptr<QKModelObjectLogic> logicModel_;
};

// A stand-in for the 2D world's asset objects under the input controller: a node that records
// what the controller and the interface controls ask of it. As a character it also answers the
// character's operations; otherwise it is an actor or a unit listening for an action.
// Header-only: the program links the application shell.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/input/QKPControlledObject.h"
#include "engine/2d/Node.h"
#include "models/QKModelObject.h"

class StandInCharacter final : public engine::Node, public QKPControlledObject, public QKPControlledCharacter {
 public:
  // Autoreleased.
  static StandInCharacter* create(bool character = true) {
    auto* made = new StandInCharacter(character);
    made->init();
    made->autorelease();
    return made;
  }

  // What was asked, in order: "jump", "releaseJump", "+lean+", "-lean+", "+lean-", "-lean-",
  // "action on", "action off", "powerups cleared", "state 4", "physics 10,20", "update".
  std::vector<std::string> calls;
  engine::Vec2 moveDirection;
  int moveDirectionCount = 0;
  std::vector<engine::Vec2> joystickSteps;
  bool inputActive = false;
  float lean = 1.0f;
  engine::Vec2 target;
  bool directMovement = false;
  int currentState = 0;
  b2AABB box{{0.0f, 0.0f}, {0.0f, 0.0f}};
  std::shared_ptr<QKModelObject> model;

  engine::Node* controlledNode() override { return this; }
  std::shared_ptr<QKModelObject> controlledModel() const override { return model; }
  int state() const override { return currentState; }
  void setState(int state) override {
    currentState = state;
    calls.push_back("state " + std::to_string(state));
  }
  void setMoveDirection(const engine::Vec2& direction) override {
    moveDirection = direction;
    ++moveDirectionCount;
  }
  void setInputActive(bool active) override { inputActive = active; }
  b2AABB bodyAABB() const override { return box; }
  QKPControlledCharacter* controlledCharacter() override { return character_ ? this : nullptr; }

  void jump() override { calls.push_back("jump"); }
  void releaseJump() override { calls.push_back("releaseJump"); }
  void startPositiveLean() override { calls.push_back("+lean+"); }
  void stopPositiveLean() override { calls.push_back("-lean+"); }
  void startNegativeLean() override { calls.push_back("+lean-"); }
  void stopNegativeLean() override { calls.push_back("-lean-"); }
  void setActionPressed(bool pressed) override { calls.push_back(pressed ? "action on" : "action off"); }
  float leanFactor() const override { return lean; }
  void setLeanFactor(float factor) override { lean = factor; }
  void joystickMove(const engine::Vec2& delta) override { joystickSteps.push_back(delta); }
  engine::Vec2 moveTarget() const override { return target; }
  void setMoveTarget(const engine::Vec2& moveTarget) override { target = moveTarget; }
  void setPhysicsPosition(const engine::Vec2& position) override {
    setPosition(position);
    calls.push_back("physics " + std::to_string(static_cast<int>(position.x)) + "," +
                    std::to_string(static_cast<int>(position.y)));
  }
  engine::Vec2 characterPosition() const override { return getPosition(); }
  bool isDirectMovement() const override { return directMovement; }
  void clearPowerups() override { calls.push_back("powerups cleared"); }
  void update(float /*dt*/) override { calls.push_back("update"); }

 private:
  explicit StandInCharacter(bool character) : character_(character) {}
  ~StandInCharacter() override = default;

  bool character_;
};

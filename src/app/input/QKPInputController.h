// The hub between the sources of game input and what they steer. Input travels as a small
// number, the action:
//   1 to 4   up, down, right, left: held directions, summed into the characters' move direction
//   5        jump                     6, 7  lean positive, negative     8  character action
//   9, 10    linker rotation negative, positive: the motor speed of the button-driven linkers
//   11, 12   an action button pressed and released, a switch turned on and off
//   13 to 16 swipes left, right, up, down (bindings only, through dispatchAction)
// Sources are the keyboard (menu navigation, buttons with a key), the interface's action
// buttons and controls and the game field; receivers are the controlled objects, the linker
// motors, objects listening for an action and the components that bound a callback to one.
//
// One controller is current at a time. getInstance makes one (with the keyboard listener) when
// there is none; the game field makes its own, which becomes current, and destroys it when it
// goes. Whoever drives the controller later asks getInstance again rather than keeping a
// pointer. Main thread only.
#pragma once

#include <box2d/b2_collision.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Rect.h"
#include "engine/math/Vec2.h"

namespace engine {
class Node;
}  // namespace engine

class b2Body;
class b2RevoluteJoint;
class QKModelComponentHealth;
class QKModelLinker;
class QKPControlledObject;

class QKPInputController : public engine::Ref {
 public:
  // Where the keyboard's navigation actions go: the screens install the running screen's
  // highlight (11 press, 12 to 15 move); without one they go nowhere.
  using Navigator = void (*)(int action);
  static void installNavigator(Navigator navigator);

  // The current controller; makes one, and the keyboard listener (fixed priority 1), when
  // there is none.
  static QKPInputController* getInstance();
  // The current controller or null, making nothing.
  static QKPInputController* currentInstance();
  // Deletes the current controller and removes the keyboard listener.
  static void destroyInstance();
  // A new controller that becomes the current one (the game field's); a keyboard listener made
  // before reaches it. The caller owns the reference.
  QKPInputController();

  // --- Keyboard (engine key codes) ---
  // Releases of 4 and 97 go back, of 19 to 22 move the highlight, of 23, 96, 99 and 100 press
  // it; presses only log. Buttons with a keyboard key are pressed and activated by their key.
  virtual void keyBack();
  virtual void keyDown(int keyCode);
  virtual void keyUp(int keyCode);
  void keyPressed(int action);

  // While disabled, key releases and action presses and releases change nothing.
  void setInputEnabled(bool enabled) { inputEnabled_ = enabled; }
  bool isInputEnabled() const { return inputEnabled_; }

  // --- Actions ---
  // A press or release of an action by a source (a button, or null): the action's own effect,
  // then the bindings (those with filter 0, or a null source, or a source whose model has the
  // filter's runtime id), then the listeners.
  void pressAction(int action, engine::Ref* source);
  void releaseAction(int action, engine::Ref* source);
  // Runs the action's bindings whose filter is 0 or equals the id (all of them for id 0),
  // whether input is enabled or not.
  void dispatchAction(engine::Ref* source, int action, std::uint32_t id);
  // Calls back the target (identifying the binding) with the source on the action.
  using ActionCallback = std::function<void(engine::Ref* source)>;
  void bindAction(int action, const void* target, ActionCallback callback, std::uint32_t filter);
  // Removes the first binding of the target from every action.
  void unbindComponent(const void* target);
  // Objects whose input-active flag follows the action (not retained: they leave before they go).
  void addActionListener(QKPControlledObject* object, int action);
  void removeActionListener(QKPControlledObject* object);
  void clearActionListeners() { listeners_.clear(); }

  // --- Controlled objects (characters and actors) ---
  struct Controlled {
    engine::RefPtr<engine::Node> node;  // retained while controlled
    QKPControlledObject* object;
  };
  // Takes the object under control and gives it the held direction.
  void addCharacter(QKPControlledObject* object);
  void removeCharacter(QKPControlledObject* object);
  const std::vector<Controlled>& characters() const { return characters_; }
  // True while a controlled object is neither dead nor removed, and before any was added.
  bool hasLivingCharacter() const;
  // The move direction of every controlled object that is not dead.
  void moveCharacters(const engine::Vec2& direction);
  // The held directions summed, not normalised.
  engine::Vec2 directionVector() const;
  // A joystick step for every controlled character, dead or not.
  void joystickInput(float x, float y);
  // Moves the characters with the camera: their move target in direct movement, else their body.
  void shiftControlled(float dx, float dy, bool flag);
  // Puts every character at the position (a restart from a checkpoint).
  void placeCharacters(const engine::Vec2& position);
  // Every controlled object dies; characters lose their power-ups first.
  void killCharacters();
  // Forgets the controlled objects, their tracking and the held actions; motors, listeners and
  // bindings stay.
  void reset();

  // --- Linker motors ---
  void addLinkerMotor(b2RevoluteJoint* joint, std::shared_ptr<QKModelLinker> linker);
  void clearLinkerMotors() { motors_.clear(); }
  // Drops the motors whose joint is attached to one of the bodies (bodies the world is about
  // to destroy).
  void removeLinkerMotorsOf(const std::vector<b2Body*>& bodies);
  // Minus "Speed" for every held 9, plus "Speed" for every held 10.
  float linkerSpeed(const QKModelLinker& linker) const;
  std::size_t linkerMotorCount() const { return motors_.size(); }

  // --- For the game field and its camera ---
  const engine::Vec2& trackedPosition() const { return trackedPosition_; }
  // The frame's step of the camera's smoothed centre of the characters.
  void updateCharacterTracking();
  // The union of the controlled objects' physics boxes in design pixels; empty without any.
  engine::Rect charactersBounds() const;
  // The mean start position of the characters placed in the initial level sections.
  static engine::Vec2 startCharactersCenter();
  // The health component of the first controlled character's asset, or empty.
  std::shared_ptr<QKModelComponentHealth> firstCharacterHealth() const;
  int firstCharacterZOrder() const;

 protected:
  ~QKPInputController() override;

 private:
  struct Binding {
    const void* target;
    ActionCallback callback;
    std::uint32_t filter;
  };
  struct TrackEntry {
    float weight;
    int direction;  // +1 while fading in, -1 afterwards
    engine::Vec2 position;
    const QKPControlledObject* object;  // identity only: the object may be gone
  };
  struct LinkerMotor {
    b2RevoluteJoint* joint;  // owned by the Box2D world
    std::shared_ptr<QKModelLinker> linker;
  };

  void runBindings(int action, engine::Ref* source);
  void setListenersActive(int action, bool active);
  void applyHeldActions(int action, bool pressed);
  void updateMotorSpeeds();
  void removeQueued(int action);

  bool inputEnabled_ = true;
  std::vector<Controlled> characters_;
  std::vector<int> actionQueue_;
  std::vector<LinkerMotor> motors_;
  std::map<int, std::vector<QKPControlledObject*>> listeners_;
  std::map<int, std::vector<Binding>> bindings_;
  bool noCharacterYet_ = true;
  engine::Vec2 trackedPosition_;
  std::vector<TrackEntry> trackEntries_;
};

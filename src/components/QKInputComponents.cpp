/*
 * Turns key, touch, control button and mouse events into signals on the outputs of each
 * component's model. The button components first check that an event is theirs, by key code,
 * control name or mouse button number, while key moves, pointer moves and scrolling are passed on
 * without a filter. Little is kept between events: the summed key direction, the UI button's
 * enabled flag and the chosen mouse button. The UI button and the mouse components start listening
 * in setModel(), so they stay silent until it has run.
 */
#include "components/QKInputComponents.h"

#include "app/input/QKKeyCodeTable.h"
#include "app/input/QKPInputController.h"
#include "app/util/QKObjectModelHolder.h"
#include "engine/core/Services.h"
#include "engine/director/Director.h"
#include "engine/events/EventMouse.h"
#include "models/QKModelObjectButtons.h"

namespace {

// The input controller's actions of an interface control button.
constexpr int kInputButtonPressed = 11;
constexpr int kInputButtonReleased = 12;

// The mouse components listen once a window (a director) is there to send events.
template <class Component>
void listenToMouse(Component* component) {
  if (engine::servicesIfAny().hasDirector) component->enableMouse(1);
}

// The keys of the direction pad: which axis they move and which way on a press.
struct InputDirectionKey {
  engine::KeyCode key;
  float x;
  float y;
};

// Opposite keys carry opposite signs and cancel out: with A and D held, x is -1 + 1 = 0.
constexpr InputDirectionKey kInputDirectionKeys[] = {
    {engine::KeyCode::KEY_A, -1, 0}, {engine::KeyCode::KEY_LEFT_ARROW, -1, 0},
    {engine::KeyCode::KEY_D, 1, 0},  {engine::KeyCode::KEY_RIGHT_ARROW, 1, 0},
    {engine::KeyCode::KEY_W, 0, -1}, {engine::KeyCode::KEY_UP_ARROW, 0, -1},
    {engine::KeyCode::KEY_S, 0, 1},  {engine::KeyCode::KEY_DOWN_ARROW, 0, 1},
};

}  // namespace

// --- Keyboard Button ---

bool QKComponentKeyButton::matches(engine::KeyCode keyCode) const {
  // This test also covers keyPressed() and keyReleased(), which use typedModel() unchecked after a
  // match.
  if (typedModel() == nullptr) return false;
  const std::optional<int> key = engineKeyCodeFor(typedModel()->attr<"Button">()->value());
  return key && *key == static_cast<int>(keyCode);
}

void QKComponentKeyButton::keyPressed(engine::KeyCode keyCode, engine::Event* /*event*/) {
  if (matches(keyCode)) sendBool(typedModel()->attr<"Pressed">(), true);
}

void QKComponentKeyButton::keyReleased(engine::KeyCode keyCode, engine::Event* /*event*/) {
  if (!matches(keyCode)) return;
  sendBool(typedModel()->attr<"Pressed">(), false);
  sendBool(typedModel()->attr<"Released">(), true);
}

// --- Keyboard Move ---

void QKComponentKeyMove::step(engine::KeyCode keyCode, float sign) {
  // Adding on a press and subtracting on a release lets two keys share a direction. With A and the
  // left arrow held x is -2, and letting A go leaves -1, so the move continues.
  for (const InputDirectionKey& entry : kInputDirectionKeys) {
    if (entry.key != keyCode) continue;
    direction_.x += sign * entry.x;
    direction_.y += sign * entry.y;
  }
  if (typedModel() == nullptr) return;
  sendFloat(typedModel()->attr<"X">(), direction_.x);
  sendFloat(typedModel()->attr<"Y">(), direction_.y);
}

void QKComponentKeyMove::keyPressed(engine::KeyCode keyCode, engine::Event* /*event*/) { step(keyCode, 1.0f); }

void QKComponentKeyMove::keyReleased(engine::KeyCode keyCode, engine::Event* /*event*/) { step(keyCode, -1.0f); }

// --- UI Button ---

QKComponentUIButton::~QKComponentUIButton() {
  if (!bound_) return;
  // The bound callbacks capture this component, so they must go before it does. The controller may
  // be gone already, hence the null check.
  if (QKPInputController* controller = QKPInputController::currentInstance()) controller->unbindComponent(this);
}

void QKComponentUIButton::setModel(const std::shared_ptr<QKModel>& model) {
  QKTypedComponent::setModel(model);
  QKModelComponentUIButton* typed = typedModel();
  if (typed == nullptr) return;
  const std::string& buttons = typed->attr<"UI Buttons">()->value();
  if (buttons == "kScreen") {
    if (engine::servicesIfAny().hasDirector) enableTouch(1);
  } else if (buttons != "kNone" && !bound_) {
    QKPInputController* controller = QKPInputController::getInstance();
    // The callback receives only the button, so each binding captures its action number. The
    // control's name is not captured but read on each event, so a later setModel() can change the
    // name without binding again.
    for (int action : {kInputButtonPressed, kInputButtonReleased}) {
      controller->bindAction(
          action, this, [this, action](engine::Ref* button) { onControlButton(action, button); }, 0);
    }
    bound_ = true;
  }
  const QKAttributeBool* enabled = typed->attr<"Enabled">();
  // With a connection the stored value is ignored, and the flag stays as it was (false at first)
  // until onBool() brings a signal.
  if (enabled->connections().empty()) buttonEnabled_ = enabled->value();
}

void QKComponentUIButton::onBool(QKBaseAttribute* input, bool value) {
  if (typedModel() != nullptr && input == typedModel()->attr<"Enabled">()) buttonEnabled_ = value;
}

void QKComponentUIButton::sendPress(bool pressed) {
  QKModelComponentUIButton* model = typedModel();
  if (pressed) {
    sendBool(model->attr<"Pressed">(), true);
  } else {
    sendBool(model->attr<"Pressed">(), false);
    sendBool(model->attr<"Released">(), true);
  }
}

bool QKComponentUIButton::onTouchBegan(engine::Touch* /*touch*/, engine::Event* /*event*/) {
  if (!buttonEnabled_ || typedModel() == nullptr) return false;
  sendPress(true);
  return true;
}

// The enabled flag is not asked here: a touch that began while enabled still sends its release if
// the button was disabled meanwhile.
void QKComponentUIButton::onTouchEnded(engine::Touch* /*touch*/, engine::Event* /*event*/) { sendPress(false); }

void QKComponentUIButton::onControlButton(int action, engine::Ref* button) {
  QKModelComponentUIButton* model = typedModel();
  if (!buttonEnabled_ || button == nullptr || model == nullptr) return;
  std::shared_ptr<QKModelObjectButtonControl> control =
      modelCastExact<QKModelObjectButtonControl>(QKObjectModelHolder::modelOf(button));
  if (!control) return;
  // The name follows the first hyphen (the whole text without one) and ends with the line.
  const std::string& buttons = model->attr<"UI Buttons">()->value();
  const std::size_t hyphen = buttons.find('-');
  // "kButton-Jump-2" has its first hyphen at index 7, which gives "Jump-2": later hyphens belong
  // to the name.
  std::string wanted = hyphen == std::string::npos ? buttons : buttons.substr(hyphen + 1);
  wanted = wanted.substr(0, wanted.find('\n'));
  if (wanted != control->name()) return;
  // Any action other than the pressed one counts as a release; setModel() binds just these two.
  sendPress(action == kInputButtonPressed);
}

// --- Mouse ---

void QKComponentMouseButton::setModel(const std::shared_ptr<QKModel>& model) {
  QKTypedComponent::setModel(model);
  // Read once here, so a changed selection in the model takes effect at the next setModel().
  button_ = typedModel() != nullptr ? typedModel()->mouseButton() : 0;
  listenToMouse(this);
}

void QKComponentMouseButton::onMouseDown(engine::EventMouse* event) {
  if (typedModel() == nullptr || static_cast<int>(event->getMouseButton()) != button_) return;
  sendBool(typedModel()->attr<"Pressed">(), true);
}

void QKComponentMouseButton::onMouseUp(engine::EventMouse* event) {
  if (typedModel() == nullptr || static_cast<int>(event->getMouseButton()) != button_) return;
  // The order is the reverse of the key and UI buttons, which drop "Pressed" first.
  sendBool(typedModel()->attr<"Released">(), true);
  sendBool(typedModel()->attr<"Pressed">(), false);
}

void QKComponentMouseMove::setModel(const std::shared_ptr<QKModel>& model) {
  QKTypedComponent::setModel(model);
  listenToMouse(this);
}

void QKComponentMouseMove::onMouseMove(engine::EventMouse* event) {
  if (typedModel() == nullptr) return;
  const float height = engine::Director::getInstance()->getWinSize().height;
  // Flips the vertical axis: in a window 720 high, a cursor y of 700 is sent as 20.
  sendVec2(typedModel()->attr<"Position">(), engine::Vec2(event->getCursorX(), height - event->getCursorY()));
}

void QKComponentMouseScroll::setModel(const std::shared_ptr<QKModel>& model) {
  QKTypedComponent::setModel(model);
  listenToMouse(this);
}

void QKComponentMouseScroll::onMouseScroll(engine::EventMouse* event) {
  if (typedModel() == nullptr) return;
  sendVec2(typedModel()->attr<"Scroll">(), engine::Vec2(event->getScrollX(), event->getScrollY()));
}

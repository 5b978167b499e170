/*
 * Converts 3D vectors to and from dictionary text and adds their keyframes axis by axis. Writing
 * formats the value and the variable part with one helper; reading runs both through vec3FromText,
 * which hands a vector on only when three numbers were found. Keyframes go to one curve per axis
 * for each animation id, made on demand and stored through the axes base class, whose empty-flag
 * and curve helpers complete the dictionary form.
 */
#include "model/QKAttributeVector3D.h"

#include <array>

#include "engine/base/String.h"
#include "engine/base/TextParse.h"
#include "model/QKValueAdaptor.h"

namespace {

std::string vectorText(const engine::Vec3& vector) {
  return formatValueText("{%.4f,%.4f,%.4f}}", static_cast<double>(vector.x), static_cast<double>(vector.y),
                         static_cast<double>(vector.z));
}

// Stores the text's vector through `store` when the text is not empty and holds three numbers.
template <class Store>
void readVectorText(const engine::__Dictionary& dictionary, const char* key, Store&& store) {
  engine::Vec3 vector;
  // A missing key reads as an empty text, which holds no number, so `store` is not called and the
  // attribute keeps its vector.
  if (vec3FromText(dictionary.valueForKey(key)->getString(), vector)) store(vector);
}

}  // namespace

bool vec3FromText(const std::string& text, engine::Vec3& vector) {
  std::array<float, 3> numbers{};
  std::size_t found = 0;
  std::size_t start = 0;
  while (found < numbers.size() && start < text.size()) {
    std::size_t end = text.find_first_of("{,}", start);
    if (end == std::string::npos) end = text.size();
    // Empty parts between neighbouring separators are skipped: "{1,2,3}}" gives nothing at the
    // opening brace, then 1, 2 and 3, and the loop ends before it looks at the last brace.
    // "{1,,3}" finds only two numbers and is refused below.
    if (end > start) numbers[found++] = engine::readFloat(text.substr(start, end - start).c_str());
    start = end + 1;
  }
  if (found < numbers.size()) return false;
  vector = engine::Vec3(numbers[0], numbers[1], numbers[2]);
  return true;
}

bool QKBaseAttributeVector3D::hasAnimations() const {
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
    if (!axisCurves(axis).empty()) return true;
  }
  return false;
}

void QKBaseAttributeVector3D::addKeyframe(const engine::Vec3& value, float time, int animationId) {
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
    QKAnimationCurve* curve = findCurve(axisCurves(axis), animationId);
    if (!curve) {
      curve = QKAnimationCurve::newDefaultCurve().release();
      // The point is added through this pointer after the hand-over, so storeAxisCurve has to keep
      // this very curve and not a copy of it.
      storeAxisCurve(axis, curve, animationId);
    }
    curve->addPoint(value.*QKAxes<engine::Vec3>::kMembers[axis], time, true);
  }
  notifyChanged(kAttributeChangeValue);
}

std::vector<QKAnimationCurve*> QKBaseAttributeVector3D::animationCurves(int animationId) const {
  std::vector<QKAnimationCurve*> curves;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) curves.push_back(findCurve(axisCurves(axis), animationId));
  return curves;
}

void QKBaseAttributeVector3D::unpack(const QKPackedMap& map) {
  QKBaseAttributeAxes::unpack(map);
  unpackAxes(map);
}

engine::RefPtr<engine::__Dictionary> QKBaseAttributeVector3D::dictionary() const {
  engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
  form->setObject(engine::__String::create(vectorText(value())), "value");
  form->setObject(engine::__String::create(vectorText(variableValue())), "variableValue");
  writeEmptyFlags(*form);
  writeCurveDictionaries(*form);
  return form;
}

void QKBaseAttributeVector3D::initWithDictionary(const engine::__Dictionary& dictionary) {
  readVectorText(dictionary, "value", [this](const engine::Vec3& vector) { setValue(vector, true); });
  readVectorText(dictionary, "variableValue", [this](const engine::Vec3& vector) { setVariableValue(vector, true); });
  readEmptyFlags(dictionary, true);
  readCurveDictionaries(dictionary);
}

/*
 * Converts a point, its variance, empty flags and axis curves to and from a dictionary, and
 * gathers the axes' curves for one animation. The axes base class does the work for flags and
 * curves; this code adds the text form of the two points.
 */
#include "model/QKAttributePoint.h"

#include "engine/base/String.h"
#include "model/QKValueAdaptor.h"

namespace {

// Three decimals are kept: (1.5, -2) becomes "{1.500,-2.000}".
std::string pointText(const engine::Vec2& point) {
  return formatValueText("{%.3f,%.3f}", static_cast<double>(point.x), static_cast<double>(point.y));
}

}  // namespace

// An element's index does not identify its axis: with a curve on y only, that curve comes first.
// The axis maps keep ownership of the curves.
std::vector<QKAnimationCurve*> QKBaseAttributePoint::animationCurves(int animationId) const {
  std::vector<QKAnimationCurve*> curves;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
    if (QKAnimationCurve* curve = findCurve(axisCurves(axis), animationId)) curves.push_back(curve);
  }
  return curves;
}

void QKBaseAttributePoint::unpack(const QKPackedMap& map) {
  unpackAxes(map);
  QKBaseAttributeAxes::unpack(map);
}

engine::RefPtr<engine::__Dictionary> QKBaseAttributePoint::dictionary() const {
  engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
  form->setObject(engine::__String::create(pointText(value())), "value");
  // Written whatever its components: a part with a zero component left out would read back
  // as the model's default.
  form->setObject(engine::__String::create(pointText(variableValue())), "variableValue");
  writeEmptyFlags(*form);
  writeCurveDictionaries(*form);
  return form;
}

void QKBaseAttributePoint::initWithDictionary(const engine::__Dictionary& dictionary) {
  const engine::__String* value = dictionary.valueForKey("value");
  // Empty text leaves the current point alone, whereas "{0.000,0.000}" sets it to zero.
  if (value->length() > 0) setValue(value->pointValue(), true);
  const engine::__String* variable = dictionary.valueForKey("variableValue");
  if (variable->length() > 0) setVariableValue(variable->pointValue(), true);
  readEmptyFlags(dictionary, false);
  readCurveDictionaries(dictionary);
}

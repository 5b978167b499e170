/*
 * Converts a colour to and from a dictionary of four text components. The free functions do the
 * conversion, and the attribute's two methods apply them to its own value.
 */
#include "model/QKAttributeColor.h"

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"

void writeColorComponents(engine::__Dictionary& form, const engine::Color4F& color) {
  // Components are written on the scale they are held in, with six decimals: 127.5 becomes
  // "127.500000".
  form.setObject(engine::__String::createWithFormat("%f", static_cast<double>(color.r)), "r");
  form.setObject(engine::__String::createWithFormat("%f", static_cast<double>(color.g)), "g");
  form.setObject(engine::__String::createWithFormat("%f", static_cast<double>(color.b)), "b");
  form.setObject(engine::__String::createWithFormat("%f", static_cast<double>(color.a)), "a");
}

engine::Color4F readColorComponents(const engine::__Dictionary& dictionary) {
  return engine::Color4F(dictionary.valueForKey("r")->floatValue(), dictionary.valueForKey("g")->floatValue(),
                         dictionary.valueForKey("b")->floatValue(), dictionary.valueForKey("a")->floatValue());
}

engine::RefPtr<engine::__Dictionary> QKBaseAttributeColor::dictionary() const {
  engine::RefPtr<engine::__Dictionary> form = engine::__Dictionary::create();
  writeColorComponents(*form, value_);
  return form;
}

void QKBaseAttributeColor::initWithDictionary(const engine::__Dictionary& dictionary) {
  // The components replace the colour as a whole, so a dictionary with only "r" gives zero for the
  // others, alpha included.
  setValue(readColorComponents(dictionary), true);
}

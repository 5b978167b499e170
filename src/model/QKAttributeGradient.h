// The gradient attribute: colour stops by position. Readers take the colour of the stop at
// exactly a position (particle emitters read their start and end colours at 0 and 1); there
// is no interpolation between stops.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/math/Color.h"
#include "model/QKAttribute.h"
#include "model/QKAttributeKind.h"

class QKAttributeGradient : public QKAttributeKind<QKAttributeGradient, QKAttribute> {
 public:
  static constexpr char kClassName[] = "QKAttributeGradient";
  // Positions compare as floats: 0 and -0 are one stop.
  using Stops = std::unordered_map<float, engine::Color4F>;

  QKAttributeGradient(const std::string& name, QKModel* model, std::int32_t flags = 0)
      : QKAttributeKind(name, model, flags) {}
  QKAttributeGradient(const std::string& name, QKModel* model, const QKAttributeGradient& source)
      : QKAttributeKind(name, model, source), stops_(source.stops_) {}

  const Stops& stops() const { return stops_; }
  // The colour of the stop at the position, or null.
  const engine::Color4F* findStop(float position) const;
  // Sets the stop at the position (inserting it when new) to the colour, also when equal,
  // and, unless silent, notifies Value.
  void addStop(float position, const engine::Color4F& color, bool silent);
  // The colour of the stop at exactly the position; opaque black (0, 0, 0, 1) without one.
  engine::Color4F colorAt(float position) const;

  // Attributes pass: "gradients", one map {"pos", "color"} per stop, only when there are stops.
  void registerKeys() const override;
  void pack(QKPackedMap& map) const override;
  // Merges the stops the pack names into the stops held; a stop new to the gradient starts
  // as (0, 0, 0, 0) and takes the element's "color" when it has one.
  void unpack(const QKPackedMap& map) override;
  // "gradients": one dictionary {"pos", "r", "g", "b", "a"} ("%f") per stop, only when there
  // are stops; reading merges the same way, up to the first element that is not a dictionary.
  engine::RefPtr<engine::__Dictionary> dictionary() const override;
  void initWithDictionary(const engine::__Dictionary& dictionary) override;

 private:
  Stops stops_;
};

/*
 * Fills a gameplay settings struct from the older dictionary form, driven by a table instead of
 * one branch per setting. Each table row ties a dictionary key to a pointer to the struct member
 * it fills, and the type of that member decides how the text is parsed. The struct's previous
 * contents act as defaults, since a key that yields no text writes nothing.
 */
#include "models/QKLegacyGameplay.h"

#include <variant>

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "engine/base/TextParse.h"

namespace {

using Member = std::variant<engine::Vec2 QKLegacyGameplay::*, float QKLegacyGameplay::*, bool QKLegacyGameplay::*>;

// The variant remembers the member's type as well as its place in the struct, so a row needs no
// separate type tag.
struct LegacyKey {
  const char* key;
  Member member;
};

// A new setting takes one row with the exact key text. Its member must be a Vec2, a float or a
// bool, since Member holds no other kind of pointer.
const LegacyKey kLegacyKeys[] = {
    {"Gravity", &QKLegacyGameplay::gravity},
    {"Move Speed", &QKLegacyGameplay::moveSpeed},
    {"Bounce Force", &QKLegacyGameplay::bounceForce},
    {"Jump", &QKLegacyGameplay::jump},
    {"Character Friction", &QKLegacyGameplay::characterFriction},
    {"Jump Timeout", &QKLegacyGameplay::jumpTimeout},
    {"Jump Counter", &QKLegacyGameplay::jumpCounter},
    {"Jump Ground Threshold", &QKLegacyGameplay::jumpGroundThreshold},
    {"Left Lean Force", &QKLegacyGameplay::leftLeanForce},
    {"Right Lean Force", &QKLegacyGameplay::rightLeanForce},
    {"Simulation Time Scale", &QKLegacyGameplay::simulationTimeScale},
    {"Friction", &QKLegacyGameplay::friction},
    {"Velocity Scale", &QKLegacyGameplay::velocityScale},
    {"Rotation Scale", &QKLegacyGameplay::rotationScale},
    {"Restitution", &QKLegacyGameplay::restitution},
    {"Platform Friction", &QKLegacyGameplay::platformFriction},
    {"Score Multiplier", &QKLegacyGameplay::scoreMultiplier},
    {"Back Deletion Threshold", &QKLegacyGameplay::backDeletionThreshold},
    {"Sides Deletion Threshold", &QKLegacyGameplay::sidesDeletionThreshold},
    {"Game Speed Min", &QKLegacyGameplay::gameSpeedMin},
    {"Game Speed Max", &QKLegacyGameplay::gameSpeedMax},
    {"Game Speed Increase", &QKLegacyGameplay::gameSpeedIncrease},
    {"Game Speed Current", &QKLegacyGameplay::gameSpeedCurrent},
    {"Jump From Ground", &QKLegacyGameplay::jumpFromGround},
    {"Fixed Rotation", &QKLegacyGameplay::fixedRotation},
    {"Fixed Position", &QKLegacyGameplay::fixedPosition},
    {"Forced Movement", &QKLegacyGameplay::forcedMovement},
    {"Auto Image Direction", &QKLegacyGameplay::autoImageDirection},
};

// The three readings of a legacy value text.
struct ReadText {
  // Both references are borrowed for a single std::visit call; the object is not kept beyond it.
  const engine::__String& text;
  QKLegacyGameplay& values;

  void operator()(engine::Vec2 QKLegacyGameplay::*member) const { values.*member = text.pointValue(); }
  void operator()(float QKLegacyGameplay::*member) const { values.*member = text.floatValue(); }
  void operator()(bool QKLegacyGameplay::*member) const { values.*member = text.boolValue(); }
};

}  // namespace

// For example, "Gravity" holding a dictionary whose "value" is "{0,-30}" picks the Vec2 overload
// and sets gravity to (0, -30), while a "Friction" that is absent leaves friction as the caller
// passed it in.
void readLegacyGameplay(const engine::__Dictionary& dictionary, QKLegacyGameplay& values) {
  for (const LegacyKey& legacy : kLegacyKeys) {
    const auto* entry = dynamic_cast<const engine::__Dictionary*>(dictionary.objectForKey(legacy.key));
    // A missing key and an entry of another type both end up as a null pointer after the cast, so
    // one test covers the two.
    if (!entry) continue;
    const engine::__String* text = entry->valueForKey("value");
    // Skipping empty text keeps the default; parsing it would overwrite the member with whatever
    // an empty text reads as.
    if (text->length() == 0) continue;
    std::visit(ReadText{*text, values}, legacy.member);
  }
}

/*
 * Loads the camera's attributes and brings older follow names into the numeric text form. The base
 * class reads first, then one shared helper checks each follow attribute against its own table.
 */
#include "models/entities/QKModelCamera.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

using FollowName = std::pair<std::string_view, std::string_view>;

// Two tables are needed because the same name maps differently: "kCharacter" is -2 for position
// but -3 for rotation.
constexpr std::array<FollowName, 3> kOlderPositionFollows = {{{"kNone", "0"}, {"kPath", "-1"}, {"kCharacter", "-2"}}};
constexpr std::array<FollowName, 4> kOlderRotationFollows = {
    {{"kNone", "0"}, {"kPath", "-1"}, {"kPathHorizontal", "-2"}, {"kCharacter", "-3"}}};

template <std::size_t N>
void convertOlderFollow(QKAttributeStringList& follow, const std::array<FollowName, N>& olderNames) {
  for (const auto& [older, number] : olderNames) {
    if (follow.value() == older) {
      // Numbers match no older name, so converting twice changes nothing.
      follow.setValue(std::string(number), true);
      return;
    }
  }
}

}  // namespace

void QKModelCamera::unpackAttributes(const QKPackedMap& map) {
  QKModelKind::unpackAttributes(map);
  convertOlderFollow(*attr<"Position Follow">(), kOlderPositionFollows);
  convertOlderFollow(*attr<"Rotation Follow">(), kOlderRotationFollows);
}

/*
 * Answers questions about an ad network from its text and map attributes, and finds one network
 * among a parent's children by platform and id.
 */
#include "models/QKModelAdNetwork.h"

// With "banner,interstitial" and the format "inter", the item at 0 to 6 differs, the next starts
// at 7 and matches by its beginning. Blanks after a comma count as part of the item.
bool QKModelAdNetwork::supportsFormat(const std::string& format) const {
  if (format.empty()) return false;
  const std::string& formats = attr<"SupportedFormats">()->value();
  std::size_t itemStart = 0;
  while (itemStart <= formats.size()) {
    std::size_t itemEnd = formats.find(',', itemStart);
    if (itemEnd == std::string::npos) itemEnd = formats.size();
    // The length test keeps a match inside one item, so a format cannot run across a comma.
    if (itemEnd - itemStart >= format.size() && formats.compare(itemStart, format.size(), format) == 0) return true;
    itemStart = itemEnd + 1;
  }
  return false;
}

std::vector<std::string> QKModelAdNetwork::keysOf(const QKAttributeStringMap& map) {
  std::vector<std::string> keys;
  keys.reserve(map.value().size());
  for (const auto& [key, value] : map.value()) keys.push_back(key);
  return keys;
}

// Uses find because indexing a map would insert the missing key.
std::string QKModelAdNetwork::valueIn(const QKAttributeStringMap& map, const std::string& key) {
  auto found = map.value().find(key);
  return found == map.value().end() ? std::string() : found->second;
}

std::shared_ptr<QKModelAdNetwork> findAdNetwork(const QKModel& parent, const std::string& platform,
                                                const std::string& adNetworkId) {
  for (const std::shared_ptr<QKModelAdNetwork>& network : parent.childrenOfKind<QKModelAdNetwork>()) {
    if (network->adNetworkIdString() == adNetworkId && network->platformString() == platform) return network;
  }
  return {};
}

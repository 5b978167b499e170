// One advertising network for one store platform; the ad networks of a project are children
// of the general settings (QKModel::findAdNetwork).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/QKAttributeLevel.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeStringMap.h"
#include "model/QKModelKind.h"

inline constexpr auto kAdNetworkAttributes =
    qkAttributeTable(qkRow<QKAttributeString>("AdNetworkId"), qkRow<QKAttributeString>("Platform"),
                     qkRow<QKAttributeString>("SupportedFormats"), qkRow<QKAttributeString>("ResourceStrings"),
                     qkRow<QKAttributeString>("PrivacyPolicyUrl"), qkRow<QKAttributeStringMap>("FieldMap"),
                     qkRow<QKAttributeStringMap>("IntegratorArgMap"));

class QKModelAdNetwork : public QKModelKind<QKModelAdNetwork, QKAttributeLevel<QKModel, kAdNetworkAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelAdNetwork";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;

  // Copies of the values of "AdNetworkId" and "Platform".
  std::string adNetworkIdString() const { return attr<"AdNetworkId">()->value(); }
  std::string platformString() const { return attr<"Platform">()->value(); }
  // True when an item of the comma-separated "SupportedFormats" begins with the format
  // (exact bytes; an empty format matches nothing).
  bool supportsFormat(const std::string& format) const;

  // The keys of "FieldMap" and "IntegratorArgMap", and the value under a key (empty when the
  // key is absent; the map is left as it is).
  std::vector<std::string> fieldMapKeys() const { return keysOf(*attr<"FieldMap">()); }
  std::string fieldMapValue(const std::string& key) const { return valueIn(*attr<"FieldMap">(), key); }
  std::vector<std::string> integratorArgMapKeys() const { return keysOf(*attr<"IntegratorArgMap">()); }
  std::string integratorArgMapValue(const std::string& key) const { return valueIn(*attr<"IntegratorArgMap">(), key); }

 private:
  static std::vector<std::string> keysOf(const QKAttributeStringMap& map);
  static std::string valueIn(const QKAttributeStringMap& map, const std::string& key);
};

// The first ad network child of `parent` (the general settings, which hold the networks) whose
// "AdNetworkId" and "Platform" equal the given texts exactly; empty when none.
std::shared_ptr<QKModelAdNetwork> findAdNetwork(const QKModel& parent, const std::string& platform,
                                                const std::string& adNetworkId);

// One advertising network for one store platform; the ad networks of a project are children
// of the general settings (QKModel::findAdNetwork).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/QKAttributeString.h"
#include "model/QKAttributeStringMap.h"
#include "model/QKModelKind.h"

class QKModelAdNetwork : public QKModelKind<QKModelAdNetwork, QKModel> {
 public:
  static constexpr char kClassName[] = "QKModelAdNetwork";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
  QKModelAdNetwork(const QKModelAdNetwork& source) : QKModelKind(source) {}

  // Copies of the values of "AdNetworkId" and "Platform".
  std::string adNetworkIdString() const { return adNetworkId->value(); }
  std::string platformString() const { return platform->value(); }
  // True when an item of the comma-separated "SupportedFormats" begins with the format
  // (exact bytes; an empty format matches nothing).
  bool supportsFormat(const std::string& format) const;

  // The keys of "FieldMap" and "IntegratorArgMap", and the value under a key (empty when the
  // key is absent; the map is left as it is).
  std::vector<std::string> fieldMapKeys() const { return keysOf(*fieldMap); }
  std::string fieldMapValue(const std::string& key) const { return valueIn(*fieldMap, key); }
  std::vector<std::string> integratorArgMapKeys() const { return keysOf(*integratorArgMap); }
  std::string integratorArgMapValue(const std::string& key) const { return valueIn(*integratorArgMap, key); }

 protected:
  QKAttributeSlot<QKAttributeString> adNetworkId = declareAttribute<QKAttributeString>("AdNetworkId");
  QKAttributeSlot<QKAttributeString> platform = declareAttribute<QKAttributeString>("Platform");
  QKAttributeSlot<QKAttributeString> supportedFormats = declareAttribute<QKAttributeString>("SupportedFormats");
  QKAttributeSlot<QKAttributeString> resourceStrings = declareAttribute<QKAttributeString>("ResourceStrings");
  QKAttributeSlot<QKAttributeString> privacyPolicyUrl = declareAttribute<QKAttributeString>("PrivacyPolicyUrl");
  QKAttributeSlot<QKAttributeStringMap> fieldMap = declareAttribute<QKAttributeStringMap>("FieldMap");
  QKAttributeSlot<QKAttributeStringMap> integratorArgMap = declareAttribute<QKAttributeStringMap>("IntegratorArgMap");

 private:
  static std::vector<std::string> keysOf(const QKAttributeStringMap& map);
  static std::string valueIn(const QKAttributeStringMap& map, const std::string& key);
};

// The first ad network child of `parent` (the general settings, which hold the networks) whose
// "AdNetworkId" and "Platform" equal the given texts exactly; empty when none.
std::shared_ptr<QKModelAdNetwork> findAdNetwork(const QKModel& parent, const std::string& platform,
                                                const std::string& adNetworkId);

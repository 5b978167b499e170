// One advertising network for one store platform; the ad networks of a project are children
// of the general settings (QKModel::findAdNetwork).
#pragma once

#include <string>

#include "model/QKAttributeString.h"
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

 protected:
  // The string maps "FieldMap" and "IntegratorArgMap" follow these five, with the text-map
  // attribute.
  QKAttributeSlot<QKAttributeString> adNetworkId = declareAttribute<QKAttributeString>("AdNetworkId");
  QKAttributeSlot<QKAttributeString> platform = declareAttribute<QKAttributeString>("Platform");
  QKAttributeSlot<QKAttributeString> supportedFormats = declareAttribute<QKAttributeString>("SupportedFormats");
  QKAttributeSlot<QKAttributeString> resourceStrings = declareAttribute<QKAttributeString>("ResourceStrings");
  QKAttributeSlot<QKAttributeString> privacyPolicyUrl = declareAttribute<QKAttributeString>("PrivacyPolicyUrl");
};

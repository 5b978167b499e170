// The project-wide settings of the exported game. There is one general-settings model while
// the player runs: the registry's create and every clone hand out that instance.
#pragma once

#include <memory>
#include <string>

#include "model/QKAttributeString.h"
#include "model/QKModel.h"
#include "model/QKModelKind.h"

// The attributes and their readers. The text attributes stand here in their order; the
// numeric, enumeration, rectangle, size, image and key attributes between and after them,
// the platform-specific values and the legacy gameplay defaults are still to come.
class QKBaseModelGeneralSettings : public QKModel {
 public:
  explicit QKBaseModelGeneralSettings(const std::string& name);
  QKBaseModelGeneralSettings(const QKBaseModelGeneralSettings& source) : QKModel(source) {}

  const std::string& editorVersion() const { return kwVersion->value(); }
  const std::string& scoreType() const { return scoreTypeText->value(); }
  const std::string& shareScreen() const { return shareScreenText->value(); }
  const std::string& applicationName() const { return applicationNameText->value(); }
  const std::string& resetText() const { return resetTextValue->value(); }
  const std::string& notEnoughCurrencyText() const { return notEnoughCurrencyTextValue->value(); }
  // Seeds the key that "Keys.pack" is scrambled with.
  const std::string& userId() const { return userIdText->value(); }

 protected:
  QKAttributeSlot<QKAttributeString> kwVersion = declareAttribute<QKAttributeString>("KW Version");
  QKAttributeSlot<QKAttributeString> scoreTypeText = declareAttribute<QKAttributeString>("Score Type");
  QKAttributeSlot<QKAttributeString> shareScreenText = declareAttribute<QKAttributeString>("Share Screen");
  QKAttributeSlot<QKAttributeString> versionNumber = declareAttribute<QKAttributeString>("Version Number");
  QKAttributeSlot<QKAttributeString> applicationNameText = declareAttribute<QKAttributeString>("Application Name");
  QKAttributeSlot<QKAttributeString> comments = declareAttribute<QKAttributeString>("Comments");
  QKAttributeSlot<QKAttributeString> resetTextValue = declareAttribute<QKAttributeString>("Reset text");
  QKAttributeSlot<QKAttributeString> notEnoughCurrencyTextValue =
      declareAttribute<QKAttributeString>("Not Enough Currency Text");
  QKAttributeSlot<QKAttributeString> buildDate = declareAttribute<QKAttributeString>("Build Date");
  QKAttributeSlot<QKAttributeString> userIdText = declareAttribute<QKAttributeString>("User ID");
  QKAttributeSlot<QKAttributeString> networkOrder = declareAttribute<QKAttributeString>("Network Order");
};

class QKModelGeneralSettings : public QKModelIdentity<QKModelGeneralSettings, QKBaseModelGeneralSettings> {
 public:
  static constexpr char kClassName[] = "QKModelGeneralSettings";

  // The one instance; made and registered with the controller when there is none.
  // Not locked: the loading thread alone calls it while a project loads.
  static std::shared_ptr<QKModelGeneralSettings> getInstance();
  // Unregisters the instance and forgets it; holders keep theirs, and the next getInstance
  // makes a new one.
  static void releaseInstance();
  // The registry's factory: the one instance, never a second one beside it.
  static std::shared_ptr<QKModelGeneralSettings> create() { return getInstance(); }
  // The general settings are never copied: both flags are ignored.
  std::shared_ptr<QKModel> clone(bool deep, bool registerClone) override;

 private:
  QKModelGeneralSettings() : QKModelIdentity(std::string()) {}
};

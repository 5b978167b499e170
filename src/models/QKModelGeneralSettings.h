// The project-wide settings of the exported game. There is one general-settings model while
// the player runs: the registry's create and every clone hand out that instance. It is the
// first pack a load reads: its "User ID" seeds the key of "Keys.pack" and its "Last ID"
// becomes the controller's runtime-id counter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/RefPtr.h"
#include "engine/math/Size.h"
#include "model/QKAttributeFrameEdgeState.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeKind.h"
#include "model/QKAttributeRect.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKBaseAttributeEnum.h"
#include "model/QKModel.h"
#include "model/QKModelKind.h"
#include "models/QKLegacyGameplay.h"

namespace engine {
class __Dictionary;
}

// The attributes, the platform-specific values, the legacy gameplay defaults and their readers.
class QKBaseModelGeneralSettings : public QKModel {
 public:
  // "Orientation": 1 is landscape, every other value portrait.
  enum Orientation : std::int32_t {
    kOrientationPortrait = 0,
    kOrientationLandscape = 1,
  };
  // "Screen Adjustment": how the design size is fitted into the window.
  enum ScreenAdjustment : std::int32_t {
    kScreenAdjustmentNoBorder = 0,
    kScreenAdjustmentFixedHeight = 1,
    kScreenAdjustmentFixedWidth = 2,
    kScreenAdjustmentAutomatic = 3,
  };

  class QKAttributeOrientation : public QKAttributeKind<QKAttributeOrientation, QKBaseAttributeEnum<Orientation>> {
   public:
    static constexpr char kClassName[] = "QKAttributeOrientation";
    using QKAttributeKind::QKAttributeKind;
  };

  class QKAttributeScreenAdjustment
      : public QKAttributeKind<QKAttributeScreenAdjustment, QKBaseAttributeEnum<ScreenAdjustment>> {
   public:
    static constexpr char kClassName[] = "QKAttributeScreenAdjustment";
    using QKAttributeKind::QKAttributeKind;
  };

  // The size a project without one, or with 0 × 0, is designed for.
  static constexpr engine::Size kDefaultDesignSize{640.0f, 1136.0f};

  explicit QKBaseModelGeneralSettings(const std::string& name);
  // The general settings are never copied.
  QKBaseModelGeneralSettings(const QKBaseModelGeneralSettings&) = delete;

  // The pack forms add "platformSpecificValues": platform name to setting key to text, every
  // name a key id. Unpacking also sets the controller's runtime-id counter to "Last ID" and
  // replaces a 0 × 0 "Design Size" by the default size.
  void registerKeys() const override;
  void packAttributes(QKPackedMap& map) const override;
  void unpackAttributes(const QKPackedMap& map) override;
  // The older dictionary form: also the platform dictionary itself and the legacy gameplay
  // defaults; sets the runtime-id counter the same way.
  void initWithDictionary(const engine::__Dictionary* dictionary) override;
  engine::__Dictionary* dictionary() const override;

  const std::string& editorVersion() const { return kwVersion->value(); }
  std::uint32_t lastId() const { return lastIdValue->value(); }
  std::int32_t orientation() const { return orientationValue->intValue(); }
  std::int32_t screenAdjustment() const { return screenAdjustmentValue->intValue(); }
  float gameAngleDirection() const { return gameAngleDirectionValue->value(); }
  bool scenesRandomized() const { return scenesRandomizedValue->value(); }
  const engine::Size& designSize() const { return designSizeValue->value(); }
  const std::string& scoreType() const { return scoreTypeText->value(); }
  const std::string& shareScreen() const { return shareScreenText->value(); }
  const std::string& applicationName() const { return applicationNameText->value(); }
  const std::string& resetText() const { return resetTextValue->value(); }
  const std::string& notEnoughCurrencyText() const { return notEnoughCurrencyTextValue->value(); }
  // Seeds the key that "Keys.pack" is scrambled with.
  const std::string& userId() const { return userIdText->value(); }

  // The text stored for the key under the platform; an empty text when the platform or the
  // key is missing, or holds something other than text.
  std::string platformSpecificValue(const std::string& platform, const std::string& key) const;
  // Platform name to a dictionary of setting key to text; never null.
  engine::__Dictionary* platformSpecificValues() const { return platformSpecificValues_.get(); }
  const QKLegacyGameplay& legacyGameplay() const { return legacyGameplay_; }

 protected:
  QKAttributeSlot<QKAttributeString> kwVersion = declareAttribute<QKAttributeString>("KW Version");
  QKAttributeSlot<QKAttributeUInt> lastIdValue = declareAttribute<QKAttributeUInt>("Last ID");
  QKAttributeSlot<QKAttributeOrientation> orientationValue = declareAttribute<QKAttributeOrientation>("Orientation");
  QKAttributeSlot<QKAttributeFrameEdgeState> edge0 = declareAttribute<QKAttributeFrameEdgeState>("Edge 0");
  QKAttributeSlot<QKAttributeFrameEdgeState> edge1 = declareAttribute<QKAttributeFrameEdgeState>("Edge 1");
  QKAttributeSlot<QKAttributeFrameEdgeState> edge2 = declareAttribute<QKAttributeFrameEdgeState>("Edge 2");
  QKAttributeSlot<QKAttributeFrameEdgeState> edge3 = declareAttribute<QKAttributeFrameEdgeState>("Edge 3");
  QKAttributeSlot<QKAttributeScreenAdjustment> screenAdjustmentValue =
      declareAttribute<QKAttributeScreenAdjustment>("Screen Adjustment");
  QKAttributeSlot<QKAttributeFloat> gameAngleDirectionValue =
      declareAttribute<QKAttributeFloat>("Game Angle Direction");
  QKAttributeSlot<QKAttributeBool> useEncryption = declareAttribute<QKAttributeBool>("Use Encryption");
  QKAttributeSlot<QKAttributeBool> scenesRandomizedValue = declareAttribute<QKAttributeBool>("Scenes Randomized");
  QKAttributeSlot<QKAttributeRect> objectFrame = declareAttribute<QKAttributeRect>("Object Frame");
  QKAttributeSlot<QKAttributeSize> designSizeValue = declareAttribute<QKAttributeSize>("Design Size");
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
  QKAttributeSlot<QKAttributeSprite> icon = declareAttribute<QKAttributeSprite>("Icon");
  QKAttributeSlot<QKAttributeKey> moveUpKey = declareAttribute<QKAttributeKey>("Move Up Key");
  QKAttributeSlot<QKAttributeKey> moveDownKey = declareAttribute<QKAttributeKey>("Move Down Key");
  QKAttributeSlot<QKAttributeKey> moveLeftKey = declareAttribute<QKAttributeKey>("Move Left Key");
  QKAttributeSlot<QKAttributeKey> moveRightKey = declareAttribute<QKAttributeKey>("Move Right Key");
  QKAttributeSlot<QKAttributeKey> motorCwKey = declareAttribute<QKAttributeKey>("Motor CW Key");
  QKAttributeSlot<QKAttributeKey> motorCcwKey = declareAttribute<QKAttributeKey>("Motor CCW Key");
  QKAttributeSlot<QKAttributeKey> rotateLeftKey = declareAttribute<QKAttributeKey>("Rotate Left Key");
  QKAttributeSlot<QKAttributeKey> rotateRightKey = declareAttribute<QKAttributeKey>("Rotate Right Key");
  QKAttributeSlot<QKAttributeKey> shootKey = declareAttribute<QKAttributeKey>("Shoot Key");
  QKAttributeSlot<QKAttributeKey> jumpKey = declareAttribute<QKAttributeKey>("Jump Key");
  QKAttributeSlot<QKAttributeString> networkOrder = declareAttribute<QKAttributeString>("Network Order");

 private:
  // Replaces the platform dictionary by the map's, when the map holds at least one platform.
  void unpackPlatformSpecificValues(const QKPackedMap& map);
  // Hands "Last ID" to the controller, which numbers every model made after this one from it.
  void applyLastId() const;

  engine::RefPtr<engine::__Dictionary> platformSpecificValues_;
  QKLegacyGameplay legacyGameplay_;
};

class QKModelGeneralSettings : public QKModelIdentity<QKModelGeneralSettings, QKBaseModelGeneralSettings> {
 public:
  static constexpr char kClassName[] = "QKModelGeneralSettings";

  // The one instance; made and registered with the controller when there is none, and then
  // installed as the source of the "User ID" that "Keys.pack" is unscrambled with.
  // Not locked: the loading thread alone calls it while a project loads.
  static std::shared_ptr<QKModelGeneralSettings> getInstance();
  // Unregisters the instance and forgets it; holders keep theirs, and the next getInstance
  // makes a new one.
  static void releaseInstance();
  // The registry's factory: the one instance, never a second one beside it.
  static std::shared_ptr<QKModelGeneralSettings> create() { return getInstance(); }
  // The general settings are never copied: both flags are ignored.
  std::shared_ptr<QKModel> clone(bool deep, bool registerClone) override;
  bool mayBeChild() const override { return false; }

  QKModelGeneralSettings(const QKModelGeneralSettings&) = delete;

 private:
  QKModelGeneralSettings() : QKModelIdentity(std::string()) {}
};

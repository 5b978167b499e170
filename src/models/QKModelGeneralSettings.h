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
#include "model/QKAttributeLevel.h"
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

// The two enumerated settings and their attribute classes. They stand before the table that
// names the classes; the settings class has them as its own (QKBaseModelGeneralSettings::
// kOrientationLandscape, QKBaseModelGeneralSettings::QKAttributeOrientation).
struct QKGeneralSettingsEnums {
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
};

// The key defaults are the editor's key codes, whose numbering is the Qt toolkit's. "Icon" is
// excluded from the atlas and "Design Size" is 640 x 1136: the constructor sets both.
inline constexpr auto kGeneralSettingsAttributes = qkAttributeTable(
    qkRow<QKAttributeString>("KW Version"), qkRow<QKAttributeUInt>("Last ID"),
    qkRow<QKGeneralSettingsEnums::QKAttributeOrientation>("Orientation"), qkRow<QKAttributeFrameEdgeState>("Edge 0"),
    qkRow<QKAttributeFrameEdgeState>("Edge 1"), qkRow<QKAttributeFrameEdgeState>("Edge 2"),
    qkRow<QKAttributeFrameEdgeState>("Edge 3"),
    qkRow<QKGeneralSettingsEnums::QKAttributeScreenAdjustment>("Screen Adjustment"),
    qkRow<QKAttributeFloat>("Game Angle Direction"), qkRow<QKAttributeBool>("Use Encryption").value(false),
    qkRow<QKAttributeBool>("Scenes Randomized").value(true), qkRow<QKAttributeRect>("Object Frame"),
    qkRow<QKAttributeSize>("Design Size"), qkRow<QKAttributeString>("Score Type"),
    qkRow<QKAttributeString>("Share Screen").value("Game Field Screen"),
    qkRow<QKAttributeString>("Version Number").value("1.0"),
    qkRow<QKAttributeString>("Application Name").value("Untitled"),
    qkRow<QKAttributeString>("Comments").value("add comments here"),
    qkRow<QKAttributeString>("Reset text")
        .value("PLEASE NOTE:  You are about to reset all your game progress and start completely over.  Are you "
               "sure you want to do that?"),
    qkRow<QKAttributeString>("Not Enough Currency Text").value("Sorry, you don't have enough currency!"),
    qkRow<QKAttributeString>("Build Date"), qkRow<QKAttributeString>("User ID"), qkRow<QKAttributeSprite>("Icon"),
    qkRow<QKAttributeKey>("Move Up Key").value(16777235),     // Up arrow
    qkRow<QKAttributeKey>("Move Down Key").value(16777237),   // Down arrow
    qkRow<QKAttributeKey>("Move Left Key").value(16777234),   // Left arrow
    qkRow<QKAttributeKey>("Move Right Key").value(16777236),  // Right arrow
    qkRow<QKAttributeKey>("Motor CW Key").value(88),          // X
    qkRow<QKAttributeKey>("Motor CCW Key").value(90),         // Z
    qkRow<QKAttributeKey>("Rotate Left Key").value(44),       // comma
    qkRow<QKAttributeKey>("Rotate Right Key").value(46),      // full stop
    qkRow<QKAttributeKey>("Shoot Key").value(32),             // space
    qkRow<QKAttributeKey>("Jump Key").value(74),              // J
    qkRow<QKAttributeString>("Network Order"));

// The attributes, the platform-specific values, the legacy gameplay defaults and their readers.
class QKBaseModelGeneralSettings : public QKAttributeLevel<QKModel, kGeneralSettingsAttributes>,
                                   public QKGeneralSettingsEnums {
 public:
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

  const std::string& editorVersion() const { return attr<"KW Version">()->value(); }
  std::uint32_t lastId() const { return attr<"Last ID">()->value(); }
  std::int32_t orientation() const { return attr<"Orientation">()->intValue(); }
  std::int32_t screenAdjustment() const { return attr<"Screen Adjustment">()->intValue(); }
  float gameAngleDirection() const { return attr<"Game Angle Direction">()->value(); }
  bool scenesRandomized() const { return attr<"Scenes Randomized">()->value(); }
  const engine::Size& designSize() const { return attr<"Design Size">()->value(); }
  const std::string& scoreType() const { return attr<"Score Type">()->value(); }
  const std::string& shareScreen() const { return attr<"Share Screen">()->value(); }
  const std::string& applicationName() const { return attr<"Application Name">()->value(); }
  const std::string& resetText() const { return attr<"Reset text">()->value(); }
  const std::string& notEnoughCurrencyText() const { return attr<"Not Enough Currency Text">()->value(); }
  // Seeds the key that "Keys.pack" is scrambled with.
  const std::string& userId() const { return attr<"User ID">()->value(); }

  // The text stored for the key under the platform; an empty text when the platform or the
  // key is missing, or holds something other than text.
  std::string platformSpecificValue(const std::string& platform, const std::string& key) const;
  // Platform name to a dictionary of setting key to text; never null.
  engine::__Dictionary* platformSpecificValues() const { return platformSpecificValues_.get(); }
  const QKLegacyGameplay& legacyGameplay() const { return legacyGameplay_; }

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

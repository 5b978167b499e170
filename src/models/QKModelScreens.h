// Screen models: the interface screens, and the start screen whose "Load" leads to the first
// screen of the game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/QKAttribute.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeString.h"
#include "model/QKModelCompound.h"
#include "model/QKModelKind.h"
#include "models/QKChildList.h"
#include "models/QKNavigationAttributes.h"
#include "models/QKTruncatedValue.h"

class QKModelObject;
class QKModelSound;

// "Load" an input; both ad frequencies 1, "Loop Music" on, open and idle animations 40 frames.
inline constexpr auto kScreenAttributes = qkAttributeTable(
    qkRow<QKAttribute>("Load").input(), qkRow<QKAttributeString>("Key"), qkRow<QKAttributeStringList>("Banner Ad"),
    qkRow<QKAttributeBool>("Enable Banner Ad"), qkRow<QKAttributeStringList>("Interstitial Ad"),
    qkRow<QKAttributeBool>("Enable Interstitial Ad"), qkRow<QKAttributeFloat>("Banner Ad Freq.").value(1.0f),
    qkRow<QKAttributeFloat>("Interstitial Ad Freq.").value(1.0f), qkRow<QKAttributeSound>("Music"),
    qkRow<QKAttributeBool>("Loop Music").value(true), qkRow<QKAttributeBool>("Stop BGM on Death"),
    qkRow<QKAttributeStringList>("Background Scene"), qkRow<QKAttributeBool>("Idle Animation Loop"),
    qkRow<QKAttributeInt>("Open Animation Frames").value(40), qkRow<QKAttributeInt>("Idle Animation Frames").value(40),
    qkRow<QKAttributeInt>("Close Animation Frames"), qkRow<QKAttributeBool>("Muted"));

// An interface screen: key, entry port, ads, music and animation lengths. Beside its
// attributes it keeps the counts of shows since the last banner and interstitial, its object
// children, and the navigation ports of the event components that jump away from it
// ("navAttrs").
class QKBaseModelScreen : public QKAttributeLevel<QKModelCompound, kScreenAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;
  // Keeps the source's show counts and "Muted". The navigation table starts empty (the ports
  // themselves are copied as attributes) and the object list fills as children are given.
  QKBaseModelScreen(const QKBaseModelScreen& source);

  // The attributes pass adds "navAttrs" after the attributes; reading it makes the ports it
  // names that the screen lacks, so the connections pass finds them.
  void registerKeys() const override;
  void packAttributes(QKPackedMap& map) const override;
  void unpackAttributes(const QKPackedMap& map) override;

  // The object list follows the children: objects (of kind QKModelObject) in the order they
  // were added; other children are not in it.
  void childAdded(const std::shared_ptr<QKModel>& child) override;
  void childRemoved(const std::shared_ptr<QKModel>& child) override;
  void childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) override;
  void collectHeldModels(std::vector<const QKModel*>& held) const override;

  // True when the model is a direct child of this screen.
  virtual bool containsModel(const QKModel* model) const { return hasChild(model, false); }
  // A copy of the object list, which the screen's runtime objects are built from.
  virtual std::vector<std::shared_ptr<QKModel>> modelListCopy() const { return objectModels_.models(); }

  // Counts one show and tells whether a banner is due: never once the ads are removed (and
  // then nothing is counted); otherwise once the count has reached the frequency and the
  // banner is enabled, logging the screen's key. The count is reset by whoever shows the banner.
  bool bannerAdDueNow();
  // The port through which the event component's menu jump leaves this screen; null when none.
  QKBaseAttribute* navAttributeFor(const QKModel* eventModel) const { return navAttributes_.portFor(eventModel); }
  const QKNavigationAttributes& navAttributes() const { return navAttributes_; }
  // Refers "Music" to the sound and notifies when it changes.
  void setMusic(const std::shared_ptr<QKModelSound>& music);
  // Stores "Muted" and notifies when it changes.
  void setMuted(bool muted) { attr<"Muted">()->setValue(muted, false); }

  // The first registered screen (exactly a QKModelScreen) that has the model as a direct
  // child; empty when none has.
  static std::shared_ptr<QKBaseModelScreen> findScreenContaining(const QKModel* model);
  // The first registered screen (exactly a QKModelScreen) whose "Key" is the text; when there
  // is none, a new registered screen with that key.
  static std::shared_ptr<QKBaseModelScreen> findOrCreateForKey(const std::string& key);

  const std::string& key() const { return attr<"Key">()->value(); }
  const std::string& bannerAd() const { return attr<"Banner Ad">()->value(); }
  const std::string& interstitialAd() const { return attr<"Interstitial Ad">()->value(); }
  bool enableBannerAd() const { return attr<"Enable Banner Ad">()->value(); }
  bool enableInterstitialAd() const { return attr<"Enable Interstitial Ad">()->value(); }
  // Shows per ad; edited as floats, read as whole numbers.
  std::int32_t bannerAdFrequency() const { return truncateToInt(attr<"Banner Ad Freq.">()->value()); }
  std::int32_t interstitialAdFrequency() const { return truncateToInt(attr<"Interstitial Ad Freq.">()->value()); }
  std::shared_ptr<QKModelSound> music() const;
  bool loopMusic() const { return attr<"Loop Music">()->value(); }
  bool stopBgmOnDeath() const { return attr<"Stop BGM on Death">()->value(); }
  bool idleAnimationLoop() const { return attr<"Idle Animation Loop">()->value(); }
  // Animation lengths in frames of 1/30 s.
  std::int32_t openAnimationFrames() const { return attr<"Open Animation Frames">()->value(); }
  std::int32_t idleAnimationFrames() const { return attr<"Idle Animation Frames">()->value(); }
  std::int32_t closeAnimationFrames() const { return attr<"Close Animation Frames">()->value(); }
  bool muted() const { return attr<"Muted">()->value(); }

  // Shows of the screen since the last banner and interstitial; the screen's ad update counts
  // and resets them. Never stored.
  std::int32_t bannerShowCount = 0;
  std::int32_t interstitialShowCount = 0;

 private:
  QKChildList<QKModel, QKModelObject, QKChildMatch::kKind> objectModels_;
  QKNavigationAttributes navAttributes_;
};

class QKModelScreen : public QKModelKind<QKModelScreen, QKBaseModelScreen> {
 public:
  static constexpr char kClassName[] = "QKModelScreen";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// The screen whose "Load" is an output with a single connection: the load sequence follows it
// to the first screen of the game. A start screen is of kind QKModelScreen (the kind test and
// casts to QKModelScreen accept it), so it derives from QKModelScreen, which adds nothing to
// the screen's generated base but that identity; lists by exact class still keep start
// screens apart from screens.
inline constexpr auto kScreenStartAttributes =
    qkAttributeTable(qkRow<QKAttribute>("Load").inherited().output().single());

class QKModelScreenStart
    : public QKModelKind<QKModelScreenStart, QKAttributeLevel<QKModelScreen, kScreenStartAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelScreenStart";
  static constexpr char kDefaultName[] = "Start";
  using QKModelKind::QKModelKind;

  // The model that owns the attribute "Load" is first connected to: the first screen of the
  // game. Empty when "Load" is no output or has no connection.
  std::shared_ptr<QKModel> loadTarget() const;
};

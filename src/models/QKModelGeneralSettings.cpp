#include "models/QKModelGeneralSettings.h"

#include <msgpack.hpp>

#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "model/QKPackedMap.h"
#include "package/QKKeyDictionary.h"
#include "package/QKModelController.h"

namespace {

constexpr char kPlatformSpecificValuesKey[] = "platformSpecificValues";

std::shared_ptr<QKModelGeneralSettings>& instanceSlot() {
  static std::shared_ptr<QKModelGeneralSettings> slot;
  return slot;
}

// What the key dictionary unscrambles "Keys.pack" with. Reading it never makes an instance:
// without one the text is empty, as a new instance's would be.
std::string instanceUserId() {
  const std::shared_ptr<QKModelGeneralSettings>& slot = instanceSlot();
  return slot ? slot->userId() : std::string();
}

}  // namespace

QKBaseModelGeneralSettings::QKBaseModelGeneralSettings(const std::string& name)
    : QKAttributeLevel(name), platformSpecificValues_(engine::__Dictionary::create()) {
  // Neither is a row: the flag belongs to the sprite reference, not to a value, and the design
  // size is the only default that is announced (observers of the design size hear of it).
  attr<"Icon">()->setExcludedFromAtlas(true);
  attr<"Design Size">()->setValue(kDefaultDesignSize, false);
}

// --- pack forms -----------------------------------------------------------------------------

void QKBaseModelGeneralSettings::registerKeys() const {
  QKModel::registerKeys();
  std::set<std::string>& names = keyNameSet();
  names.insert(kPlatformSpecificValuesKey);
  for (const std::string& platform : platformSpecificValues_->allKeys()) {
    names.insert(platform);
    if (auto* values = dynamic_cast<const engine::__Dictionary*>(platformSpecificValues_->objectForKey(platform))) {
      for (const std::string& key : values->allKeys()) names.insert(key);
    }
  }
}

void QKBaseModelGeneralSettings::packAttributes(QKPackedMap& map) const {
  QKModel::packAttributes(map);
  QKPackedMap platforms(map.zone());
  for (const std::string& platform : platformSpecificValues_->allKeys()) {
    auto* values = dynamic_cast<const engine::__Dictionary*>(platformSpecificValues_->objectForKey(platform));
    if (!values) continue;  // only a legacy dictionary can put anything else there
    QKPackedMap texts(map.zone());
    for (const std::string& key : values->allKeys()) texts.addString(key, values->valueForKey(key)->getString());
    platforms.addMap(platform, texts);
  }
  map.addMap(kPlatformSpecificValuesKey, platforms);
}

void QKBaseModelGeneralSettings::unpackAttributes(const QKPackedMap& map) {
  QKModel::unpackAttributes(map);
  unpackPlatformSpecificValues(map);
  applyLastId();
  const engine::Size& size = designSize();
  if (size.width == 0.0f && size.height == 0.0f) attr<"Design Size">()->setValue(kDefaultDesignSize, false);
}

void QKBaseModelGeneralSettings::unpackPlatformSpecificValues(const QKPackedMap& map) {
  const msgpack::object* entry = map.find(kPlatformSpecificValuesKey);
  if (!entry) return;
  QKPackedMap platforms = QKPackedMap::fromObject(*entry);
  if (platforms.isEmpty()) return;
  // Built whole before it replaces the old one, so a pack that fails half-way (a key id the
  // dictionary lacks, a value that is not text) leaves the old values in place.
  engine::RefPtr<engine::__Dictionary> replacement = engine::__Dictionary::create();
  for (const auto& [platformId, textsObject] : platforms.entries()) {
    engine::RefPtr<engine::__Dictionary> values = engine::__Dictionary::create();
    QKPackedMap texts = QKPackedMap::fromObject(textsObject);
    for (const auto& [keyId, textObject] : texts.entries()) {
      values->setObject(engine::__String::create(textObject.as<std::string>()), keyNameFor(static_cast<int>(keyId)));
    }
    replacement->setObject(values.get(), keyNameFor(static_cast<int>(platformId)));
  }
  platformSpecificValues_ = std::move(replacement);
}

void QKBaseModelGeneralSettings::applyLastId() const {
  QKModelController::getInstance()->setRuntimeIdCounter(lastId());
}

// --- dictionary forms -----------------------------------------------------------------------

void QKBaseModelGeneralSettings::initWithDictionary(const engine::__Dictionary* dictionary) {
  if (!dictionary) return;
  QKModel::initWithDictionary(dictionary);
  // Anything but a dictionary there would later be read as one.
  if (auto* platforms = dynamic_cast<engine::__Dictionary*>(dictionary->objectForKey(kPlatformSpecificValuesKey))) {
    platformSpecificValues_.reset(platforms);
  }
  readLegacyGameplay(*dictionary, legacyGameplay_);
  applyLastId();
}

engine::__Dictionary* QKBaseModelGeneralSettings::dictionary() const {
  engine::__Dictionary* form = QKModel::dictionary();
  form->setObject(platformSpecificValues_.get(), kPlatformSpecificValuesKey);
  return form;
}

// --- readers --------------------------------------------------------------------------------

std::string QKBaseModelGeneralSettings::platformSpecificValue(const std::string& platform,
                                                              const std::string& key) const {
  auto* values = dynamic_cast<const engine::__Dictionary*>(platformSpecificValues_->objectForKey(platform));
  return values ? values->valueForKey(key)->getString() : std::string();
}

// --- the one instance -----------------------------------------------------------------------

std::shared_ptr<QKModelGeneralSettings> QKModelGeneralSettings::getInstance() {
  std::shared_ptr<QKModelGeneralSettings>& slot = instanceSlot();
  if (!slot) {
    slot.reset(new QKModelGeneralSettings());
    slot->setWeakSelf(slot);
    QKModelController* controller = QKModelController::getInstance();
    controller->addSingletonClass(staticTypeId(), &releaseInstance);
    controller->addModel(slot, QKModel::kAppend);
    setKeysUserIdSource(&instanceUserId);
  }
  return slot;
}

void QKModelGeneralSettings::releaseInstance() {
  std::shared_ptr<QKModelGeneralSettings>& slot = instanceSlot();
  if (!slot) return;
  QKModelController::getInstance()->removeModel(slot);
  slot.reset();
}

std::shared_ptr<QKModel> QKModelGeneralSettings::clone(bool, bool) { return getInstance(); }

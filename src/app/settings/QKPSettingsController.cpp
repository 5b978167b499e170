#include "app/settings/QKPSettingsController.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/settings/QKScoreStores.h"
#include "base/QKDebugLog.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Services.h"
#include "engine/platform/UserDefault.h"
#include "model/QKAttributeString.h"
#include "models/QKModelAssets.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreenScene.h"
#include "package/QKModelController.h"

bool dataLoadedFlag = false;

namespace {

// Made and dropped on the main thread.
QKPSettingsController* gSettingsController = nullptr;

// The stored scripts' settings that this run's saves leave as they are, since the scripts do not
// hold them: the store's file, and why. Kept across controllers, which the launch makes anew.
struct HeldScriptSettings {
  std::string path;  // empty for none
  std::string reason;
  // A restore that was stopped is tried again at the next load; an unreadable text that could
  // not be kept aside is not.
  bool restoreAgain = false;
};
HeldScriptSettings gHeldScriptSettings;
// Why the saves since the last one that wrote the scripts' settings did not; each said once.
std::vector<std::string> gUnsavedScriptSettings;
// A game that fails to save for ever new reasons has been told enough.
constexpr std::size_t kUnsavedReasonsSaid = 8;

bool scriptSettingsHeld() {
  return !gHeldScriptSettings.path.empty() && gHeldScriptSettings.path == engine::UserDefault::getXMLFilePath();
}

std::int64_t systemClock() { return static_cast<std::int64_t>(std::time(nullptr)); }
QKPSettingsController::Clock gSettingsClock = systemClock;

constexpr char kRefillKey[] = "QKPSettingsController.refill";
// Seconds between two refill ticks.
constexpr float kRefillInterval = 1.0f;

engine::UserDefault* store() { return engine::UserDefault::getInstance(); }

// The fields of an entry between ":"; as many as there are, empty ones left out as the C
// library's tokenizer does.
std::vector<std::string> fields(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A field read as the C library reads numbers: leading digits, 0 when there are none or the
// field is missing.
long long fieldNumber(const std::vector<std::string>& parts, std::size_t index) {
  return index < parts.size() ? std::atoll(parts[index].c_str()) : 0;
}

std::string numberedKey(const char* format, int n) {
  char key[256];
  formatString(key, sizeof key, format, n);
  return key;
}

// How many numbered entries of a kind the load reads: the stored count, bounded by the entries
// under the prefix that the store holds. A count past them, or below zero, is added to
// `damage`.
int entriesToRead(const engine::UserDefault& store, const char* countKey, const char* prefix, std::string& damage) {
  const int stored = store.getIntegerForKey(countKey);
  const std::size_t held = store.numberedKeyCount(prefix);
  if (stored >= 0 && static_cast<std::size_t>(stored) <= held) return stored;
  if (!damage.empty()) damage += ", ";
  damage += std::string(countKey) + " " + std::to_string(stored) + " for " + std::to_string(held) + " entries";
  return stored < 0 ? 0 : static_cast<int>(held);
}

constexpr std::string_view kScreenPlayPrefix = "ScreenPlayed-";

std::string screenPlayKey(const std::string& screenName) {
  std::string name = screenName;
  std::replace(name.begin(), name.end(), ' ', '_');
  return std::string(kScreenPlayPrefix) + name;
}

// The keys a save writes once each (the numbered entries' counts among them).
constexpr std::string_view kOwnKeys[] = {"KW_Version",
                                         "QKP_Scores",
                                         "QKP_LockStates",
                                         "PQK_Checkpoints",
                                         "QKP_RefillPowerup_count",
                                         "QKP_Inventory_count",
                                         "QKP_Characters_count",
                                         "QKP_selectedCharacter",
                                         "QKP_removeAds",
                                         "QKP_fullscreen",
                                         "QKP_muteEffectsSound",
                                         "QKP_muteBackgroundSound",
                                         "SettingsJS"};

// The numbered entries a save writes: the prefix and a number below the count, as "%d" writes it.
struct NumberedEntries {
  std::string_view prefix;
  std::string_view countKey;
};
constexpr NumberedEntries kNumberedEntries[] = {{"QKP_RefillPowerup_", "QKP_RefillPowerup_count"},
                                                {"QKP_Inventory_", "QKP_Inventory_count"},
                                                {"QKP_Character_", "QKP_Characters_count"}};

// A stored integer as the store reads one: the whole text, else 0.
int storedInteger(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The first letters of the keys a save writes: a file of millions of other keys is judged at the
// pace of its reading.
bool mayBeOwnKey(std::string_view key) {
  static const std::array<bool, 256> firstLetters = [] {
    std::array<bool, 256> letters{};
    const auto add = [&letters](std::string_view text) { letters[static_cast<unsigned char>(text[0])] = true; };
    for (std::string_view key : kOwnKeys) add(key);
    for (const NumberedEntries& kind : kNumberedEntries) add(kind.prefix);
    add(kScreenPlayPrefix);
    return letters;
  }();
  return !key.empty() && firstLetters[static_cast<unsigned char>(key[0])];
}

// Whether the key is an entry the load reads under the counts.
bool numberedWithinCount(std::string_view key, const std::array<int, std::size(kNumberedEntries)>& counts) {
  for (std::size_t kind = 0; kind < std::size(kNumberedEntries); ++kind) {
    const std::string_view prefix = kNumberedEntries[kind].prefix;
    if (!key.starts_with(prefix)) continue;
    const std::string_view number = key.substr(prefix.size());
    if (number.empty() || (number.size() > 1 && number[0] == '0')) return false;
    int n = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
    return error == std::errc() && end == number.data() + number.size() && n >= 0 && n < counts[kind];
  }
  return false;
}

// True when the object is placed on an interface screen: one of its parents is a screen model of
// that exact class (known here by its class name).
bool onInterfaceScreen(const QKModel& object) {
  const std::vector<std::shared_ptr<QKModel>> parents = object.parents();
  return std::any_of(parents.begin(), parents.end(), [](const std::shared_ptr<QKModel>& parent) {
    return std::strcmp(parent->className(), "QKModelScreen") == 0;
  });
}

std::vector<std::shared_ptr<QKModelAssetCharacter>> characterModels() {
  return QKModelController::getInstance()->getModels<QKModelAssetCharacter>();
}

// A script's reason as part of a line: its first bytes, with line breaks and other control
// characters made blanks (a script's error text is its own).
std::string lineReason(const std::string& reason) {
  constexpr std::size_t kMaxReason = 200;
  std::string text = reason.substr(0, kMaxReason);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  if (reason.size() > kMaxReason) text += "...";
  return text;
}

// A progress store's text this short is read whatever the game holds (a world renamed since the
// save, the loading screen's models only); the bounds below are taken only past it.
constexpr std::size_t kStoreTextAlwaysRead = 256 * 1024;

// The longest text a save of the loaded game writes for each progress store. Every name a record
// is kept under is a text of the game's models: a world's name or key, a label's or a
// component's world, an unlocker's object, a model's name. Scores and lock states may be kept
// under any of them; checkpoints under those of the 2D and 3D worlds only.
struct StoreTextBounds {
  std::size_t scores = kStoreTextAlwaysRead;
  std::size_t lockStates = kStoreTextAlwaysRead;
  std::size_t checkpoints = kStoreTextAlwaysRead;
};

// The bytes of every text the model holds, its name among them.
std::size_t modelTextBytes(const QKModel& model, std::size_t* texts) {
  std::size_t bytes = model.name().size();
  std::size_t count = 1;
  for (std::size_t index = 0; index < model.attributesCount(); ++index) {
    if (const auto* text = dynamic_cast<const QKAttributeString*>(model.attributeAt(static_cast<unsigned>(index)))) {
      bytes += text->value().size();
      ++count;
    }
  }
  if (texts != nullptr) *texts += count;
  return bytes;
}

StoreTextBounds storeTextBounds(const QKModelController& controller) {
  StoreTextBounds bounds;
  std::size_t texts = 0;
  std::size_t bytes = 0;
  for (const std::shared_ptr<QKModel>& model : controller.registeredModels()) bytes += modelTextBytes(*model, &texts);
  // The global score record's name is "<qkp_score_global>".
  bounds.scores += 32 + kScoreRecordMaxChars + bytes + texts * kScoreRecordMaxChars;
  bounds.lockStates += bytes + texts * kLockStateRecordMaxChars;
  const auto addWorld = [&bounds](const QKModel& world) {
    bounds.checkpoints += modelTextBytes(world, nullptr) + kCheckpointRecordMaxChars;
  };
  for (const std::shared_ptr<QKModelScreenScene>& world : controller.modelsOfKind<QKModelScreenScene>()) {
    addWorld(*world);
  }
  for (const std::shared_ptr<QKModelScene>& scene : controller.modelsOfKind<QKModelScene>()) addWorld(*scene);
  return bounds;
}

// True once the model controller holds the whole game: its load has ended, not on a failure.
// Before (the loading screen's models only) the bounds of the game are not known.
bool wholeGameLoaded(QKModelController& controller) {
  return controller.loadState().phase == 2 && !controller.loadState().failed;
}

// What the 2D worlds of the loaded game hold: a checkpoint of a world names one of its level
// sections, or none (-1, or 0 for a checkpoint placed on the world itself). A name that no world
// has is not played, and its record is kept as it is.
QKCheckpointSectionHeld worldSections(const QKModelController& controller) {
  auto sections = std::make_shared<std::unordered_map<std::string, std::vector<std::uint32_t>>>();
  for (const std::shared_ptr<QKModelScreenScene>& world : controller.modelsOfKind<QKModelScreenScene>()) {
    std::vector<std::uint32_t>& ids = (*sections)[world->key()];
    for (const std::shared_ptr<QKModelLevelSection>& section : world->levelSections()) ids.push_back(section->id());
  }
  return [sections](const std::string& name, int index) {
    auto found = sections->find(name);
    if (found == sections->end() || index == -1 || index == 0) return true;
    // The index is the section's id as an int.
    return std::find(found->second.begin(), found->second.end(), static_cast<std::uint32_t>(index)) !=
           found->second.end();
  };
}

}  // namespace

std::string boundSaveDataEntries(std::vector<engine::UserDefault::FileEntry>& entries) {
  // The counts as the load reads them: the file's last entry of a key is the one kept.
  std::array<int, std::size(kNumberedEntries)> counts{};
  for (const engine::UserDefault::FileEntry& entry : entries) {
    if (!mayBeOwnKey(entry.key)) continue;
    for (std::size_t kind = 0; kind < std::size(kNumberedEntries); ++kind) {
      if (entry.key == kNumberedEntries[kind].countKey) counts[kind] = storedInteger(entry.value);
    }
  }
  constexpr std::size_t kLongestPlayCount = 11;  // "-2147483648"
  std::size_t screenPlays = 0;
  std::size_t unreadEntries = 0;
  std::size_t unreadBytes = 0;
  std::size_t leftOut = 0;
  std::size_t leftOutBytes = 0;
  std::string_view first;
  for (engine::UserDefault::FileEntry& entry : entries) {
    const bool mayBeOwn = mayBeOwnKey(entry.key);
    if (mayBeOwn && (std::find(std::begin(kOwnKeys), std::end(kOwnKeys), entry.key) != std::end(kOwnKeys) ||
                     numberedWithinCount(entry.key, counts))) {
      continue;
    }
    if (mayBeOwn && entry.key.starts_with(kScreenPlayPrefix) && entry.value.size() <= kLongestPlayCount &&
        screenPlays < kScreenPlaysKept) {
      ++screenPlays;
      continue;
    }
    const std::size_t bytes = entry.key.size() + entry.value.size();
    if (unreadEntries < kUnreadEntriesKept && bytes <= kUnreadBytesKept - unreadBytes) {
      ++unreadEntries;
      unreadBytes += bytes;
      continue;
    }
    entry.kept = false;
    if (leftOut++ == 0) first = entry.key;
    leftOutBytes += bytes;
  }
  if (leftOut == 0) return std::string();
  return std::to_string(leftOut) + " entries (" + std::to_string(leftOutBytes) +
         " bytes) that the game never reads, "
         "the first \"" +
         printableText(first) + "\", past the " + std::to_string(kUnreadEntriesKept) + " entries and " +
         std::to_string(kUnreadBytesKept) + " bytes of them a save keeps";
}

QKPSettingsController* QKPSettingsController::getInstance() {
  if (gSettingsController == nullptr) gSettingsController = new QKPSettingsController();
  return gSettingsController;
}

void QKPSettingsController::destroyInstance() {
  delete gSettingsController;
  gSettingsController = nullptr;
}

void QKPSettingsController::setClock(Clock clock) { gSettingsClock = clock != nullptr ? clock : systemClock; }

QKPSettingsController::QKPSettingsController() {
  // Without a director there is no frame loop to tick the refills (the data tools).
  if (engine::Scheduler* scheduler = engine::servicesIfAny().scheduler) {
    scheduler->schedule([this](float) { refillTick(); }, this, kRefillInterval, false, kRefillKey);
  }
  debugLog("settings controller create");
  QKSaveDataReader::install(this);
  QKSaveDataWriter::install(this);
  reset(false);
}

QKPSettingsController::~QKPSettingsController() {
  if (engine::Scheduler* scheduler = engine::servicesIfAny().scheduler) scheduler->unscheduleAllForTarget(this);
  if (&QKSaveDataReader::current() == this) QKSaveDataReader::install(nullptr);
  if (QKSaveDataWriter::current() == this) QKSaveDataWriter::install(nullptr);
}

void QKPSettingsController::save() {
  if (!dataLoadedFlag) {
    debugLog("[QKPSettingsController] - save while not loaded  = reset - issue prevented");
    return;
  }
  debugLog("[QKPSettingsController] - save");
  engine::UserDefault* defaults = store();
  defaults->setStringForKey("KW_Version", QKModelGeneralSettings::getInstance()->editorVersion());
  defaults->setStringForKey("QKP_Scores", scoreStoreFormat());
  defaults->setStringForKey("QKP_LockStates", lockStateStoreFormat());
  defaults->setStringForKey("PQK_Checkpoints", checkpointStoreFormat());

  char value[256];
  int n = 0;
  for (const auto& [id, timer] : refillTimers_) {
    formatString(value, sizeof value, "%u:%d:%d:%" PRId64, timer.id, timer.max, timer.duration, timer.start);
    defaults->setStringForKey(numberedKey("QKP_RefillPowerup_%d", n++), value);
  }
  defaults->setIntegerForKey("QKP_RefillPowerup_count", n);
  n = 0;
  for (const auto& [id, count] : inventory_) {
    formatString(value, sizeof value, "%u:%d", id, count);
    defaults->setStringForKey(numberedKey("QKP_Inventory_%d", n++), value);
  }
  defaults->setIntegerForKey("QKP_Inventory_count", n);
  n = 0;
  for (const auto& [key, unlocked] : characters_) {
    formatString(value, sizeof value, "%u:%d", key, unlocked ? 1 : 0);
    defaults->setStringForKey(numberedKey("QKP_Character_%d", n++), value);
  }
  defaults->setIntegerForKey("QKP_Characters_count", n);
  defaults->setIntegerForKey("QKP_selectedCharacter", selectedCharacter_);
  defaults->setBoolForKey("QKP_removeAds", adsRemoved_);
  defaults->setBoolForKey("QKP_fullscreen", fullscreen_);
  defaults->setBoolForKey("QKP_muteEffectsSound", effectsMuted_);
  defaults->setBoolForKey("QKP_muteBackgroundSound", musicMuted_);

  QKScriptSettingsText scriptSettings{false, "there is no script host"};
  // A first save's text, until the store holds one of its own.
  std::string firstText;
  if (scriptSettingsHeld()) {
    scriptSettings.problem = gHeldScriptSettings.reason;
  } else if (QKSettingsScripts* scripts = QKSettingsScripts::current()) {
    scriptSettings = scripts->settingsToJson([defaults, &firstText]() -> std::string& {
      std::string* stored = defaults->valueToRewrite("SettingsJS");
      return stored != nullptr ? *stored : firstText;
    });
  }
  if (!scriptSettings.made && scriptSettings.problem.empty()) {
    // The scripts hold no settings (their start said why): the stored ones stay, unsaid.
  } else if (scriptSettings.made) {
    if (defaults->valueToRewrite("SettingsJS") == nullptr)
      defaults->takeStringForKey("SettingsJS", std::move(firstText));
    // The line holds the text's start: a precision spares formatting tens of MiB that are cut.
    debugLog("save: %.*s", static_cast<int>(kDebugLogMaxChars), defaults->valueToRewrite("SettingsJS")->c_str());
    gUnsavedScriptSettings.clear();
  } else {
    debugLog("save JS error");
    // Said once for a reason until the scripts' settings are saved again: a game may save often,
    // and fail for two reasons in turn.
    const std::string reason = lineReason(scriptSettings.problem);
    if (std::find(gUnsavedScriptSettings.begin(), gUnsavedScriptSettings.end(), reason) ==
            gUnsavedScriptSettings.end() &&
        gUnsavedScriptSettings.size() < kUnsavedReasonsSaid) {
      debugLogWhole(
          "[QKPSettingsController] the scripts' settings were not saved (%s): %s keeps the ones saved "
          "before",
          reason.c_str(), engine::UserDefault::getXMLFilePath().c_str());
      gUnsavedScriptSettings.push_back(reason);
    }
  }
  // Complete only when every part was written.
  if (defaults->flush() && scriptSettings.made) debugLog("[QKPSettingsController] - save complete");
}

void QKPSettingsController::load(ScriptSettingsLoad scriptSettingsLoad) {
  loadInventoryMap();
  debugLog("[QKPSettingsController] - load");
  engine::UserDefault* defaults = store();
  // Each progress store's text is read in time in proportion to what a save of the game writes
  // for it: a longer one is damage, set aside, and the rest loads.
  std::optional<StoreTextBounds> bounds;
  // What is set aside as damage, said in one line below.
  std::string damage;
  std::string keptAs;  // the file as it was, kept aside once for every damaged store
  const auto readable = [this, defaults, &bounds, &keptAs](const char* key, std::size_t StoreTextBounds::*bound) {
    const std::string* text = defaults->valueToRewrite(key);
    if (text == nullptr || text->size() <= kStoreTextAlwaysRead) return true;
    QKModelController* controller = QKModelController::getInstance();
    // Read at the end of loading, when the game's bounds are known; the tables stay as they are.
    if (!wholeGameLoaded(*controller)) return false;
    if (!bounds) bounds = storeTextBounds(*controller);
    if (text->size() <= (*bounds).*bound) return true;
    setAsideDamagedStore(key, text->size(), (*bounds).*bound, keptAs);
    return true;
  };
  if (readable("QKP_Scores", &StoreTextBounds::scores)) {
    scoreStoreParse(defaults->getStringForKey("KW_Version"), defaults->getStringForKey("QKP_Scores"), false);
  }
  if (readable("QKP_LockStates", &StoreTextBounds::lockStates)) {
    lockStateStoreParse(defaults->getStringForKey("QKP_LockStates"));
  }
  if (readable("PQK_Checkpoints", &StoreTextBounds::checkpoints)) {
    // Whether a section is the world's is known once the whole game is; the end of loading reads
    // the records again.
    QKModelController* controller = QKModelController::getInstance();
    checkpointStoreParse(defaults->getStringForKey("PQK_Checkpoints"), &damage,
                         wholeGameLoaded(*controller) ? worldSections(*controller) : QKCheckpointSectionHeld());
  }

  // A count past the entries the file holds is damage (a save writes every entry it counts):
  // the loops read no further than the entries there are, and one line says so.
  const int refills = entriesToRead(*defaults, "QKP_RefillPowerup_count", "QKP_RefillPowerup_", damage);
  for (int n = 0; n < refills; ++n) {
    const std::string text = defaults->getStringForKey(numberedKey("QKP_RefillPowerup_%d", n));
    debugLog("REFILL value: %s", text.c_str());
    const std::vector<std::string> parts = fields(text);
    QKRefillTimer timer;
    timer.id = static_cast<std::uint32_t>(fieldNumber(parts, 0));
    timer.max = static_cast<int>(fieldNumber(parts, 1));
    timer.duration = static_cast<int>(fieldNumber(parts, 2));
    timer.start = fieldNumber(parts, 3);
    refillTimers_[timer.id] = timer;
    debugLog("REFILL %d: %u:%d:%d:%" PRId64, n, timer.id, timer.max, timer.duration, timer.start);
  }

  const int inventoryEntries = entriesToRead(*defaults, "QKP_Inventory_count", "QKP_Inventory_", damage);
  debugLog("invenotory count: %d", inventoryEntries);
  for (int n = 0; n < inventoryEntries; ++n) {
    const std::string key = numberedKey("QKP_Inventory_%d", n);
    const std::string text = defaults->getStringForKey(key);
    debugLog("load invenotory: %s = %s", key.c_str(), text.c_str());
    const std::vector<std::string> parts = fields(text);
    inventory_[static_cast<std::uint32_t>(fieldNumber(parts, 0))] = static_cast<int>(fieldNumber(parts, 1));
  }

  const int characterEntries = entriesToRead(*defaults, "QKP_Characters_count", "QKP_Character_", damage);
  debugLog("characters count: %d", characterEntries);
  for (int n = 0; n < characterEntries; ++n) {
    const std::string key = numberedKey("QKP_Character_%d", n);
    const std::string text = defaults->getStringForKey(key);
    debugLog("load character: %s = %s", key.c_str(), text.c_str());
    const std::vector<std::string> parts = fields(text);
    characters_[static_cast<std::uint32_t>(fieldNumber(parts, 0))] = fieldNumber(parts, 1) == 1;
  }
  // Said once for a file: the save data is read again at the end of loading and on every
  // return to the foreground.
  static std::string reportedDamage;
  const std::string path = engine::UserDefault::getXMLFilePath();
  if (!damage.empty() && reportedDamage != path + '\n' + damage) {
    reportedDamage = path + '\n' + damage;
    debugLogWhole("[QKPSettingsController] the save data %s is damaged (%s): the rest of it loads", path.c_str(),
                  damage.c_str());
  }

  selectedCharacter_ = defaults->getIntegerForKey("QKP_selectedCharacter");
  // An index that names no character (a changed game, a damaged file) selects none.
  if (selectedCharacter_ < 0 || static_cast<std::size_t>(selectedCharacter_) >= characterModels().size()) {
    selectedCharacter_ = -1;
  }
  adsRemoved_ = defaults->getBoolForKey("QKP_removeAds");
  fullscreen_ = defaults->getBoolForKey("QKP_fullscreen");
  effectsMuted_ = defaults->getBoolForKey("QKP_muteEffectsSound");
  musicMuted_ = defaults->getBoolForKey("QKP_muteBackgroundSound");

  if (scriptSettingsLoad == ScriptSettingsLoad::kKeepRunning) {
    // The running game's own are newer than any stored (the background step saved them): its
    // Settings object, its values and the references scripts keep into it stay as they are.
    debugLog("[QKPSettingsController] - load complete");
    return;
  }
  // No stored text holds a NUL: this default tells a missing key from an empty text.
  static const std::string kNothingStored(1, '\0');
  const std::string scriptSettings = defaults->getStringForKey("SettingsJS", kNothingStored);
  if (scriptSettings == kNothingStored || (scriptSettingsHeld() && !gHeldScriptSettings.restoreAgain)) {
    // Nothing to read: a first run (nothing is wrong), or a stored text already found unreadable.
  } else if (scriptSettings.empty()) {
    debugLog("error Loading JS");
  } else if (scriptSettings.size() > kScriptSettingsMaxBytes) {
    // No save writes such a text: it is damage, and it is refused before the scripts see it.
    setAsideUnreadableScriptSettings("the stored text is " + std::to_string(scriptSettings.size()) +
                                     " bytes, more than the " + std::to_string(kScriptSettingsMaxBytes) +
                                     " bytes a save keeps");
  } else {
    debugLog("loading JS Settings: %.*s", static_cast<int>(kDebugLogMaxChars), scriptSettings.c_str());
    restoreScriptSettings(scriptSettings);
  }
  debugLog("[QKPSettingsController] - load complete");
}

void QKPSettingsController::restoreScriptSettings(const std::string& text) {
  QKSettingsScripts* scripts = QKSettingsScripts::current();
  if (scripts == nullptr) return;
  const QKScriptSettingsRestore restore = scripts->jsonToSettings(text);
  switch (restore.outcome) {
    case QKScriptSettingsRestore::Outcome::kTaken:
      if (scriptSettingsHeld()) gHeldScriptSettings = HeldScriptSettings();
      return;
    case QKScriptSettingsRestore::Outcome::kRefused:
      setAsideUnreadableScriptSettings(restore.problem);
      return;
    case QKScriptSettingsRestore::Outcome::kStopped:
      break;
  }
  // Nothing is known of the text: it is kept as stored, and the saves leave it so until a load
  // restores it.
  const std::string path = engine::UserDefault::getXMLFilePath();
  const std::string reason = lineReason(restore.problem);
  HeldScriptSettings held{path, "the stored ones were not restored: " + reason, true};
  const bool saidBefore = scriptSettingsHeld() && gHeldScriptSettings.reason == held.reason;
  gHeldScriptSettings = std::move(held);
  if (saidBefore) return;
  debugLogWhole(
      "[QKPSettingsController] the scripts' settings stored in %s were not restored (%s): the game goes on "
      "without them, and its saves keep the stored ones until they are restored",
      path.c_str(), reason.c_str());
}

void QKPSettingsController::setAsideDamagedStore(const char* key, std::size_t bytes, std::size_t longest,
                                                 std::string& keptAs) {
  engine::UserDefault* defaults = store();
  const std::string path = engine::UserDefault::getXMLFilePath();
  std::string outcome = "the game starts without it";
  if (engine::UserDefault::isWritable()) {
    std::string failure;
    if (keptAs.empty()) keptAs = defaults->keepCopyAside(failure);
    outcome = !keptAs.empty() ? "the file is kept as " + keptAs + ", and the game starts without it"
                              : "the file cannot be kept aside (" + failure + "): the game starts without it";
  }
  // Its memory freed now; the next save writes the game's own.
  defaults->deleteValueForKey(key);
  debugLogWhole(
      "[QKPSettingsController] the save data's %s in %s is %zu bytes, more than the %zu bytes a save of "
      "this game writes: %s",
      key, path.c_str(), bytes, longest, outcome.c_str());
}

void QKPSettingsController::setAsideUnreadableScriptSettings(const std::string& problem) {
  // The game starts without them; the next save writes what the scripts keep from now on.
  gHeldScriptSettings = HeldScriptSettings();
  QKSettingsScripts* scripts = QKSettingsScripts::current();
  if (scripts != nullptr && scripts->exists()) scripts->resetSettings();
  engine::UserDefault* defaults = store();
  const std::string path = engine::UserDefault::getXMLFilePath();
  const std::string reason = lineReason(problem);
  if (!engine::UserDefault::isWritable()) {
    // This run writes nothing: the file stays as it is.
    defaults->deleteValueForKey("SettingsJS");
    debugLogWhole(
        "[QKPSettingsController] the scripts' settings stored in %s cannot be read (%s): the game starts "
        "without them",
        path.c_str(), reason.c_str());
    return;
  }
  std::string failure;
  const std::string kept = defaults->keepCopyAside(failure);
  if (!kept.empty()) {
    defaults->deleteValueForKey("SettingsJS");
    debugLogWhole(
        "[QKPSettingsController] the scripts' settings stored in %s cannot be read (%s): the file is kept "
        "as %s, and the game starts without them",
        path.c_str(), reason.c_str(), kept.c_str());
    return;
  }
  // Nowhere to keep them: the saves of this run leave the stored text as it is.
  gHeldScriptSettings = HeldScriptSettings{path, "the stored ones could not be read nor kept aside", false};
  debugLogWhole(
      "[QKPSettingsController] the scripts' settings stored in %s cannot be read (%s) and the file cannot "
      "be kept aside (%s): the game starts without them, and this run does not save over them",
      path.c_str(), reason.c_str(), failure.c_str());
}

void QKPSettingsController::reset(bool deleteFile) {
  const std::vector<std::shared_ptr<QKModelAssetCharacter>> characters = characterModels();
  // The first character is always there to play; the others by their purchase method.
  characters_[0] = true;
  for (std::size_t index = 1; index < characters.size(); ++index) {
    characters_[static_cast<std::uint32_t>(index)] = characters[index]->purchaseMethod() == "kFree";
  }
  selectedCharacter_ = 0;
  refillTimers_.clear();
  inventory_.clear();
  loadInventoryMap();
  QKSettingsScripts* scripts = QKSettingsScripts::current();
  if (scripts != nullptr && scripts->exists()) scripts->resetSettings();
  if (deleteFile) {
    gHeldScriptSettings = HeldScriptSettings();
    // A store that another copy of the game owns is left to it.
    const std::string path = engine::UserDefault::getXMLFilePath();
    if (!path.empty() && engine::UserDefault::isWritable()) std::remove(path.c_str());
    engine::UserDefault::purgeSharedUserDefault();
  }
}

void QKPSettingsController::loadInventoryMap() {
  debugLog("[QKPSettingsController] - loadInventoryMap");
  QKModelController* controller = QKModelController::getInstance();
  for (const std::shared_ptr<QKModelObjectButtonPowerup>& button :
       controller->getModels<QKModelObjectButtonPowerup>()) {
    if (!onInterfaceScreen(*button) || button->maxRefill() <= 0.0f) continue;
    if (!controller->getModel<QKModelAssetPowerup>(button->powerupSelectionId())) continue;
    const int refill = static_cast<int>(button->maxRefill());
    inventory_[button->powerupSelectionId()] = refill;
    debugLog("[QKPSettingsController] - refill - %d", refill);
  }
}

void QKPSettingsController::startRefill(std::uint32_t id, int minutes, int max) {
  if (refillTimers_.count(id) != 0 || inventory_[id] >= max) return;
  refillTimers_[id] = QKRefillTimer{gSettingsClock(), minutes * 60, id, max};
}

int QKPSettingsController::refillSecondsLeft(std::uint32_t id) const {
  auto found = refillTimers_.find(id);
  if (found == refillTimers_.end()) return 0;
  return static_cast<int>(found->second.start + found->second.duration - gSettingsClock());
}

void QKPSettingsController::refillTick() {
  const std::int64_t now = gSettingsClock();
  std::vector<std::uint32_t> due;
  for (const auto& [id, timer] : refillTimers_) {
    // Compared in 32 bits, as the timers have always been.
    if (static_cast<std::int32_t>(now - timer.start) >= timer.duration) {
      inventory_[id] += 1;
      due.push_back(id);
    }
  }
  for (std::uint32_t id : due) {
    const QKRefillTimer timer = refillTimers_[id];
    refillTimers_.erase(id);
    if (inventory_[id] < timer.max) startRefill(id, timer.duration / 60, timer.max);
  }
}

int QKPSettingsController::inventoryCount(const QKModel* model) {
  return model != nullptr ? inventory_[model->id()] : 0;
}

void QKPSettingsController::setInventoryCount(const QKModel* model, int count) {
  if (model != nullptr) inventory_[model->id()] = count;
}

bool QKPSettingsController::isCharacterUnlocked(int index) {
  const auto key = static_cast<std::uint32_t>(index);
  auto found = characters_.find(key);
  if (found != characters_.end()) return found->second;
  const std::vector<std::shared_ptr<QKModelAssetCharacter>> characters = characterModels();
  const bool free = index >= 0 && static_cast<std::size_t>(index) < characters.size() &&
                    characters[static_cast<std::size_t>(index)]->purchaseMethod() == "kFree";
  characters_[key] = free;
  return free;
}

void QKPSettingsController::unlockCharacter(int index) { characters_[static_cast<std::uint32_t>(index)] = true; }

int QKPSettingsController::screenPlayCount(const std::string& screenName) {
  return store()->getIntegerForKey(screenPlayKey(screenName));
}

void QKPSettingsController::incrementScreenPlayCount(const std::string& screenName) {
  const std::string key = screenPlayKey(screenName);
  store()->setIntegerForKey(key, store()->getIntegerForKey(key) + 1);
  store()->flush();
}

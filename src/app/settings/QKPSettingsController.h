// The save-data controller: the power-up inventory with its refill timers, the character
// unlocks and the selected character, the player flags (ads removed, low performance, full
// screen, effects muted, music muted) and the language; it writes them, with the score,
// lock-state and checkpoint stores and the game scripts' own settings, to the engine's
// user-defaults store, and reads them back. Play counts of interface screens live directly in
// the store. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/UserDefault.h"
#include "models/QKModelHostServices.h"

class QKModel;

// Set once loading has finished and every model is present (the application delegate sets it,
// nothing clears it); saving is refused before. Main thread only.
extern bool dataLoadedFlag;

// The longest text of the scripts' settings a save keeps, in bytes of UTF-8; a longer stored text
// is not given to the scripts.
inline constexpr std::size_t kScriptSettingsMaxBytes = 32u * 1024u * 1024u;

// The deepest the scripts' settings may nest (objects and arrays within one another, the settings
// themselves counted) for a save to keep them: deeper ones are refused, whatever the room the
// save's call finds on the stack, so that what a save keeps the next saves make again.
inline constexpr std::size_t kScriptSettingsMaxDepth = 2000;

// The largest store file a save writes: the scripts' settings with every byte written as the
// longest escape of the file ("&apos;", six bytes), and room for the player's own keys. A larger
// file is damage, refused before it is read.
inline constexpr std::size_t kSaveFileMaxBytes = 6 * kScriptSettingsMaxBytes + 16u * 1024u * 1024u;

// What a store file keeps of the entries the game never reads (keys of an older or newer player, a
// numbered entry past its count): a small total, in file order. Past it they are left out.
inline constexpr std::size_t kUnreadEntriesKept = 256;
inline constexpr std::size_t kUnreadBytesKept = 16u * 1024u;
// The most plays of interface screens a store file keeps, one entry a screen.
inline constexpr std::size_t kScreenPlaysKept = 4096;

// The save data's bound on a store file's entries (engine::UserDefault::setEntryBound): every
// entry a save writes is kept (numbered ones within their count), and of the others the small
// total above; the rest are marked, and said in a few words naming the first.
std::string boundSaveDataEntries(std::vector<engine::UserDefault::FileEntry>& entries);

// What "SettingsToJSON" gave: a text a save keeps (written where the save asked), or why there is
// none.
struct QKScriptSettingsText {
  bool made = false;
  // Without a text: why, in a few words ("TypeError: cyclic object value"); empty when the scripts
  // hold no settings to save (the player's own start-up scripts were missing, said at the start).
  std::string problem;
};

// What became of a stored text given to "JSONToSettings".
struct QKScriptSettingsRestore {
  enum class Outcome {
    kTaken,    // the scripts took it (or there is no script host to give it to)
    kRefused,  // the scripts could not take it: an error, no such function
    kStopped,  // the host stopped the call (a quit, the call budget, the memory bound) or did not
               // make it: nothing is known of the text
  };
  Outcome outcome = Outcome::kTaken;
  // Without kTaken: why, in a few words.
  std::string problem;
};

// The game scripts' settings functions, as the save data calls them. The script layer installs
// the real ones; without them there is no script host, and the save data logs as for a game
// whose scripts define no such functions.
class QKSettingsScripts {
 public:
  virtual ~QKSettingsScripts() = default;
  // True once the script host has been made.
  virtual bool exists() const = 0;
  // What "SettingsToJSON" returns when it is a string a save keeps, written into the string that
  // `room` answers: asked once the text is known to be kept, it is the store's own, whose storage
  // serves again (a save writes tens of MiB at a time). Otherwise (no such function, an error,
  // another kind of result, a text a save does not keep) why there is no text; `room` is not asked.
  virtual QKScriptSettingsText settingsToJson(const std::function<std::string&()>& room) = 0;
  // Calls "JSONToSettings" with the text.
  virtual QKScriptSettingsRestore jsonToSettings(const std::string& text) = 0;
  // Calls "ResetSettings".
  virtual void resetSettings() = 0;

  // The installed functions, or null.
  static QKSettingsScripts* current();
  // Not owned; null removes them.
  static void install(QKSettingsScripts* scripts);
};

// A refill timer of the inventory: from `start` (seconds since 1970) the count of `id` grows by
// one every `duration` seconds until it reaches `max`.
struct QKRefillTimer {
  std::int64_t start = 0;
  int duration = 0;
  std::uint32_t id = 0;
  int max = 0;
};

class QKPSettingsController final : public QKSaveDataReader, public QKSaveDataWriter {
 public:
  // Seconds since 1970; tests install their own.
  using Clock = std::int64_t (*)();

  // The controller, made on first use on the main thread; it is the models' save-data reader
  // and writer while it lives.
  static QKPSettingsController* getInstance();
  // Deletes the controller; the next getInstance makes a fresh one (the application delegate
  // does so at launch).
  static void destroyInstance();
  // Null goes back to the system clock.
  static void setClock(Clock clock);
  ~QKPSettingsController() override;
  QKPSettingsController(const QKPSettingsController&) = delete;
  QKPSettingsController& operator=(const QKPSettingsController&) = delete;

  // What a load does with the scripts' settings: gives them the stored ones (start-up, end of
  // loading), or leaves the running game's as they are (a return to the foreground).
  enum class ScriptSettingsLoad { kRestore, kKeepRunning };
  // Reads the save data over what is in memory: entries read replace those of the same id,
  // others stay.
  void load(ScriptSettingsLoad scriptSettings = ScriptSettingsLoad::kRestore);
  // Writes every save-data key and flushes the store; refused, with a log line, until
  // dataLoadedFlag is set.
  void save() override;
  // Unlocks the first character and the free ones and locks the others, selects the first,
  // empties the inventory and the refill timers and seeds the inventory again, and lets the
  // scripts reset theirs. With deleteFile the store's file is deleted too. Flags and the score,
  // lock-state and checkpoint stores are left as they are.
  void reset(bool deleteFile);

  // Every power-up button on a screen with a "Max Refill" fills its power-up's count.
  void loadInventoryMap();
  // Starts refilling the id unless a timer runs for it or its count has reached max.
  void startRefill(std::uint32_t id, int minutes, int max);
  // Seconds until the id's timer adds one; 0 without a timer.
  int refillSecondsLeft(std::uint32_t id) const;
  // What the scheduler runs every second: every timer that has run out adds one to its count
  // and starts again until the count reaches its max.
  void refillTick();
  const std::map<std::uint32_t, QKRefillTimer>& refillTimers() const { return refillTimers_; }

  // The count of the model's runtime id (0 for a null model).
  int inventoryCount(const QKModel* model);
  void setInventoryCount(const QKModel* model, int count);
  int inventoryCountForId(std::uint32_t id) { return inventory_[id]; }
  void setInventoryCountForId(std::uint32_t id, int count) { inventory_[id] = count; }

  // Characters by their index in the model controller's list of character asset models. A
  // character not yet entered is unlocked when its purchase method is "kFree"; the answer is
  // kept.
  bool isCharacterUnlocked(int index);
  void unlockCharacter(int index) override;

  void setLanguage(const std::string& language) { language_ = language; }
  const std::string& language() const { return language_; }

  // The index of the selected character; -1 when the saved index names no character.
  int selectedCharacter() const override { return selectedCharacter_; }
  void setSelectedCharacter(int index) { selectedCharacter_ = index; }
  // True once the player has removed the ads: no ads are shown and screens stop counting shows.
  bool isAdsRemoved() const override { return adsRemoved_; }
  void setAdsRemoved(bool removed) { adsRemoved_ = removed; }
  bool isFullscreen() const { return fullscreen_; }
  void setFullscreen(bool fullscreen) { fullscreen_ = fullscreen; }
  // Set at launch when showing the loading screen took long: costly effects are left out.
  bool isLowPerformance() const { return lowPerformance_; }
  void setLowPerformance(bool low) { lowPerformance_ = low; }
  bool isEffectsMuted() const { return effectsMuted_; }
  void setEffectsMuted(bool muted) { effectsMuted_ = muted; }
  bool isMusicMuted() const { return musicMuted_; }
  void setMusicMuted(bool muted) { musicMuted_ = muted; }

  // Plays of an interface screen, kept in the store under "ScreenPlayed-" and the name with its
  // blanks made "_"; the increment is written at once.
  static int screenPlayCount(const std::string& screenName);
  static void incrementScreenPlayCount(const std::string& screenName);

 private:
  QKPSettingsController();
  // A progress store's text longer than any save of the game writes (`longest` bytes): damage.
  // The file is kept aside whole (once for a load: `keptAs` is its copy, empty until made), the
  // text dropped from the store, and one line names the key.
  void setAsideDamagedStore(const char* key, std::size_t bytes, std::size_t longest, std::string& keptAs);
  // A stored "SettingsJS" that the scripts could not take: the file is kept aside whole under a
  // new name and the text dropped from the store, so that the next save writes what the scripts
  // keep from now on; without a file kept, the saves of this run leave the text as it is.
  void setAsideUnreadableScriptSettings(const std::string& problem);
  // Gives the stored text to the scripts; the outcome decides what the saves do with it.
  void restoreScriptSettings(const std::string& text);

  std::map<std::uint32_t, QKRefillTimer> refillTimers_;
  std::map<std::uint32_t, int> inventory_;
  std::map<std::uint32_t, bool> characters_;
  bool adsRemoved_ = false;
  bool lowPerformance_ = false;
  bool fullscreen_ = false;
  bool effectsMuted_ = false;
  bool musicMuted_ = false;
  int selectedCharacter_ = 0;
  std::string language_ = "EN";
};

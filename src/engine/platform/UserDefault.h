// The user-defaults store: the player's save data as keys and values in one file.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/FileUtils.h"

namespace engine {

// Keys and values are texts; integers and booleans are kept as their text ("42", "true").
// Changes stay in memory until `flush` writes the whole store to its file, which
// replaces the old file in one step: a crash leaves the last saved file, never a mix.
// The file is an XML document; keys and values are escaped so that any text round-trips,
// but a text ends at its first NUL byte. Main thread only.
class UserDefault {
 public:
  // The store, read from its file on first use.
  static UserDefault* getInstance();
  // Drops the store without writing it; the next getInstance reads the file again.
  static void destroyInstance();
  // The older name of destroyInstance, kept because game code still calls it.
  static void purgeSharedUserDefault() { destroyInstance(); }

  // The full path of the store's file: "UserDefault.xml" in the user's data folder
  // (FileUtils::getWritablePath), or the path given to setXMLFilePath. Empty when there
  // is no data folder; the store then lives in memory only.
  static std::string getXMLFilePath();
  // Moves the store to another file (tests). The current store is dropped without
  // writing, so that the next getInstance reads the new file. An empty path goes back
  // to the default one.
  static void setXMLFilePath(const std::string& fullPath);
  // With false the store still reads its file but never writes or deletes it: flush
  // answers false without writing (another program owns the file, and said so). Kept
  // across destroyInstance and setXMLFilePath; true at start.
  static void setWritable(bool writable);
  static bool isWritable();

  // Absent keys give the default: "", 0 or false unless one is passed. A value that is
  // not an integer (or "true"/"false") also gives the default.
  std::string getStringForKey(std::string_view key, const std::string& defaultValue = std::string()) const;
  int getIntegerForKey(std::string_view key, int defaultValue = 0) const;
  bool getBoolForKey(std::string_view key, bool defaultValue = false) const;

  void setStringForKey(std::string_view key, std::string_view value);
  // The same, taking the text's storage: no copy of a long text (the scripts' settings).
  void takeStringForKey(std::string_view key, std::string&& value);
  // The stored text of the key, to be written over in place (its storage serves again: a value
  // may run to tens of MiB); null when the key is absent. What is written must hold no NUL.
  std::string* valueToRewrite(std::string_view key);
  void setIntegerForKey(std::string_view key, int value);
  void setBoolForKey(std::string_view key, bool value);
  void deleteValueForKey(std::string_view key);
  // How many keys are the prefix followed by a decimal number ("Item_0", "Item_17"): the
  // numbered entries the store holds under the prefix.
  std::size_t numberedKeyCount(std::string_view prefix) const;

  // Writes the whole store to its file. False, with a log line, when it could not be
  // written; false without one when the file could not be read when the store started (its
  // start said so). The file then keeps its previous content. The line is said once for a
  // failure that lasts, until a flush succeeds.
  bool flush();
  // Called on the flushing thread as the file's writing begins (true) and ends (false): the
  // sync to disk waits off the processor, and the script host counts that wait to the budget of
  // the call into scripts that saves.
  using WriteWatcher = void (*)(bool begins);
  static void setWriteWatcher(WriteWatcher watcher);
  // The largest file the store reads: a larger one is damage (no save writes it), refused by its
  // size before it is read, and moved aside as a file that does not parse is. No bound at start.
  static void setMaxFileBytes(std::size_t bytes);
  // An entry of the store's file, as its load finds it; `kept` false leaves it out of the store.
  struct FileEntry {
    std::string_view key;
    std::string_view value;
    bool kept = true;
  };
  // What the program keeps of a file's entries, judged before any is kept: marks the entries it
  // never reads past a small total (kept false), and says which in a few words, naming a key;
  // empty when every entry is kept.
  using EntryBound = std::string (*)(std::vector<FileEntry>& entries);
  // A file with entries left out is kept aside whole, as a value the program cannot use is, with
  // one line, and the store starts without them: its saves then write no more of them. Without a
  // bound (the start) every entry is kept.
  static void setEntryBound(EntryBound bound);
  // Flushes the store when it has been made, and makes none: for an end that cannot go through
  // the program's own quitting. False when there is none or it could not be written.
  static bool flushIfMade();
  // For a value of the file that the program cannot use and its next save would replace: keeps
  // the file as it lies on disk, whole, under the name a damaged file is moved to beside it
  // ("UserDefault.xml.damaged-" and the time). The kept file's path; empty, with the reason in
  // `failure`, when none could be kept (no file, a store that is not written).
  std::string keepCopyAside(std::string& failure) const;

  ~UserDefault() = default;
  UserDefault(const UserDefault&) = delete;
  UserDefault& operator=(const UserDefault&) = delete;

 private:
  explicit UserDefault(std::string filePath);

  // Fills the store from its file, once the temporary files of interrupted saves are gone.
  // A missing file is a first run; a file that reads but is no store (damaged) is moved
  // aside (kept for the user, never overwritten) and the store starts empty; a file that
  // cannot be read starts the store empty too, and flush then leaves the file alone.
  void load();
  // Hands the store's file text to the writer, a piece at a time; false once a write failed.
  bool writeText(const FileUtils::PieceWriter& writer) const;
  // Writes the store over its file, watched; false with errno set on failure.
  bool writeFile() const;

  std::string filePath_;
  std::string unreadable_;  // why the file could not be read; empty when it could
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace engine

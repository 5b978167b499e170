// Access to the player's files: resources below the resource root, and the user's data.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Resources ("data/...", "shaders/...", "scripts/...", "Default.png") are named relative
// to the resource root: the folder that holds the executable, or the working folder
// when that cannot be found. Every operation is safe to call from any thread (the
// loading thread reads packs through it).
// What to do about a game's file that is missing or unreadable, the end of its line: "copy the
// export's data/atlases again" below a "data" folder (its folder from there), "copy the export's
// NAME beside qkplayer" in the resource root, else "copy the game's files again".
std::string copyAgainAdvice(std::string_view path);

class FileUtils {
 public:
  static FileUtils* getInstance();
  // The older name of getInstance, kept because game code still calls it.
  static FileUtils* sharedFileUtils() { return getInstance(); }

  // The resource root, ending with '/'.
  std::string getResourceRoot() const;
  // Moves the resource root (tests; a relative folder is taken from the working folder).
  void setResourceRoot(const std::string& folder);

  // The full path of a resource name: a relative name is joined to the resource root,
  // an absolute one is returned unchanged. Empty for an empty name, and for a name whose
  // ".." parts would lead out of the resource root; the caller reports it. The file need
  // not exist.
  std::string fullPathForFilename(std::string_view filename) const;
  // True when the name resolves to an existing regular file.
  bool isFileExist(std::string_view filename) const;

  // The whole file, bytes unchanged (there is no text mode); empty when it is missing
  // or unreadable.
  std::vector<std::uint8_t> getDataFromFile(std::string_view filename) const;
  // The same as text; empty when the file is missing.
  std::string getStringFromFile(std::string_view filename) const;
  // The whole file in a new buffer that the caller releases with free(); `*size` gets its
  // length. "rb" and "rt" read the same bytes. Null and size 0 when the file is missing,
  // unreadable or empty.
  unsigned char* getFileData(std::string_view filename, const char* mode, ssize_t* size) const;

  // Replace the file at `fullPath` as a whole: a reader sees the old content or the new
  // one, never a mix, and a failed write leaves the old file. The folder must exist.
  // False on failure, with errno telling why.
  bool writeStringToFile(std::string_view text, const std::string& fullPath) const;
  bool writeDataToFile(std::span<const std::uint8_t> bytes, const std::string& fullPath) const;
  // The same for a file made of pieces: `write` hands them, in order, to the writer it is given,
  // which answers false once writing failed; `write` answers false to give up. No piece is kept
  // beyond the call that hands it over.
  using PieceWriter = std::function<bool(std::string_view piece)>;
  bool writePiecesToFile(const std::function<bool(const PieceWriter&)>& write, const std::string& fullPath) const;
  // Removes what interrupted writes of the file at `fullPath` left beside it: the temporary
  // files of processes that no longer run (a kill in the middle of a write), and this
  // process's own, so call it before this process writes the file. Those of a process that
  // still runs are left to it.
  void removeStaleTemporaryFiles(const std::string& fullPath) const;
  // For a process about to end while another of its threads may be in a write (a quit's deadline
  // cuts it): removes the temporary files of the writes in progress and keeps any thread from
  // starting or finishing one, so that the end leaves each file as its last whole write left it
  // and nothing beside it. Any thread; the process must end right after.
  static void endWritesForTheExit();

  // Reads the regular file at a full path whole. 0, or the errno of the failure (EISDIR
  // for a folder, EINVAL for another kind of file); `bytes` is then empty.
  static int readFileAtPath(const std::string& fullPath, std::vector<std::uint8_t>& bytes);
  // Why a file read as `bytes` by readFileAtPath with the result `error` gives nothing: the
  // system's reason, or "it is empty".
  static std::string unreadableReason(int error);

  // Why getWritablePath gave no folder although it knew where the folder goes: the folder
  // (ending with '/') and the errno of the step that failed.
  struct WritablePathFailure {
    std::string folder;
    int error = 0;
  };
  // The folder for save data, ending with '/': "qkplayer" under $XDG_DATA_HOME, or under
  // ~/.local/share when that is not set. Created when missing; empty when it cannot be, and
  // then `failure`, when given, says why (it is left alone when no home folder is known).
  std::string getWritablePath(WritablePathFailure* failure = nullptr) const;

 private:
  FileUtils();

  mutable std::mutex mutex_;  // guards root_
  std::string root_;
};

}  // namespace engine

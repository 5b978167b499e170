// Derives the WinZip AES keys of a walk's entries on worker threads, ahead of the thread
// that reads the entries.
//
// The key derivation (a millisecond or so per entry) is nearly all the cost of reading an
// AES package, and each entry has its own salt, so entries' keys can be derived in any
// order. The reading thread still opens and reads the entries one after another, in the
// walk's order; the workers stay at most `window` entries ahead of it, so a walk that ends
// early wastes little. When the reader asks for a key that no worker has started, it
// derives it itself: with no worker, or with every worker busy, nothing waits.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "package/QKWinZipAes.h"

class QKWinZipAesKeyPipeline {
 public:
  struct Entry {
    std::uint64_t index;  // the entry's index in the archive
    std::array<std::uint8_t, kWinZipAesMaxKeySize / 2> salt;
    std::size_t keySize;
  };

  // Starts `workers` threads (fewer when the system refuses more) over the entries in the
  // order they will be read. The password is kept, and wiped, by the pipeline.
  QKWinZipAesKeyPipeline(std::string_view password, std::vector<Entry> order, std::size_t workers, std::size_t window);
  // Stops the workers (each finishes the key it is deriving) and waits for them.
  ~QKWinZipAesKeyPipeline();
  QKWinZipAesKeyPipeline(const QKWinZipAesKeyPipeline&) = delete;
  QKWinZipAesKeyPipeline& operator=(const QKWinZipAesKeyPipeline&) = delete;

  // The keys of entry `index` for `password`: the next entry of the order that has this
  // index; the entries before it that were never asked for are dropped. False when the
  // password is not the pipeline's or the rest of the order lacks the entry: the caller
  // derives the keys itself.
  bool take(std::uint64_t index, std::string_view password, QKWinZipAesKeys& keys);

  std::size_t workerCount() const { return workers_.size(); }

  // Processors this process may run on (its affinity), at least 1.
  static std::size_t availableProcessors();

 private:
  enum class State { kWaiting, kDeriving, kDone, kTaken };
  struct Slot {
    State state = State::kWaiting;
    QKWinZipAesKeys keys;
  };

  void work();

  std::string password_;
  std::vector<Entry> order_;
  std::vector<Slot> slots_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable keyDerived_;
  std::size_t consumer_ = 0;  // the position of the next entry the reader takes
  std::size_t next_ = 0;      // the position the workers take next
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

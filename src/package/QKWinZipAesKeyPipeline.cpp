/*
 * Worker threads and one reader share a slot per entry, guarded by one mutex. A slot goes from
 * waiting through deriving to done, and the reader marks it taken; the slow derivation itself runs
 * unlocked. The reader's position only moves forward, and it bounds how far ahead the workers go.
 */
#include "package/QKWinZipAesKeyPipeline.h"

#include <sched.h>
#include <string.h>  // explicit_bzero

#include <algorithm>
#include <system_error>

QKWinZipAesKeyPipeline::QKWinZipAesKeyPipeline(std::string_view password, std::vector<Entry> order, std::size_t workers,
                                               std::size_t window)
    : password_(password), order_(std::move(order)), slots_(order_.size()), window_(std::max<std::size_t>(window, 1)) {
  workers = std::min(workers, order_.size());
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers; the reader derives what they do not
    }
  }
}

QKWinZipAesKeyPipeline::~QKWinZipAesKeyPipeline() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a worker between its check and its wait can't miss the wake-up.
    stopping_ = true;
  }
  workAvailable_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  // Only after the joins, since workers read the password without the lock.
  if (!password_.empty()) explicit_bzero(password_.data(), password_.size());
  // The slots' keys wipe themselves.
}

std::size_t QKWinZipAesKeyPipeline::availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  // hardware_concurrency() may return 0 when the count is unknown.
  return std::max(std::thread::hardware_concurrency(), 1u);
}

void QKWinZipAesKeyPipeline::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) return;
    // Jumps over entries the reader has already passed.
    next_ = std::max(next_, consumer_);
    while (next_ < slots_.size() && slots_[next_].state != State::kWaiting) ++next_;
    // With consumer_ at 3 and a window of 4, positions 3 to 6 may start and 7 waits.
    if (next_ >= slots_.size() || next_ >= consumer_ + window_) {
      workAvailable_.wait(lock);
      continue;
    }
    const std::size_t position = next_++;
    slots_[position].state = State::kDeriving;
    const Entry& entry = order_[position];
    // The password and the order never change after construction, so they can be read unlocked.
    lock.unlock();
    QKWinZipAesKeys keys;
    keys.derive(password_, entry.salt.data(), entry.keySize);
    lock.lock();
    slots_[position].keys = keys;
    slots_[position].state = State::kDone;
    keyDerived_.notify_all();
  }
}

bool QKWinZipAesKeyPipeline::take(std::uint64_t index, std::string_view password, QKWinZipAesKeys& keys) {
  if (password != password_) return false;
  std::unique_lock lock(mutex_);
  std::size_t position = consumer_;
  while (position < order_.size() && order_[position].index != index) ++position;
  // Nothing has been changed yet, so a failed lookup leaves the pipeline as it was.
  if (position == order_.size()) return false;
  // Entries passed over are never read: their keys go.
  for (std::size_t skipped = consumer_; skipped < position; ++skipped) {
    if (slots_[skipped].state == State::kDone) slots_[skipped].keys.wipe();
    if (slots_[skipped].state != State::kDeriving) slots_[skipped].state = State::kTaken;
  }
  consumer_ = position + 1;
  Slot& slot = slots_[position];
  if (slot.state == State::kWaiting) {
    // Claimed before unlocking, so no worker derives the same entry.
    slot.state = State::kTaken;
    lock.unlock();
    workAvailable_.notify_all();
    keys.derive(password_, order_[position].salt.data(), order_[position].keySize);
    return true;
  }
  // The window has moved on, so idle workers may start while the reader waits.
  workAvailable_.notify_all();
  // Here the slot is deriving or done, so a worker is sure to finish it.
  keyDerived_.wait(lock, [&slot] { return slot.state == State::kDone; });
  keys = slot.keys;
  slot.keys.wipe();
  slot.state = State::kTaken;
  return true;
}

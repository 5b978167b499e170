#include "engine/audio/SoundWork.h"

#include <SDL.h>

#include <utility>
#include <vector>

namespace engine {
namespace {

thread_local const std::atomic<bool>* tStopping = nullptr;

// Every SoundWorkers there is; made and destroyed on the main thread.
std::vector<SoundWorkers*>& everyWorkers() {
  static std::vector<SoundWorkers*> workers;
  return workers;
}

}  // namespace

SoundWorkers::SoundWorkers(int threads) {
  everyWorkers().push_back(this);
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

SoundWorkers::~SoundWorkers() {
  stop();
  std::erase(everyWorkers(), this);
}

void stopAllSoundWork() {
  for (SoundWorkers* workers : everyWorkers()) workers->stop();
}

void SoundWorkers::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_.load()) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SoundWorkers::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true);
    jobs_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void SoundWorkers::run() {
  // SDL keeps a thread's error text in storage it frees only for threads it made itself.
  struct SdlThreadStorage {
    ~SdlThreadStorage() { SDL_TLSCleanup(); }
  } sdlThreadStorage;
  tStopping = &stopping_;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_.load() || !jobs_.empty(); });
      if (stopping_.load()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

bool soundWorkStopped() { return tStopping != nullptr && tStopping->load(std::memory_order_relaxed); }

}  // namespace engine

#include "engine/audio/SoundWork.h"

#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace engine {
namespace {

thread_local const std::atomic<bool>* tStopping = nullptr;

// How much lower than the frame loop's the workers' priority is (and that of the check programs
// they start, which inherit it), 19 being the lowest there is: where the processors are few or
// busy, the frame keeps its pace and the sound work takes what is left (10 lower, the work still
// took about a tenth of the frame's share: on two busy cores a screen of 200 module sounds entered
// 0.26 s later than without them); on an idle processor it runs at full speed.
constexpr int kLowerPriority = 19;

// Linux keeps a priority per thread: this one's only, not the process's.
void lowerThisThreadsPriority() {
  const auto thread = static_cast<id_t>(gettid());
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, thread);
  if (errno != 0) return;
  // Where it is refused, the work runs at the frame's priority, as it would elsewhere.
  (void)setpriority(PRIO_PROCESS, thread, std::min(19, current + kLowerPriority));
}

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
  lowerThisThreadsPriority();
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

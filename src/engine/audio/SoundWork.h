// Work on sound files beside the frame loop: checks and decodes whose time a file decides.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

// Threads that run posted jobs in the order they were posted. A job reports its outcome as it
// likes (the players queue theirs for the frame loop). Stopping (stop, or the destructor) drops
// the jobs not yet started and tells the running ones to give up (soundWorkStopped), then waits
// for them: a job looks at soundWorkStopped often enough (the module check every 50 ms, a decode
// every piece) that this takes well under a second.
class SoundWorkers {
 public:
  explicit SoundWorkers(int threads);
  ~SoundWorkers();
  SoundWorkers(const SoundWorkers&) = delete;
  SoundWorkers& operator=(const SoundWorkers&) = delete;

  // Main thread. A job posted after stop is dropped.
  void post(std::function<void()> job);
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

// Stops every SoundWorkers there is, as their destructors would: a program that ends its process
// without taking itself down (a quit) calls it first, so that no check program outlives it.
// Main thread.
void stopAllSoundWork();

// On a thread of SoundWorkers, whether they are being stopped: the job gives up, and its outcome
// says nothing of the file. False on any other thread.
bool soundWorkStopped();

}  // namespace engine

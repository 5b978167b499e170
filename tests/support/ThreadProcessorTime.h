// The processor time the calling thread has used. Checks of how long a piece of work takes measure
// it, so that a machine busy with other work (which stretches the time on the wall) does not fail
// them, while work that should not be done at all (a copy of a huge block) still shows.
#pragma once

#include <time.h>

#include <chrono>

inline std::chrono::nanoseconds threadProcessorTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

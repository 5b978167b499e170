#include "engine/platform/GL.h"

#include <atomic>

namespace engine {
namespace {
// Atomic only so that a stray read from another thread is defined; GL work is main-thread.
std::atomic<bool> contextReady{false};
}  // namespace

bool isGLContextReady() { return contextReady.load(std::memory_order_relaxed); }

void setGLContextReady(bool ready) { contextReady.store(ready, std::memory_order_relaxed); }

}  // namespace engine

// Sees the window's close while the main thread is busy. X events are read on the thread that
// pumps SDL's events, the main thread: one long call there (a script's native call with no point
// to stop at) leaves the close a desktop sends (WM_DELETE_WINDOW) unread on the connection, and
// the quit's deadline would start only once the call returned. A thread of its own looks at the
// window's events while the main thread has pumped none for a while, and tells the close watcher
// as soon as the close is there. It leaves every event where it was: the main thread serves the
// close as ever once it pumps again, and it goes on looking while the main thread stays busy
// (the quit's removal hooks and save), so that a display lost meanwhile is met (the X library's
// handler of a broken connection is called on this thread then). The X library locks the connection for each call (SDL
// has it made thread-safe), so the two threads never read it at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct SDL_Window;

namespace engine {

class X11CloseWatch {
 public:
  using Seen = void (*)();
  // Watches the window when it is on an X display (none on another video driver, or when the X
  // library's functions cannot be found); `seen` is called on the watch's thread, once.
  static std::unique_ptr<X11CloseWatch> start(SDL_Window* window, Seen seen);
  // Stops and joins the thread.
  ~X11CloseWatch();
  X11CloseWatch(const X11CloseWatch&) = delete;
  X11CloseWatch& operator=(const X11CloseWatch&) = delete;

  // Main thread: the window's events were pumped just now (a clock read and a store).
  void noteEventsPumped() {
    lastPump_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  }

  // How long the main thread goes without pumping before the watch looks, and how often it looks.
  static constexpr std::chrono::milliseconds kBusyAfter{100};
  static constexpr std::chrono::milliseconds kInterval{25};

 private:
  struct Connection;
  X11CloseWatch(std::unique_ptr<Connection> connection, Seen seen);
  void run();

  std::unique_ptr<Connection> connection_;
  Seen seen_;
  std::atomic<std::chrono::steady_clock::rep> lastPump_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace engine

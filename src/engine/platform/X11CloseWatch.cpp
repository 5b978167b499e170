#include "engine/platform/X11CloseWatch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "engine/platform/GLViewImpl.h"

namespace engine {

// SDL's connection to the display and the window on it, and the X library's calls the watch makes
// (SDL loads the library itself: the player does not link it).
struct X11CloseWatch::Connection {
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using CheckIfEvent = Bool (*)(Display*, XEvent*, Bool (*)(Display*, XEvent*, XPointer), XPointer);

  Display* display = nullptr;
  Window window = 0;
  Atom protocols = 0;
  Atom deleteWindow = 0;
  CheckIfEvent checkIfEvent = nullptr;
  bool found = false;  // written by the predicate, on the watch's thread

  // Notes the desktop's close of the window; takes no event off the queue (answers false always).
  static Bool isClose(Display*, XEvent* event, XPointer argument) {
    auto* connection = reinterpret_cast<Connection*>(argument);
    const XClientMessageEvent& message = event->xclient;
    if (event->type == ClientMessage && message.window == connection->window &&
        message.message_type == connection->protocols && message.format == 32 &&
        static_cast<Atom>(message.data.l[0]) == connection->deleteWindow) {
      connection->found = true;
    }
    return False;
  }
};

std::unique_ptr<X11CloseWatch> X11CloseWatch::start(SDL_Window* window, Seen seen) {
  if (window == nullptr || seen == nullptr) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (x11 == nullptr) return nullptr;
  auto connection = std::make_unique<Connection>();
  auto internAtom = reinterpret_cast<Connection::InternAtom>(dlsym(x11, "XInternAtom"));
  connection->checkIfEvent = reinterpret_cast<Connection::CheckIfEvent>(dlsym(x11, "XCheckIfEvent"));
  // SDL holds the library loaded.
  dlclose(x11);
  if (internAtom == nullptr || connection->checkIfEvent == nullptr) return nullptr;
  connection->display = info.info.x11.display;
  connection->window = info.info.x11.window;
  // Both made by SDL when it opened the window: these ask for names the server knows.
  connection->protocols = internAtom(connection->display, "WM_PROTOCOLS", False);
  connection->deleteWindow = internAtom(connection->display, "WM_DELETE_WINDOW", False);
  return std::unique_ptr<X11CloseWatch>(new X11CloseWatch(std::move(connection), seen));
}

X11CloseWatch::X11CloseWatch(std::unique_ptr<Connection> connection, Seen seen)
    : connection_(std::move(connection)),
      seen_(seen),
      lastPump_(std::chrono::steady_clock::now().time_since_epoch().count()),
      thread_([this] { run(); }) {}

X11CloseWatch::~X11CloseWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void X11CloseWatch::run() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(mutex_);
  bool told = false;
  while (!wake_.wait_for(lock, kInterval, [this] { return stopping_; })) {
    const Clock::time_point pumped{Clock::duration(lastPump_.load(std::memory_order_relaxed))};
    if (Clock::now() - pumped < kBusyAfter) continue;
    // Reads what the server sent since (into the X library's queue, where the main thread's next
    // pump finds it) and looks at every queued event.
    XEvent event;
    connection_->checkIfEvent(connection_->display, &event, &Connection::isClose,
                              reinterpret_cast<XPointer>(connection_.get()));
    // The connection broke in that call or before: a quit already, and nothing more to read.
    if (GLViewImpl::displayLost()) return;
    // Told once; the watch goes on while the main thread is busy after it (the removal hooks, the
    // save), so that a display lost meanwhile is met as it is before.
    if (connection_->found && !told) {
      told = true;
      seen_();
    }
  }
}

}  // namespace engine

/*
 * Keeps the layout that maps the window frame to the design resolution, and queues window-mode and
 * close requests until they are served. A change of frame size, design size or policy recomputes
 * the layout, which convertFrameToView reads. requestWindowMode and requestClose append under
 * requestMutex_; pollEvents then applies the queue in order on its calling thread.
 */
#include "engine/platform/GLView.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace engine {
namespace {

std::atomic<GLView::CloseWatcher> gCloseWatcher{nullptr};

}  // namespace

GLView* GLView::createHeadless(const std::string& viewName, const Size& frameSize) {
  auto* view = new GLView(viewName, frameSize);
  view->autorelease();
  return view;
}

GLView::GLView(const std::string& viewName, const Size& frameSize)
    : viewName_(viewName), frameSize_(frameSize), designSize_(frameSize) {
  updateLayout();
}

void GLView::pollEvents() { serveRequests(); }

// Also true for a close still waiting in the queue, so it shows before pollEvents serves it.
bool GLView::closeRequested() {
  if (shouldClose_) return true;
  std::lock_guard lock(requestMutex_);
  return std::any_of(requests_.begin(), requests_.end(),
                     [](const Request& request) { return request.kind == Request::Kind::CLOSE; });
}

void GLView::setFrameSize(float width, float height) { adoptFrameSize(Size(width, height)); }

void GLView::setFrameZoomFactor(float zoomFactor) { frameZoomFactor_ = zoomFactor; }

void GLView::adoptFrameSize(const Size& frameSize) {
  frameSize_ = frameSize;
  updateLayout();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
  if (width <= 0.0f || height <= 0.0f) {
    return;
  }
  designSize_ = Size(width, height);
  policy_ = policy;
  updateLayout();
}

void GLView::updateLayout() { layout_ = computeResolutionLayout(frameSize_, designSize_, policy_); }

Vec2 GLView::convertFrameToView(const Vec2& framePoint) const {
  // The viewport's origin is measured from the bottom; the frame point from the top. The
  // window area is centred, so both margins are equal.
  float left = layout_.viewport.origin.x;
  // With a frame height of 1000 and a viewport getMaxY() of 900, top is 100; at scaleY 2, frame y
  // 300 becomes view y 100.
  float top = frameSize_.height - layout_.viewport.getMaxY();
  return Vec2((framePoint.x - left) / layout_.scaleX, (framePoint.y - top) / layout_.scaleY);
}

void GLView::requestWindowMode(bool fullscreen) {
  std::lock_guard lock(requestMutex_);
  requests_.push_back({Request::Kind::WINDOW_MODE, fullscreen});
}

void GLView::requestClose() {
  {
    std::lock_guard lock(requestMutex_);
    requests_.push_back({Request::Kind::CLOSE});
  }
  // Runs after the lock is released, so a watcher that calls closeRequested, which takes
  // requestMutex_, does not deadlock.
  tellCloseSeen();
}

void GLView::watchForClose(CloseWatcher watcher) { gCloseWatcher.store(watcher); }

void GLView::tellCloseSeen() {
  if (CloseWatcher watcher = gCloseWatcher.load()) watcher();
}

void GLView::serveRequests() {
  {
    std::lock_guard lock(requestMutex_);
    if (requests_.empty()) {
      return;
    }
    // Handlers run from the swapped-out buffer without the lock, so one may queue another request;
    // it waits for the next call.
    std::swap(requests_, servedBuffer_);
  }
  for (const Request& request : servedBuffer_) {
    if (request.kind == Request::Kind::CLOSE) {
      shouldClose_ = true;
    } else if (windowModeHandler_) {
      windowModeHandler_(request.fullscreen);
    }
  }
  servedBuffer_.clear();
}

void GLView::notifyBackground(bool background) {
  if (backgroundHandler_) {
    backgroundHandler_(background);
  }
}

}  // namespace engine

/*
 * Works out the window's rectangle from the display's bounds by arithmetic alone, then applies the
 * result to the director's view as style, position, size and zoom.
 */
#include "player/QKWindowMode.h"

#include "engine/director/Director.h"
#include "engine/platform/GLView.h"
#include "models/QKModelGeneralSettings.h"

QKWindowGeometry windowGeometry(const engine::Rect& display, bool fullscreen, bool landscape) {
  const int left = static_cast<int>(display.origin.x);
  const int top = static_cast<int>(display.origin.y);
  const int width = static_cast<int>(display.size.width);
  const int height = static_cast<int>(display.size.height);
  QKWindowGeometry geometry;
  // Full screen ignores the orientation: a portrait game gets the whole display too.
  if (fullscreen) {
    geometry.borderless = true;
    geometry.x = left;
    geometry.y = top;
    geometry.frameWidth = width;
    geometry.frameHeight = height;
    return geometry;
  }
  const int halfWidth = static_cast<int>(static_cast<float>(width) * 0.5f);
  const int halfHeight = static_cast<int>(static_cast<float>(height) * 0.5f);
  // On a 1920 by 1080 display at 0,0 landscape gives 960 by 540 at 480,270, and portrait 540 by
  // 960 at 690,60.
  geometry.frameWidth = landscape ? halfWidth : halfHeight;
  geometry.frameHeight = landscape ? halfHeight : halfWidth;
  // Centred on the display (a portrait window's sides are swapped, so it is centred by its own).
  geometry.x = left + width / 2 - geometry.frameWidth / 2;
  geometry.y = top + height / 2 - geometry.frameHeight / 2;
  return geometry;
}

void setWindowMode(bool fullscreen) {
  engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
  // Without a view the call does nothing.
  if (view == nullptr) return;
  // Any orientation other than 1 counts as portrait; preparePlayer makes the same test for the
  // design resolution, so the two must change together.
  const bool landscape = QKModelGeneralSettings::getInstance()->orientation() == 1;
  const QKWindowGeometry geometry = windowGeometry(view->getMonitorRect(), fullscreen, landscape);
  view->setWindowStyle(geometry.borderless ? engine::GLView::WindowStyle::BORDERLESS
                                           : engine::GLView::WindowStyle::WINDOWED);
  view->setWindowPosition(geometry.x, geometry.y);
  view->setFrameSize(static_cast<float>(geometry.frameWidth), static_cast<float>(geometry.frameHeight));
  view->setFrameZoomFactor(1.0f);
}

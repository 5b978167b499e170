// The headless host of the 3D benchmarks: the resource root, a window-less view of the design
// size, the 3D world's and the components' services, and the script host.
#pragma once

#include "components/QKCompound.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "script/host/QKScriptController.h"
#include "world3d/QKScreenScene3D.h"

// False when the script host cannot start.
inline bool startBenchmarkHost() {
  engine::FileUtils::getInstance()->setResourceRoot(QK_PLAYER_RESOURCES);
  engine::Director::getInstance()->setOpenGLView(engine::GLView::createHeadless("bench", engine::Size(1136, 640)));
  installWorld3d();
  installComponents();
  return QKScriptController::getInstance()->isReady();
}

#include "app/services/QKServices.h"

#include <cmath>

#include "app/settings/QKScoreStores.h"
#include "base/QKDebugLog.h"
#include "engine/director/Director.h"
#include "engine/platform/GLView.h"
#include "models/QKModelGeneralSettings.h"

QKServices* QKServices::getInstance() {
  static QKServices* instance = new QKServices();
  return instance;
}

void QKServices::exitGame() {
  debugLog("Exit");
  printStdout("Doing exit...");
  if (engine::GLView* view = engine::Director::getInstance()->getOpenGLView()) view->requestClose();
}

void QKServices::requestWindowMode(bool fullscreen) {
  if (engine::GLView* view = engine::Director::getInstance()->getOpenGLView()) view->requestWindowMode(fullscreen);
}

void QKServices::onScreenEnter(const std::string& name) { debugLog("[QKServices] Screen On Enter: %s", name.c_str()); }

void QKServices::onScreenExit(const std::string& name) { debugLog("[QKServices] Screen On Exit: %s", name.c_str()); }

void QKServices::sendHapticFeedback(int /*level*/) { debugLog("Perform haptic feedback"); }

void QKServices::showMessage(const std::string& /*text*/, std::function<void(int answer)> callback) {
  messageCallback_ = std::move(callback);
  if (!messageCallback_) return;
  // The answer may show another message, which replaces the stored callback.
  std::function<void(int)> answer = messageCallback_;
  answer(1);
}

int QKServices::leaderboardScore() const {
  const std::string type = QKModelGeneralSettings::getInstance()->scoreType();
  const QKScoreRecord& global = scoresForWorld(std::string());
  if (type == "Distance") return static_cast<int>(std::lround(sumCurrentDistance()));
  if (type == "Coins Collected") return sumCurrentCoins();
  if (type == "Points Collected") return sumCurrentPoints();
  if (type == "Global Distance") return static_cast<int>(std::lround(global.distance.best));
  if (type == "Global Coins") return global.coins.best;
  if (type == "Global Points") return global.points.best;
  return 0;
}

void QKServices::submitLeaderboardScore() const { static_cast<void>(leaderboardScore()); }

void QKServices::shareScore(const std::string& /*text*/) const { static_cast<void>(leaderboardScore()); }

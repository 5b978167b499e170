/*
 * Supplies do-nothing defaults, so that a screen can call a game field without first asking
 * whether a world exists. The three getters answer null here, so a caller has to test the result
 * before using it.
 */
#include "screens/QKPGameFieldScreen.h"

QKPScreenUi* QKPGameFieldScreen::hudScreen() const { return nullptr; }

bool QKPGameFieldScreen::isPaused() const { return false; }

void QKPGameFieldScreen::onPauseButton(engine::Ref* /*sender*/) {}

void QKPGameFieldScreen::resumeAfterOverlay() {}

void QKPGameFieldScreen::applyScoreResets() {}

void QKPGameFieldScreen::processRestart(int /*request*/) {}

void QKPGameFieldScreen::endGame(bool /*final*/) {}

void QKPGameFieldScreen::popHud() {}

void QKPGameFieldScreen::showHud() {}

engine::Node* QKPGameFieldScreen::worldObjectsNode() const { return nullptr; }

b2World* QKPGameFieldScreen::physicsWorld() const { return nullptr; }

void QKPGameFieldScreen::adoptIntoWorld(engine::Node* /*node*/, engine::Node* /*owner*/) {}

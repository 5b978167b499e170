// The screen around the game field: screen jumps to an interface of the world node or to another
// world (also by a screen-jump object), and the back key after the game over.
#include <gtest/gtest.h>

#include "models/QKModelMotionObjects.h"
#include "world2d/GameFieldTestSupport.h"
#include "world2d/QKPAssetFactory.h"
#include "world2d/QKPObjectAssetKinds.h"

namespace {

using world2dtest::set;

using GameFieldFlow = world2dtest::GameFieldFlow;

TEST_F(GameFieldFlow, AScreenJumpShowsAnInterfaceOfTheWorldOrLeavesForAnotherWorld) {
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  field->showHud();
  EXPECT_EQ(hudKey(field), "hud");
  field->jumpToScreen("Shop", true, false, 0);
  frames(1);
  EXPECT_EQ(hudKey(field), "shop");
  EXPECT_TRUE(field->isPaused());

  // The jump to another world replaces the running screen, so this reference keeps the old field
  // alive. Without it the last check could compare against a freed object, whose address a new
  // screen might even reuse.
  engine::RefPtr<QKPScreenScene> keep(field);
  field->jumpToScreen("Next", false, true, 0);
  frames(2);
  EXPECT_EQ(QKPScreenManager::getInstance()->sceneName(), "next");
  EXPECT_NE(runningScreen(), field);
}

TEST_F(GameFieldFlow, AScreenJumpTouchedByALivingCharacterShowsItsScreenAndCanFireAgain) {
  std::shared_ptr<QKModelObjectScreenJump> model = QKModelObjectScreenJump::create();
  model->setName("Shop");
  set<QKAttributeBool>(*model, "Pause Current World", true);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  field->showHud();
  engine::RefPtr<QKPObjectAssetScreenJump> jump(dynamic_cast<QKPObjectAssetScreenJump*>(createObjectFromModel(model)));
  ASSERT_NE(jump, nullptr);
  std::shared_ptr<QKModelObjectAssetCharacter> placed = QKModelObjectAssetCharacter::create();
  placed->setAsset(character_);
  // A contact from a destroyed or removed character must leave the jump untouched, with no pending
  // state. The same jump object is used for the living character afterwards.
  for (int state : {QKPObject::kStateDestroyed, QKPObject::kStateRemoved}) {
    engine::RefPtr<QKPObjectAssetCharacter> gone(QKPObjectAssetCharacter::create(placed));
    gone->setState(state);
    jump->onBeginContact(gone.get(), nullptr, 1);
    EXPECT_EQ(jump->pendingState(), QKPObject::kNoPendingState);
  }
  engine::RefPtr<QKPObjectAssetCharacter> character(QKPObjectAssetCharacter::create(placed));
  jump->onBeginContact(character.get(), nullptr, 1);
  // The contact only sets a pending state. The update acts on it, and the interface is checked one
  // frame later.
  jump->update(0.0f);
  frames(1);
  EXPECT_EQ(hudKey(field), "shop");
  EXPECT_TRUE(field->isPaused());
  // It waits again and fires at the next touch.
  EXPECT_EQ(jump->pendingState(), QKPObject::kStateIdle);
  // This update consumes the pending idle state, so the second contact meets a waiting jump and
  // can set it to active again.
  jump->update(0.0f);
  jump->onBeginContact(character.get(), nullptr, 1);
  EXPECT_EQ(jump->pendingState(), QKPObject::kStateActive);
}

TEST_F(GameFieldFlow, TheBackKeyAfterGameOverStartsANewGame) {
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  field->showHud();
  firstCharacter(field)->setState(QKPObject::kStateDestroyed);
  field->endGame(true);
  ASSERT_TRUE(field->isFrozen());
  // The checks below read the same field pointer, so the new game has to start inside this screen.
  // The character is looked up again because the destroyed one need not be the one that plays on.
  field->keyBackClicked();
  frames(2);
  EXPECT_FALSE(field->isFrozen());
  ASSERT_NE(firstCharacter(field), nullptr);
  EXPECT_NE(firstCharacter(field)->state(), QKPObject::kStateDestroyed);
}

}  // namespace

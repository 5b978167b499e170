// A character of a running world steered by an interface control through a move component of
// its asset: the control's binding reaches the game field's input controller, and the
// character's own frame keeps the velocity the component gives. A velocity the model leaves
// empty moves nothing.
#include <gtest/gtest.h>

#include "app/util/QKObjectModelHolder.h"
#include "components/QKFieldObjectComponents.h"
#include "models/QKModelObjectButtons.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;

class FieldControlledRun : public world2dtest::World2dRunTest {
 protected:
  void SetUp() override {
    World2dRunTest::SetUp();
    installFieldObjectComponents();
  }
  // A move component on the character's asset, started by the control "Right", with the
  // velocity (5, 0) or with an empty one (the editor's default).
  void giveMove(bool withVelocity) {
    std::shared_ptr<QKModelComponentMove> move = QKModelComponentMove::create();
    set<QKAttributeStringList>(*move, "Event", std::string("kButton-Right-0"));
    QKAttributePoint* linear = move->findAttributeOfType<QKAttributePoint>("Linear Velocity");
    linear->setValue(Vec2(5, 0), true);
    linear->setEmpty(!withVelocity, true);
    character_->addChild(move, true);
  }
};

TEST_F(FieldControlledRun, AHeldControlRunsTheCharacterOnlyWithAVelocityInTheModel) {
  // The component gives the velocity (5 units a second: 50 pixels in half a second) at every
  // frame; within the frame's step the ground's friction takes some of it from the character,
  // which runs on the move's fixture and keeps its weight.
  struct KeyboardRunCase {
    bool withVelocity;
    float leastTravelled;  // design pixels in half a second
    float mostTravelled;
  };
  for (const KeyboardRunCase& row : {KeyboardRunCase{true, 35.0f, 50.0f}, KeyboardRunCase{false, -3.0f, 3.0f}}) {
    SCOPED_TRACE(row.withVelocity ? "with a velocity" : "with an empty velocity");
    character_->removeAllChildren(true);
    giveMove(row.withVelocity);
    QKPScreenScene* field = run();
    ASSERT_NE(field, nullptr);
    frames(10);
    QKPObjectAssetCharacter* character = firstCharacter(field);
    ASSERT_NE(character, nullptr);
    const float startX = character->getPositionX();
    std::shared_ptr<QKModelObjectButtonControl> model = QKModelObjectButtonControl::create();
    model->setName("Right");
    engine::RefPtr<engine::Node> button(engine::Node::create());
    button->setUserObject(QKObjectModelHolder::create(model));
    // Asked for at the press, as the HUD's buttons do: the game field's controller.
    QKPInputController::getInstance()->pressAction(11, button.get());
    frames(30);
    EXPECT_GE(character->getPositionX() - startX, row.leastTravelled);
    EXPECT_LE(character->getPositionX() - startX, row.mostTravelled);
    QKPInputController::getInstance()->releaseAction(12, button.get());
  }
}

}  // namespace

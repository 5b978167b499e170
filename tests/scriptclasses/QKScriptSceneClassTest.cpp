// The "Scene" class on a real script host: the score and coin counters of the current world and
// of the global record, gravity, the scene's own settings, and a handle kept after its screen.
#include <gtest/gtest.h>

#include <string>

#include "app/settings/QKScoreStores.h"
#include "components/QKComponentScenePhysics.h"
#include "components/QKCompound.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "models/QKModelScene.h"
#include "package/QKModelController.h"
#include "scriptclasses/QKScriptComponentScriptClass.h"
#include "scriptclasses/QKScriptEntityClass.h"
#include "scriptclasses/QKScriptSceneClass.h"
#include "support/LogCapture.h"
#include "support/ScriptTestHost.h"
#include "world3d/QKScene3DSeams.h"
#include "world3d/QKScreenScene3D.h"

namespace {

// Drives short scripts against one scene handle and compares the outcome with the expected result
// text, success flag and log fragment. SetUp builds a world named "Space", makes a screen for it
// and publishes the screen's script object as the global s, which the scripts then call. The
// counters live outside the screen in scoreRecords, so they are cleared around each test and can
// also be reached from C++ through scoresForWorld("Space"). TearDown releases the screen before it
// empties the models and destroys the controller.
class SceneScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    QKScriptController::destroyInstance();
    installComponents();
    installComponentScenePhysics();
    installComponentScriptClass();
    installEntityClass();
    installSceneClass();
    scripttest::startHost(scripttest::playerResources());
    QKModelController::getInstance()->clear();
    scoreRecords.clear();
    space = QKModelScene::create();
    space->setName("Space");
    QKModelController::getInstance()->addModel(space, QKModel::kAppend);
    screen.reset(QKScreenScene3D::create(space));
    // A fatal failure here ends SetUp and skips the test body, so no test runs scripts on a null
    // screen; TearDown still runs.
    ASSERT_NE(screen.get(), nullptr);
    ASSERT_TRUE(scripttest::setGlobal("s", screen->jsObject()));
  }
  void TearDown() override {
    screen.reset();
    // The autorelease pool can hold a reference of its own after the RefPtr lets go, so it is
    // emptied while the models and the script controller still exist.
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    QKModelController::getInstance()->clear();
    scoreRecords.clear();
    QKScriptController::destroyInstance();
    installScenePhysicsWorldMaker(nullptr);
    engine::Director::destroyInstance();
  }

  std::shared_ptr<QKModelScene> space;
  engine::RefPtr<QKScreenScene3D> screen;
  LogCapture log;
};

// When ok is false the value is not compared, so those rows leave it empty. An empty logLine means
// that the log is not looked at, not that it must be empty.
struct SceneScriptCase {
  const char* script;
  bool ok;
  const char* value;    // the result as a string, when ok
  const char* logLine;  // a fragment the log must hold, or empty
};

TEST_F(SceneScripts, ScoreOperationsChangeTheWorldAndTheGlobalRecord) {
  // Each row starts from zeroed counters, so its numbers can be worked out from its own script.
  // Setting 7 and then 4 gives "4,7,7": the current count follows the last call, while best and
  // total stay at 7 rather than adding up to 11. Taking 9 from 2 stops at 0, yet adding -1 is not
  // stopped and reads back as 2^32 - 1. A wrong argument count does not fail these scripts: the
  // call logs its message and the script goes on.
  const SceneScriptCase cases[] = {
      // Amounts are truncated.
      {"s.addScorePoint(2.9); [s.currentPoints(), s.totalPoints(), s.bestPoints(), s.currentGlobalPoints(), "
       "s.totalGlobalPoints(), s.bestGlobalPoints()].join()",
       true, "2,2,2,2,2,2", ""},
      {"s.addScoreCoin(3); [s.currentCoins(), s.currentGlobalCoins(), s.totalCoins(), s.coins()].join()", true,
       "3,3,3,3", ""},
      {"s.addScorePoint(5); s.decreaseCurrentPoints(2); [s.currentPoints(), s.totalPoints()].join()", true, "3,5", ""},
      {"s.addScorePoint(2); s.decreaseCurrentPoints(9); s.currentPoints()", true, "0", ""},
      {"s.setScorePoint(5); s.decreaseTotalPoints(2); [s.currentPoints(), s.totalPoints()].join()", true, "3,3", ""},
      {"s.setScorePoint(5); s.decreaseTotalPoints(7); [s.currentPoints(), s.totalPoints()].join()", true, "0,0", ""},
      {"s.addScoreCoin(5); s.decreaseCoins(2); [s.currentCoins(), s.totalCoins()].join()", true, "3,3", ""},
      {"s.setScorePoint(7); s.setScorePoint(4); [s.currentPoints(), s.bestPoints(), s.totalPoints()].join()", true,
       "4,7,7", ""},
      // Amounts of 0 or below lower nothing (a negative one would raise the totals).
      {"s.addScorePoint(4); s.decreaseCurrentPoints(0)", false, "", "amount must be greater than 0"},
      {"s.addScorePoint(4); s.decreaseTotalPoints(-3); [s.currentPoints(), s.totalPoints()].join()", true, "4,4",
       "amount must be greater than 0"},
      {"s.addScoreCoin(4); s.decreaseCoins(0); s.decreaseCoins(-2); s.totalCoins()", true, "4",
       "amount must be greater than 0"},
      {"s.addScorePoint(4); s.resetPoints(); [s.currentPoints(), s.bestPoints(), s.currentGlobalPoints()].join()", true,
       "0,4,4", ""},
      {"s.addScorePoint(4); s.resetPoints(true); [s.currentPoints(), s.bestPoints(), s.totalPoints()].join()", true,
       "0,0,0", ""},
      {"s.addScorePoint(4); s.resetGlobalPoints(true); [s.totalPoints(), s.totalGlobalPoints()].join()", true, "0,0",
       ""},
      // Counters that went negative are handed over as unsigned 32-bit numbers.
      {"s.addScorePoint(-1); s.currentPoints()", true, "4294967295", ""},
      {"s.addScorePoint()", true, "undefined", "expecting 1 argument - amount "},
      {"s.currentPoints(1)", true, "undefined", "expecting 0 argument\xd1\x8b"},
      {"s.resetPoints(1, 2); 'after'", true, "after", "expecting 0 or 1 argument - bool:optional"},
  };
  for (const SceneScriptCase& row : cases) {
    SCOPED_TRACE(row.script);
    // The screen and the script globals last through the whole loop; clearing the records is what
    // keeps one row's points out of the next row's totals.
    scoreRecords.clear();
    // Several rows expect the same message, so an old line left in the log could satisfy a later
    // row.
    log.clear();
    const scripttest::ScriptRun run = scripttest::run(row.script);
    EXPECT_EQ(run.ok, row.ok);
    if (row.ok) {
      EXPECT_EQ(run.value, row.value);
    }
    if (*row.logLine != '\0') {
      EXPECT_TRUE(log.containsFragment(row.logLine));
    }
  }
  // With current points 5 and total 3, decreasing the total by 4 leaves both at 0.
  scoreRecords.clear();
  // The counts are written straight into the record to get a current count above the total. Plain
  // subtraction would give 5 - 4 = 1 for the current count, so the expected 0 shows that it may
  // not stay above the new total, which stops at 0 instead of -1.
  scoresForWorld("Space").points.current = 5;
  scoresForWorld("Space").points.total = 3;
  ASSERT_TRUE(scripttest::run("s.decreaseTotalPoints(4)").ok);
  EXPECT_EQ(scoresForWorld("Space").points.current, 0);
  EXPECT_EQ(scoresForWorld("Space").points.total, 0);
}

TEST_F(SceneScripts, TheScenesSettingsReadBackUnscaled) {
  // Nothing is reset between these rows except the log: the speed of 2.5 set by the first row, for
  // example, is still there for the later ones, so a new row should set whatever it reads. Wrong
  // argument counts differ by method here: gravity, speed and rayTest fail the script, while
  // create only logs and lets it go on.
  const SceneScriptCase cases[] = {
      {"s.setSpeed(2.5); s.speed()", true, "2.5", ""},
      {"s.name()", true, "Space", ""},
      {"s.setShadowsEnabled(false); s.shadowsEnabled()", true, "false", ""},
      {"s.find('Nobody').length", true, "0", ""},
      {"s.find('a', 'b')", true, "undefined", ""},
      {"s.characters().length", true, "0", ""},
      {"s.rayTest({x: 0, y: 0, z: 0}, {x: 0, y: 0, z: -1000}).length", true, "0", ""},
      {"s.setGravity(1, 2)", false, "", "expecting 3 arguments - x,y,z "},
      {"s.speed(1)", false, "", "expecting 0 argument"},
      {"s.create(null)", false, "", "asset cannot be null"},
      {"s.create(); 'after'", true, "after", "expecting 1 or 2 arguments - Name of asset that can be created"},
      {"s.rayTest({})", false, "", "expecting 2 arguments - to and from"},
  };
  for (const SceneScriptCase& row : cases) {
    SCOPED_TRACE(row.script);
    log.clear();
    const scripttest::ScriptRun run = scripttest::run(row.script);
    EXPECT_EQ(run.ok, row.ok);
    if (row.ok) {
      EXPECT_EQ(run.value, row.value);
    }
    if (*row.logLine != '\0') {
      EXPECT_TRUE(log.containsFragment(row.logLine));
    }
  }
}

TEST_F(SceneScripts, GravityReadsBackAsSetInPhysicsUnits) {
  // The gravity tests initialise the screen first, unlike the counter and settings tests, which
  // use it as created.
  ASSERT_TRUE(screen->init());
  // Three different values, one of them negative, would reveal swapped axes or a lost sign. They
  // are small whole numbers, which single precision holds exactly, so comparing text is reliable.
  EXPECT_EQ(scripttest::run("s.setGravity(1, -20, 3); var g = s.gravity(); [g.x, g.y, g.z].join()").value, "1,-20,3");
}

// A gravity beyond what Bullet holds is refused with an error the script may catch; the world's
// gravity stays as it was.
TEST_F(SceneScripts, AGravityBeyondWhatThePhysicsWorldHoldsIsRefusedAndTheGravityStays) {
  ASSERT_TRUE(screen->init());
  // The finite values all fit in a float, even -3e38, so the refusal has to come from a tighter
  // limit than float overflow. Each entry spoils a single axis, which must be enough to refuse the
  // whole vector.
  for (const char* far : {"1e20, 0, 0", "0, -3e38, 0", "0, 0, 2e7", "NaN, -20, 0", "0, -Infinity, 0"}) {
    SCOPED_TRACE(far);
    // A valid gravity is set first so that there is a known state to keep. The variable refused
    // starts empty on each pass; had the second call been accepted, the joined text would end in
    // an empty field and show the new numbers.
    const scripttest::ScriptRun run = scripttest::run(std::string("s.setGravity(1, -20, 3); var refused = ''; try { "
                                                                  "s.setGravity(") +
                                                      far +
                                                      "); } catch (e) { refused = e.message; } var g = s.gravity(); "
                                                      "[g.x, g.y, g.z, refused].join()");
    EXPECT_EQ(run.value, "1,-20,3,setGravity: a value outside what the physics world holds");
  }
}

TEST_F(SceneScripts, AHandleKeptAfterItsScreenReportsNullReferenceButTheGlobalScores) {
  // Both kept and s name the same script object, so the script side still holds it when the native
  // screen goes away.
  ASSERT_TRUE(scripttest::run("var kept = s; s.addScorePoint(6)").ok);
  screen.reset();
  // Dropping the RefPtr alone may leave the pool's reference, and the handle would then still have
  // a live screen behind it.
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  for (const char* call : {"kept.currentPoints()", "kept.addScorePoint(1)", "kept.speed()", "kept.gravity()"}) {
    SCOPED_TRACE(call);
    // Without this, the message of the first call would satisfy the check for the later ones.
    log.clear();
    EXPECT_FALSE(scripttest::run(call).ok);
    EXPECT_TRUE(log.containsFragment("null reference"));
  }
  // The 6 points come from the call made while the screen was alive. The refused addScorePoint(1)
  // in the loop must not have reached the global record, or these would read 7. No coins were
  // added, hence the 0.
  EXPECT_EQ(scripttest::run("[kept.currentGlobalPoints(), kept.totalGlobalPoints(), kept.coins()].join()").value,
            "6,6,0");
}

}  // namespace

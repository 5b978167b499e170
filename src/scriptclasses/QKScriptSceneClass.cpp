/*
 * Gives scripts their scene object: natives that find, create and clone entities, drive levels,
 * speed and pause, keep score, read and set gravity, and cast rays. A call comes in through the
 * method table, takes its native scene from `this`, checks the argument count, converts the
 * arguments and hands them to the scene or to the score records; results go back as script values.
 * Returning false fails the call, while returning true after a logged message lets the script go
 * on, so the choice between them is behaviour that scripts see. The score natives are templates
 * over constexpr rows, so one body serves many methods. installSceneClass registers the table.
 */
#include "scriptclasses/QKScriptSceneClass.h"

#include <js/Array.h>
#include <js/PropertyAndElement.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/settings/QKScoreStores.h"
#include "engine/math/Ray.h"
#include "models/QKModelScene.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptReporter.h"
#include "script/host/QKScriptValues.h"
#include "scriptclasses/QKScriptCameraClass.h"
#include "scriptclasses/QKScriptEntityClass.h"
#include "scriptclasses/QKScriptPhysicsValues.h"
#include "scriptclasses/QKScriptScenePathClass.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKEntityLinkerCc.h"
#include "world3d/QKPhysicsWorld.h"
#include "world3d/QKScenePath.h"
#include "world3d/QKScenePhysics.h"
#include "world3d/QKScreenScene3D.h"

namespace sceneclass {
namespace {

constexpr QKScriptClassId kSceneClass = QKScriptClassId::kScene;

// The result may be null, and the natives test it before anything else that touches the scene. The
// pointer is only borrowed for the length of the call.
QKScreenScene3D* sceneOf(const JS::CallArgs& args) { return jsThisNative<QKScreenScene3D>(args, kSceneClass); }

// The scene of `this` ("null reference" without one), then the argument count. A wrong count
// reports the message (when there is one); `onCount` says whether the native then fails or
// succeeds without doing anything, the message logged and the script going on.
enum class SceneCount { kFails, kSucceeds };
// The defaults describe a refused call: not proceeding and returning false. That is why the null
// scene path can return the struct without setting more than the pointer.
struct SceneCheck {
  // Not null whenever proceed is true, so a native that has tested proceed can use the scene
  // without a second test.
  QKScreenScene3D* scene = nullptr;
  bool proceed = false;  // the operation runs
  bool result = false;   // what the native returns when it does not
};
// Callers return check.result at once when proceed is false, and must not report again. With count
// 1 and two arguments given, kSucceeds logs the message and yields true, while kFails reports an
// error and yields false. The missing scene is tested first, so it fails the call under either
// policy.
SceneCheck checkScene(JSContext* cx, const JS::CallArgs& args, unsigned count, const char* message,
                      SceneCount onCount) {
  SceneCheck check;
  check.scene = sceneOf(args);
  if (check.scene == nullptr) {
    jsReportNullReference(cx);
    return check;
  }
  // The count must match exactly, so natives with an optional argument do their own test instead
  // of using this helper.
  if (args.length() != count) {
    check.result = onCount == SceneCount::kSucceeds;
    // A null message still ends the call with the chosen result, but without any report.
    if (message == nullptr) return check;
    if (check.result) {
      jsReportAndSucceed(cx, "%s", message);
    } else {
      jsReportError(cx, "%s", message);
    }
    return check;
  }
  check.proceed = true;
  return check;
}

// A report made by a native that still succeeds leaves the script running: the message is
// logged and no exception stays pending.
bool reportAndSucceed(JSContext* cx, const char* message) { return jsReportAndSucceed(cx, "%s", message); }

// An entity pointer with no script object becomes a script null, not an error, so callers need no
// test of their own. The raw wrapper pointer goes straight into the caller's slot, with no
// allocation in between that could let the collector run while it is unrooted.
void setEntity(JS::MutableHandleValue out, QKEntityCc* entity) {
  JSObject* wrapper = jsEntityObject(entity);
  if (wrapper != nullptr) {
    out.setObject(*wrapper);
  } else {
    out.setNull();
  }
}

// Makes a script array of the same length and order as the vector; an empty vector gives an empty
// array, not null. Returns false only when the array cannot be made or filled, and sets the return
// value last, so a failure never hands out a half-filled array.
bool setEntityArray(JSContext* cx, const JS::CallArgs& args, const std::vector<QKEntityCc*>& entities) {
  // Rooted because JS_SetElement and the making of wrappers can allocate, and a collection then
  // must not free or lose the array.
  JS::RootedObject array(cx, JS::NewArrayObject(cx, entities.size()));
  if (!array) return false;
  JS::RootedValue element(cx);
  for (std::size_t i = 0; i < entities.size(); ++i) {
    // An entity without a script object leaves a null at its index, so later entities keep their
    // positions.
    setEntity(&element, entities[i]);
    if (!JS_SetElement(cx, array, static_cast<std::uint32_t>(i), element)) return false;
  }
  args.rval().setObject(*array);
  return true;
}

// A wrong argument count is accepted in silence: the native returns true without searching and
// without setting a result. A name that matches nothing gives whatever array the empty result
// makes, so scripts should test its length.
bool jsFind(JSContext* cx, const JS::CallArgs& args) {
  QKScreenScene3D* scene = sceneOf(args);
  if (scene == nullptr) return jsReportNullReference(cx);
  if (args.length() != 1) return true;
  std::string name;
  if (!jsToString(cx, args[0], &name)) return false;
  return setEntityArray(cx, args, scene->findEntity(name));
}

bool jsCharacters(JSContext* cx, const JS::CallArgs& args) {
  QKScreenScene3D* scene = sceneOf(args);
  if (scene == nullptr) return jsReportNullReference(cx);
  if (args.length() != 0) return true;
  return setEntityArray(cx, args, scene->charactersCopy());
}

bool jsSetSpeed(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 1, "expecting 1 argument - Speed", SceneCount::kFails);
  if (!check.proceed) return check.result;
  // The speed is narrowed to single precision and passed on with no range test here, zero and
  // negative values included.
  check.scene->setSpeed(jsToFloat(args[0]));
  return true;
}

bool jsSpeed(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 0, "expecting 0 argument", SceneCount::kFails);
  if (!check.proceed) return check.result;
  args.rval().set(jsNumberValue(check.scene->speed()));
  return true;
}

// create and createGlobal: an asset by name or as an "Asset Model" object, under an optional
// parent entity.
bool createEntity(JSContext* cx, const JS::CallArgs& args, bool global) {
  QKScreenScene3D* scene = sceneOf(args);
  if (scene == nullptr) return jsReportNullReference(cx);
  if (args.length() != 1 && args.length() != 2) {
    return reportAndSucceed(cx, "expecting 1 or 2 arguments - Name of asset that can be created and optional parent");
  }
  // Stays null when no parent was passed, and the scene then receives that null. A second argument
  // that is given but is not an entity fails the call, so a bad parent is not mistaken for an
  // absent one.
  engine::Node* parent = nullptr;
  if (args.length() == 2) {
    parent = jsNativeOfFamily<QKEntityCc>(args[1], kScriptFamilyEntity);
    if (parent == nullptr) return jsReportNullReference(cx);
  }
  QKEntityCc* made = nullptr;
  // A string selects the asset by name and an object selects it by model. Null, undefined, numbers
  // and booleans fall to the last branch, which fails the call, unlike a wrong argument count,
  // which only logs. In the engine's API a null value is not an object, so it cannot reach the
  // model branch.
  if (args[0].isString()) {
    std::string name;
    if (!jsToString(cx, args[0], &name)) return false;
    made = scene->createEntityByName(name, parent, global);
  } else if (args[0].isObject()) {
    made = scene->createEntityFromModel(jsModelOf(args[0], QKScriptClassId::kAssetModel), parent, global);
  } else {
    return jsReportError(cx, "asset cannot be null");
  }
  // When the scene makes nothing, the script receives null and no exception, so it must test the
  // result of create and createGlobal.
  setEntity(args.rval(), made);
  return true;
}

bool jsCreate(JSContext* cx, const JS::CallArgs& args) { return createEntity(cx, args, false); }
bool jsCreateGlobal(JSContext* cx, const JS::CallArgs& args) { return createEntity(cx, args, true); }

// The entity to copy comes first and the parent second. Both must be entities, but only the parent
// may be left out, in which case null is passed to the scene.
bool jsClone(JSContext* cx, const JS::CallArgs& args) {
  QKScreenScene3D* scene = sceneOf(args);
  if (scene == nullptr) return jsReportNullReference(cx);
  if (args.length() != 1 && args.length() != 2) {
    return reportAndSucceed(cx, "expecting 1 or 2 arguments - entity and optional parent");
  }
  auto* entity = jsNativeOfFamily<QKEntityCc>(args[0], kScriptFamilyEntity);
  if (entity == nullptr) return false;
  engine::Node* parent = nullptr;
  if (args.length() == 2) {
    parent = jsNativeOfFamily<QKEntityCc>(args[1], kScriptFamilyEntity);
    if (parent == nullptr) return jsReportNullReference(cx);
  }
  setEntity(args.rval(), scene->cloneEntity(entity, parent));
  return true;
}

// Turns a null pointer into a script null, so the natives using it succeed with null where no
// object could be given.
void setObjectOrNull(JS::MutableHandleValue out, JSObject* object) {
  if (object != nullptr) {
    out.setObject(*object);
  } else {
    out.setNull();
  }
}

// A new handle on the camera entity that draws the scene now.
bool jsCamera(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 0, nullptr, SceneCount::kSucceeds);
  if (!check.proceed) return check.result;
  setObjectOrNull(args.rval(), jsNewCamera(cx, check.scene->cameraEntity()));
  return true;
}

// Only the name: placed at once when no later section waits for it, as a schedule does.
bool jsAddLevel(JSContext* cx, const JS::CallArgs& args) {
  QKScreenScene3D* scene = sceneOf(args);
  if (scene == nullptr) return jsReportNullReference(cx);
  if (args.length() != 1 && args.length() != 2) {
    return reportAndSucceed(
        cx, "expecting 1 argument - Name of Level Section (optinal second argument for level Schedule)");
  }
  std::string name;
  if (!jsToString(cx, args[0], &name)) return false;
  // A single argument passes true; with two, the second decides. So addLevel("a") and
  // addLevel("a", true) do the same, while addLevel("a", false) passes false. The length test
  // comes first, so args[1] is read only when it exists.
  scene->addLevelSection(name, args.length() == 1 || jsToFlag(args[1]));
  return true;
}

bool jsPurgeLevel(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 0, nullptr, SceneCount::kSucceeds);
  if (!check.proceed) return check.result;
  // A scene without a path has nothing to purge, and the call still succeeds.
  if (QKScenePath* path = check.scene->scenePath()) path->purgeSections();
  return true;
}

bool jsAddChild(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 1, "expecting 1 arguments - child", SceneCount::kFails);
  if (!check.proceed) return check.result;
  auto* child = jsNativeOfFamily<QKEntityCc>(args[0], kScriptFamilyEntity);
  if (child == nullptr) return false;
  moveKeepingWorldTransform(child, check.scene);
  return true;
}

bool jsPushNavigation(JSContext* cx, const JS::CallArgs& args) {
  QKScreenScene3D* scene = sceneOf(args);
  if (scene == nullptr) return jsReportNullReference(cx);
  if (args.length() != 1) return reportAndSucceed(cx, "expecting 1 argument - Name of Level Section ");
  std::string name;
  if (!jsToString(cx, args[0], &name)) return false;
  // A static call: the scene is checked only so that the method fails on a bad `this`, and takes
  // no part in what follows.
  QKScreenScene3D::pushNavigation(name);
  return true;
}

// Score operations: the current world's record first, then the global one.
QKScoreRecord& worldRecord(QKScreenScene3D* scene) {
  // The record is chosen by the name of the scene's model, so scenes whose models share a name
  // share their scores. A scene without a model is looked up under an empty string, which avoids
  // reading through a null model.
  return scoresForWorld(scene->sceneModel() ? scene->sceneModel()->name() : std::string());
}

// The amount, narrowed to single precision and truncated; NaN and out-of-range values held to
// the int range.
int amountOf(const JS::Value& value) {
  // For example 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647. The clamp works in double
  // because single precision cannot hold 2147483647: it would round up to 2147483648, which
  // overflows the cast.
  const double amount = std::trunc(static_cast<double>(jsToFloat(value)));
  // Must come before the clamp: comparisons with NaN are false, so clamp would return it
  // unchanged, and casting it to int is undefined.
  if (std::isnan(amount)) return 0;
  return static_cast<int>(std::clamp(amount, static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max())));
}

// Selects the arithmetic in applyScore. A new value needs a case there, since the switch has no
// default and would leave the counter unchanged.
enum class ScoreOp { kAdd, kSet, kDecreaseCurrent, kDecreaseTotal };

// a + b held to the int range: a script's amounts come as large as it likes.
int saturatedSum(int a, std::int64_t b) {
  // The sum is made in 64 bits, where two amounts of int size cannot overflow, and only then
  // narrowed. For example 2147483600 plus 100 gives 2147483647 instead of wrapping to a negative
  // score.
  return static_cast<int>(std::clamp(static_cast<std::int64_t>(a) + b,
                                     static_cast<std::int64_t>(std::numeric_limits<int>::min()),
                                     static_cast<std::int64_t>(std::numeric_limits<int>::max())));
}

// Changes one counter in place. The current value, the total and the best move by different rules,
// so the order of the lines within a case matters where one value is derived from another.
void applyScore(QKScoreCounter<int>& counter, ScoreOp op, int n) {
  switch (op) {
    case ScoreOp::kAdd:
      // With current 10, total 50 and best 12, adding 5 gives 15, 55 and 15. The best is compared
      // after the current value has changed, or it would lag one call behind. A negative amount
      // lowers the current value and the total but not the best.
      counter.current = saturatedSum(counter.current, n);
      counter.total = saturatedSum(counter.total, n);
      counter.best = std::max(counter.best, counter.current);
      break;
    case ScoreOp::kSet:
      // Setting replaces the current value but can only raise the other two. With current 10,
      // total 50 and best 12, setting 20 gives 20, 50 and 20.
      counter.current = n;
      counter.total = std::max(counter.total, n);
      counter.best = std::max(counter.best, n);
      break;
    case ScoreOp::kDecreaseCurrent:
      // The amount is widened before it is negated, because the negative of the smallest int does
      // not fit an int. The result stops at zero: 3 less 5 gives 0. The total and the best stay as
      // they were, so points spent here still count there.
      counter.current = saturatedSum(counter.current, -static_cast<std::int64_t>(n));
      if (counter.current < 1) counter.current = 0;
      break;
    case ScoreOp::kDecreaseTotal:
      // Lowers the total, then caps the current value so that it does not exceed it. With total 50
      // and current 15, taking 40 gives 10 and 10; taking 60 gives 0 and 0. The best is left
      // alone.
      counter.total = saturatedSum(counter.total, -static_cast<std::int64_t>(n));
      if (counter.total <= 0) counter.total = 0;
      counter.current = std::min(counter.current, counter.total);
      break;
  }
}

// One row of the score operations: the counter, the operation, and what an amount <= 0 does
// (nothing for the add and set operations).
struct SceneScoreOp {
  // A pointer to member, not to a counter, so that the same row can be applied to the world's
  // record and then to the global one.
  QKScoreCounter<int> QKScoreRecord::*counter;
  ScoreOp op;
  bool refusesNonPositive;
  // Read only when refusesNonPositive is set. True fails the call, and false logs the same message
  // and lets the script go on; in both cases the counters stay untouched.
  bool failsOnNonPositive;
};

// The row is a template argument, so each one yields its own plain function for the method table
// and its flags are known at compile time. Rows must be constexpr objects at namespace scope,
// since a reference argument needs static storage.
template <const SceneScoreOp& Row>
bool jsScore(JSContext* cx, const JS::CallArgs& args) {
  QKScreenScene3D* scene = sceneOf(args);
  if (scene == nullptr) return jsReportNullReference(cx);
  if (args.length() != 1) return reportAndSucceed(cx, "expecting 1 argument - amount ");
  const int n = amountOf(args[0]);
  // A non-positive amount would raise the totals it is meant to lower.
  if (Row.refusesNonPositive && n <= 0) {
    if (Row.failsOnNonPositive) return jsReportError(cx, "amount must be greater than 0");
    return reportAndSucceed(cx, "amount must be greater than 0");
  }
  // Bound by reference, because the change must land in the stored record and a copy would lose
  // it.
  QKScoreRecord& world = worldRecord(scene);
  QKScoreRecord& global = scoresForWorld("");
  applyScore(world.*Row.counter, Row.op, n);
  // Compares addresses, since both lookups may return the same record. Without the test, adding 5
  // would then add 10.
  if (&global != &world) applyScore(global.*Row.counter, Row.op, n);
  return true;
}

// The add and set rows accept zero and negative amounts: addScorePoint(-5) takes 5 from the
// current value and the total, and setScorePoint(0) clears the current value alone.
constexpr SceneScoreOp kAddScorePoint{&QKScoreRecord::points, ScoreOp::kAdd, false, false};
constexpr SceneScoreOp kSetScorePoint{&QKScoreRecord::points, ScoreOp::kSet, false, false};
constexpr SceneScoreOp kAddScoreCoin{&QKScoreRecord::coins, ScoreOp::kAdd, false, false};
// The one row that fails the call on an amount of zero or less; the two rows below log the message
// and succeed.
constexpr SceneScoreOp kDecreaseCurrentPoints{&QKScoreRecord::points, ScoreOp::kDecreaseCurrent, true, true};
constexpr SceneScoreOp kDecreaseTotalPoints{&QKScoreRecord::points, ScoreOp::kDecreaseTotal, true, false};
// Lowers the total number of coins, and the current number only where it would exceed the new
// total.
constexpr SceneScoreOp kDecreaseCoins{&QKScoreRecord::coins, ScoreOp::kDecreaseTotal, true, false};

// The getters: which record, which counter, which value, and the count message each reports
// (they all succeed after it).
struct SceneScoreGetter {
  // True reads the global record and also lifts the need for a scene.
  bool global;
  QKScoreCounter<int> QKScoreRecord::*counter;
  // Together with counter this picks one int in two steps: the counter within the record, then the
  // value within the counter.
  int QKScoreCounter<int>::*value;
  const char* message;
};

template <const SceneScoreGetter& Row>
bool jsScoreGetter(JSContext* cx, const JS::CallArgs& args) {
  QKScreenScene3D* scene = sceneOf(args);
  // The global record needs no scene.
  if (!Row.global && scene == nullptr) return jsReportNullReference(cx);
  if (args.length() != 0) return reportAndSucceed(cx, Row.message);
  // The world branch runs only after the missing scene has been refused above, so worldRecord
  // never gets null. For a global row the scene may be null and is not touched.
  const QKScoreRecord& record = Row.global ? scoresForWorld("") : worldRecord(scene);
  // Handed over as unsigned 32-bit, as stored files and scripts expect.
  args.rval().set(jsNumberValue(static_cast<std::uint32_t>((record.*Row.counter).*Row.value)));
  return true;
}

constexpr const char* kZeroArgumentsCyrillic = "expecting 0 argument\xd1\x8b";
constexpr SceneScoreGetter kCurrentPoints{false, &QKScoreRecord::points, &QKScoreCounter<int>::current,
                                          kZeroArgumentsCyrillic};
constexpr SceneScoreGetter kBestPoints{false, &QKScoreRecord::points, &QKScoreCounter<int>::best,
                                       "expecting 0 arguments"};
constexpr SceneScoreGetter kTotalPoints{false, &QKScoreRecord::points, &QKScoreCounter<int>::total,
                                        "expecting 1 arguments"};
constexpr SceneScoreGetter kCurrentGlobalPoints{true, &QKScoreRecord::points, &QKScoreCounter<int>::current,
                                                "expecting 1 arguments"};
constexpr SceneScoreGetter kBestGlobalPoints{true, &QKScoreRecord::points, &QKScoreCounter<int>::best,
                                             "expecting 1 arguments"};
constexpr SceneScoreGetter kTotalGlobalPoints{true, &QKScoreRecord::points, &QKScoreCounter<int>::total,
                                              "expecting 0 arguments"};
constexpr SceneScoreGetter kCurrentCoins{false, &QKScoreRecord::coins, &QKScoreCounter<int>::current,
                                         kZeroArgumentsCyrillic};
constexpr SceneScoreGetter kBestCoins{false, &QKScoreRecord::coins, &QKScoreCounter<int>::best,
                                      "expecting 0 arguments"};
constexpr SceneScoreGetter kTotalCoins{false, &QKScoreRecord::coins, &QKScoreCounter<int>::total,
                                       "expecting 1 arguments"};
constexpr SceneScoreGetter kCurrentGlobalCoins{true, &QKScoreRecord::coins, &QKScoreCounter<int>::current,
                                               "expecting 1 arguments"};
constexpr SceneScoreGetter kBestGlobalCoins{true, &QKScoreRecord::coins, &QKScoreCounter<int>::best,
                                            "expecting 1 arguments"};
constexpr SceneScoreGetter kTotalGlobalCoins{true, &QKScoreRecord::coins, &QKScoreCounter<int>::total,
                                             "expecting 0 arguments"};

// Resets of one counter of the current world's record, or of every record.
template <bool Points, bool Everywhere>
bool jsReset(JSContext* cx, const JS::CallArgs& args) {
  // Even the resets that cover every record need a valid scene as `this`, unlike the global
  // getters.
  QKScreenScene3D* scene = sceneOf(args);
  if (scene == nullptr) return jsReportNullReference(cx);
  if (args.length() > 1) return reportAndSucceed(cx, "expecting 0 or 1 argument - bool:optional");
  // No argument, or a false one, clears only the current value; true clears the best and the total
  // as well. From current 15, total 55 and best 15, the first gives 0, 55 and 15, the second three
  // zeros.
  const bool all = args.length() == 1 && jsToFlag(args[0]);
  if (Everywhere) {
    // Points and its negation go in as a pair, so one call asks for points or for coins, never
    // both.
    resetScoreCounters(false, Points, !Points, all);
    return true;
  }
  // Taken by reference so that the zeros below reach the stored record.
  QKScoreCounter<int>& counter = Points ? worldRecord(scene).points : worldRecord(scene).coins;
  counter.current = 0;
  if (all) {
    counter.best = 0;
    counter.total = 0;
  }
  counter.store(0);
  return true;
}

bool jsShadowsEnabled(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 0, "expecting 0 argument", SceneCount::kSucceeds);
  if (!check.proceed) return check.result;
  args.rval().setBoolean(check.scene->shadowsEnabled());
  return true;
}

bool jsSetShadowsEnabled(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 1, "expecting 1 argument - on or off", SceneCount::kSucceeds);
  if (!check.proceed) return check.result;
  check.scene->setShadowsEnabled(jsToFlag(args[0]));
  return true;
}

bool jsRestart(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 0, nullptr, SceneCount::kSucceeds);
  if (!check.proceed) return check.result;
  check.scene->requestRestart();
  return true;
}

// Gives null both when the scene has no physics world and when it has one of another type, as
// dynamic_cast maps each to null. Callers must therefore treat null as an ordinary state. The
// world stays owned by its QKScenePhysics, so the pointer must not be deleted or kept past it.
QKDiscreteDynamicsWorld* dynamicsOf(QKScreenScene3D* scene) {
  auto* physics = dynamic_cast<QKScenePhysics*>(scene->physicsWorld());
  return physics != nullptr ? &physics->dynamicsWorld() : nullptr;
}

// Gravity is in physics units: not scaled.
bool jsSetGravity(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 3, "expecting 3 arguments - x,y,z ", SceneCount::kFails);
  if (!check.proceed) return check.result;
  const btVector3 gravity(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2]));
  // Tested before the world is looked up, so a refused vector fails the call even in a scene that
  // has no dynamics world.
  if (!jsPhysicsHolds(cx, "setGravity", QKWorldBounds::Kind::kSigned, gravity.x(), gravity.y(), gravity.z()))
    return false;
  // Without a dynamics world the call succeeds and the vector is not kept: gravity() then still
  // answers 0, 0, 0.
  if (btDiscreteDynamicsWorld* world = dynamicsOf(check.scene)) world->setGravity(gravity);
  return true;
}

bool jsGravity(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 0, "expecting 0 arguments", SceneCount::kFails);
  if (!check.proceed) return check.result;
  btDiscreteDynamicsWorld* world = dynamicsOf(check.scene);
  // A scene without a dynamics world reports zero gravity, so scripts cannot tell it from a world
  // whose gravity was set to zero.
  const btVector3 gravity = world != nullptr ? world->getGravity() : btVector3(0, 0, 0);
  JSObject* vector = jsNewVec3(cx, engine::Vec3(gravity.x(), gravity.y(), gravity.z()));
  if (vector != nullptr) {
    args.rval().setObject(*vector);
  } else {
    args.rval().setNull();
  }
  return true;
}

// The scene's dynamics world; null while the scene has none.
bool jsPhysicsWorld(JSContext* cx, const JS::CallArgs& args) {
  QKScreenScene3D* scene = sceneOf(args);
  if (scene == nullptr) return jsReportNullReference(cx);
  QKDiscreteDynamicsWorld* world = dynamicsOf(scene);
  // Scripts must test for null before using the result.
  args.rval().setObjectOrNull(world != nullptr ? world->jsObject() : nullptr);
  return true;
}

// A new linker entity without entities; it joins the scene at the next frame.
bool jsCreateLinker(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 0, "expecting 0 arguments", SceneCount::kSucceeds);
  if (!check.proceed) return check.result;
  QKEntityLinkerCc* linker = check.scene->createLinker();
  args.rval().setObjectOrNull(linker != nullptr ? linker->jsObject() : nullptr);
  return true;
}

bool jsSetBackgroundColor(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 3, "expecting 3 arguments, RGB", SceneCount::kFails);
  if (!check.proceed) return check.result;
  // Scripts give channels from 0 to 255 and the scene takes 0 to 1: 255 becomes 1 and 51 becomes
  // 0.2. Nothing is clamped here, so 510 is passed on as 2. Alpha is fixed at 1.
  check.scene->setBackgroundColor(
      engine::Color4F(jsToFloat(args[0]) / 255.0f, jsToFloat(args[1]) / 255.0f, jsToFloat(args[2]) / 255.0f, 1.0f));
  return true;
}

bool jsName(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 0, "expecting 0 arguments", SceneCount::kFails);
  if (!check.proceed) return check.result;
  // A scene without a model has an empty name, so the script receives a string in that case too. A
  // null result means the string could not be made, and the call then fails.
  JSString* name = jsNewString(cx, check.scene->sceneModel() ? check.scene->sceneModel()->name() : std::string());
  if (name == nullptr) return false;
  args.rval().setString(name);
  return true;
}

// A window point (y from the top) to the point of the path's ground plane under it.
bool jsScreenToWorld(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 2, "expecting 2 arguments - x, y", SceneCount::kSucceeds);
  if (!check.proceed) return check.result;
  const engine::Vec2 point(jsToFloat(args[0]), jsToFloat(args[1]));
  setObjectOrNull(args.rval(), jsNewVec3(cx, check.scene->screenToWorld(point)));
  return true;
}

bool jsWorldToScreen(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 3, "expecting 3 arguments - x,y,z", SceneCount::kFails);
  if (!check.proceed) return check.result;
  const engine::Vec3 point(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2]));
  setObjectOrNull(args.rval(), jsNewVec2(cx, check.scene->worldToScreen(point)));
  return true;
}

bool jsPath(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 0, nullptr, SceneCount::kFails);
  if (!check.proceed) return check.result;
  setObjectOrNull(args.rval(), jsNewScenePath(cx, check.scene->scenePath()));
  return true;
}

// The property shows up in enumeration and cannot be deleted, but it is not read-only, so a script
// may overwrite it on its own record.
bool defineProperty(JSContext* cx, JS::HandleObject record, const char* name, JS::HandleValue value) {
  return JS_DefineProperty(cx, record, name, value, JSPROP_ENUMERATE | JSPROP_PERMANENT);
}

// Every asset entity the segment from `from` to `to` meets gives one record {entity, hitPoint},
// in the scene's entity order. The entities' boxes are in model units, the script's: no scaling.
bool jsRayTest(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 2, "expecting 2 arguments - to and from", SceneCount::kFails);
  if (!check.proceed) return check.result;
  // The first argument is the start of the segment and the second its end. Swapping them changes
  // from which side the hit points are found.
  engine::Vec3 from;
  engine::Vec3 to;
  jsToVec3(cx, args[0], &from);
  jsToVec3(cx, args[1], &to);
  const float length = (to - from).length();
  // Comparing distance with length, and building the hit point from _direction, both need the ray
  // to hold a unit direction. From (0,0,0) to (0,0,10), a box met at distance 4 gives the hit
  // point (0,0,4), and one met at 12 lies beyond the segment and is skipped.
  const engine::Ray ray(from, to - from);
  JS::RootedObject hits(cx, JS::NewArrayObject(cx, 0));
  if (!hits) return false;
  // Counts hits, not entities, so skipped entities leave no holes in the array.
  std::uint32_t index = 0;
  // One rooted slot used in turn for the entity, the hit point and the record. Each value is
  // stored in its owner before the slot is overwritten, which keeps it reachable during the next
  // allocation.
  JS::RootedValue value(cx);
  for (QKEntityCc* entity : check.scene->entities()) {
    auto* asset = dynamic_cast<QKEntityAssetCc*>(entity);
    float distance = 0.0f;
    // The order of the tests matters: the type test guards the call, and the distance is compared
    // only after the intersection has reported a hit. A hit exactly at the end of the segment
    // counts.
    if (asset == nullptr || !asset->rayIntersection(ray, &distance) || distance > length) continue;
    JS::RootedObject record(cx, JS_NewPlainObject(cx));
    if (!record) return false;
    setEntity(&value, asset);
    if (!defineProperty(cx, record, "entity", value)) return false;
    // A vector that could not be made is stored as null, so the record keeps both properties.
    value.setObjectOrNull(jsNewVec3(cx, from + ray._direction * distance));
    if (!defineProperty(cx, record, "hitPoint", value)) return false;
    value.setObject(*record);
    if (!JS_SetElement(cx, hits, index++, value)) return false;
  }
  args.rval().setObject(*hits);
  return true;
}

bool jsSetPause(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 1, "expecting 1 argument - bool", SceneCount::kFails);
  if (!check.proceed) return check.result;
  check.scene->setPaused(jsToFlag(args[0]));
  return true;
}

bool jsIsPaused(JSContext* cx, const JS::CallArgs& args) {
  SceneCheck check = checkScene(cx, args, 0, "expecting 0 arguments", SceneCount::kFails);
  if (!check.proceed) return check.result;
  args.rval().setBoolean(check.scene->isPaused());
  return true;
}

// Named constants because the comma inside jsReset<true, false> would split the arguments of the
// QK_JS_FN macro. The first flag picks points over coins, the second every record over the current
// world's.
constexpr QKScriptNative kResetPoints = jsReset<true, false>;
constexpr QKScriptNative kResetCoins = jsReset<false, false>;
constexpr QKScriptNative kResetGlobalPoints = jsReset<true, true>;
constexpr QKScriptNative kResetGlobalCoins = jsReset<false, true>;

// The number in a row does not enforce the argument count; the natives test it themselves, and
// clone, listed with 1, also takes 2. The name coins shares its native with totalGlobalCoins, so
// both read the global total. New rows go before JS_FS_END, which marks the end of the table.
const JSFunctionSpec kSceneMethods[] = {
    QK_JS_FN("find", jsFind, 1),
    QK_JS_FN("characters", jsCharacters, 0),
    QK_JS_FN("setSpeed", jsSetSpeed, 1),
    QK_JS_FN("speed", jsSpeed, 0),
    QK_JS_FN("clone", jsClone, 1),
    QK_JS_FN("create", jsCreate, 2),
    QK_JS_FN("createGlobal", jsCreateGlobal, 2),
    QK_JS_FN("camera", jsCamera, 0),
    QK_JS_FN("addLevel", jsAddLevel, 1),
    QK_JS_FN("purgeLevel", jsPurgeLevel, 0),
    QK_JS_FN("addChild", jsAddChild, 1),
    QK_JS_FN("pushNavigation", jsPushNavigation, 1),
    QK_JS_FN("addScorePoint", jsScore<kAddScorePoint>, 1),
    QK_JS_FN("setScorePoint", jsScore<kSetScorePoint>, 1),
    QK_JS_FN("addScoreCoin", jsScore<kAddScoreCoin>, 1),
    QK_JS_FN("decreaseCurrentPoints", jsScore<kDecreaseCurrentPoints>, 1),
    QK_JS_FN("decreaseTotalPoints", jsScore<kDecreaseTotalPoints>, 1),
    QK_JS_FN("decreaseCoins", jsScore<kDecreaseCoins>, 1),
    QK_JS_FN("currentPoints", jsScoreGetter<kCurrentPoints>, 0),
    QK_JS_FN("bestPoints", jsScoreGetter<kBestPoints>, 0),
    QK_JS_FN("totalPoints", jsScoreGetter<kTotalPoints>, 0),
    QK_JS_FN("currentGlobalPoints", jsScoreGetter<kCurrentGlobalPoints>, 0),
    QK_JS_FN("bestGlobalPoints", jsScoreGetter<kBestGlobalPoints>, 0),
    QK_JS_FN("totalGlobalPoints", jsScoreGetter<kTotalGlobalPoints>, 0),
    QK_JS_FN("currentCoins", jsScoreGetter<kCurrentCoins>, 0),
    QK_JS_FN("bestCoins", jsScoreGetter<kBestCoins>, 0),
    QK_JS_FN("totalCoins", jsScoreGetter<kTotalCoins>, 0),
    QK_JS_FN("currentGlobalCoins", jsScoreGetter<kCurrentGlobalCoins>, 0),
    QK_JS_FN("bestGlobalCoins", jsScoreGetter<kBestGlobalCoins>, 0),
    QK_JS_FN("totalGlobalCoins", jsScoreGetter<kTotalGlobalCoins>, 0),
    QK_JS_FN("coins", jsScoreGetter<kTotalGlobalCoins>, 0),
    QK_JS_FN("resetPoints", kResetPoints, 1),
    QK_JS_FN("resetCoins", kResetCoins, 1),
    QK_JS_FN("resetGlobalPoints", kResetGlobalPoints, 1),
    QK_JS_FN("resetGlobalCoins", kResetGlobalCoins, 1),
    QK_JS_FN("screenToWorld", jsScreenToWorld, 2),
    QK_JS_FN("worldToScreen", jsWorldToScreen, 3),
    QK_JS_FN("path", jsPath, 0),
    QK_JS_FN("shadowsEnabled", jsShadowsEnabled, 0),
    QK_JS_FN("setShadowsEnabled", jsSetShadowsEnabled, 1),
    QK_JS_FN("restart", jsRestart, 0),
    QK_JS_FN("setGravity", jsSetGravity, 3),
    QK_JS_FN("gravity", jsGravity, 0),
    QK_JS_FN("setBackgroundColor", jsSetBackgroundColor, 0),
    QK_JS_FN("name", jsName, 0),
    QK_JS_FN("rayTest", jsRayTest, 2),
    QK_JS_FN("setPause", jsSetPause, 1),
    QK_JS_FN("isPaused", jsIsPaused, 0),
    QK_JS_FN("createLinker", jsCreateLinker, 0),
    QK_JS_FN("physicsWorld", jsPhysicsWorld, 0),
    JS_FS_END,
};

}  // namespace
}  // namespace sceneclass

// The only function here with external linkage: the natives and the table sit in an unnamed
// namespace and are reached through this registration alone.
void installSceneClass() {
  QKScriptClassDefinition definition;
  definition.privateKind = QKScriptPrivateKind::kWrapper;
  definition.methods = sceneclass::kSceneMethods;
  installScriptClass(QKScriptClassId::kScene, definition);
}

/*
 * Supplies the native script classes of the tests and the check behind the script tables. Each
 * class is a table of functions, and those that work on their own object look it up from the
 * call's this value and report a null reference when there is none. The definitions are installed
 * during static initialisation, and the constructors of the component and the entity later create
 * their wrappers from them. The table check runs one row on the suite's shared host.
 */
#include <js/Exception.h>

#include <stdexcept>

#include "ScriptHostTest.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptReporter.h"
#include "script/host/QKScriptValues.h"

namespace {

bool componentPing(JSContext* cx, const JS::CallArgs& args) {
  TestComponent* component = jsThisNative<TestComponent>(args, QKScriptClassId::kComponentScript);
  if (!component) return jsReportNullReference(cx);
  args.rval().setInt32(++component->pings);
  return true;
}

bool componentExplode(JSContext*, const JS::CallArgs&) { throw std::runtime_error("boom"); }

bool componentCallOther(JSContext* cx, const JS::CallArgs& args) {
  // A null first argument is no object to isObject(), so it gets the same message as a wrong
  // count.
  if (args.length() != 2 || !args[0].isObject()) return jsReportError(cx, "expecting 2 arguments");
  std::string name;
  if (!jsToString(cx, args[1], &name)) return false;
  JS::RootedObject other(cx, &args[0].toObject());
  // The outcome of the inner call becomes the script's value; this native itself succeeds either
  // way, so a script can go on after a failed call.
  args.rval().setBoolean(
      QKScriptController::getInstance()->callMethodNoResult(other, name.c_str(), JS::HandleValueArray::empty(), false));
  return true;
}

bool componentIsEntity(JSContext*, const JS::CallArgs& args) {
  // A wrong number of arguments gives false instead of an error.
  args.rval().setBoolean(args.length() == 1 && jsNativeOfFamily<TestEntity>(args[0], kScriptFamilyEntity) != nullptr);
  return true;
}

bool componentWarn(JSContext* cx, const JS::CallArgs& args) {
  std::string text;
  if (args.length() > 0 && !jsToString(cx, args[0], &text)) return false;
  // The text goes in as an argument and not as the format, so a percent sign in it is written as
  // it stands.
  return jsReportAndSucceed(cx, "%s", text.c_str());
}

// The cast fits because the constructor of TestComponent hands its own pointer to
// createJsObject().
std::shared_ptr<QKModel> componentModel(void* native) { return static_cast<TestComponent*>(native)->model; }

const JSFunctionSpec kComponentMethods[] = {
    QK_JS_FN("ping", componentPing, 0),           QK_JS_FN("explode", componentExplode, 0),
    QK_JS_FN("callOther", componentCallOther, 2), QK_JS_FN("isEntity", componentIsEntity, 1),
    QK_JS_FN("warn", componentWarn, 1),           JS_FS_END,
};

bool entityPing(JSContext* cx, const JS::CallArgs& args) {
  TestEntity* entity = jsThisNative<TestEntity>(args, QKScriptClassId::kEntity);
  if (!entity) return jsReportNullReference(cx);
  args.rval().setInt32(++entity->pings);
  return true;
}

const JSFunctionSpec kEntityMethods[] = {
    QK_JS_FN("ping", entityPing, 0),
    JS_FS_END,
};

bool nodeName(JSContext* cx, const JS::CallArgs& args) {
  TestNode* node = jsThisNative<TestNode>(args, QKScriptClassId::kNode);
  if (!node) return jsReportNullReference(cx);
  JSString* name = jsNewString(cx, node->name);
  if (!name) return false;
  args.rval().setString(name);
  return true;
}

const JSFunctionSpec kNodeMethods[] = {
    QK_JS_FN("name", nodeName, 0),
    JS_FS_END,
};

bool installTestScriptClasses() {
  QKScriptClassDefinition component;
  component.families = kScriptFamilyComponent;
  component.methods = kComponentMethods;
  component.nativeModel = componentModel;
  QKScriptClassDefinition entity;
  entity.families = kScriptFamilyEntity;
  entity.methods = kEntityMethods;
  QKScriptClassDefinition node;
  node.privateKind = QKScriptPrivateKind::kWeakHandle;
  node.methods = kNodeMethods;
  // The chain stops at the first class that cannot be installed.
  return installScriptClass(QKScriptClassId::kComponentScript, component) &&
         installScriptClass(QKScriptClassId::kEntity, entity) && installScriptClass(QKScriptClassId::kNode, node);
}

// Before any test makes a host.
[[maybe_unused]] const bool testClassesInstalled = installTestScriptClasses();

}  // namespace

// The model is set before the wrapper is created, so componentModel() finds it from the wrapper's
// first moment.
TestComponent::TestComponent(std::shared_ptr<QKModel> componentModel) : model(std::move(componentModel)) {
  createJsObject(QKScriptClassId::kComponentScript, this);
}

TestEntity::TestEntity() { createJsObject(QKScriptClassId::kEntity, this); }

void ScriptTable::check() {
  const ScriptCase& row = GetParam();
  scripttest::ScriptRun outcome = scripttest::run(row.script);
  // Expectations rather than assertions: a failing row shows its outcome, log and value together.
  EXPECT_EQ(outcome.ok, row.succeeds);
  EXPECT_EQ(log.lines(), row.lines);
  if (row.value) {
    EXPECT_EQ(outcome.value, row.value);
  }
  EXPECT_FALSE(JS_IsExceptionPending(cx()));
}

// GoogleTest puts this into the test's name, so row names must be unique and made of letters,
// digits and underscores.
std::string scriptCaseName(const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; }

// The fixtures of the script host's tests: a host per test suite on the player's start-up
// scripts, a table case of (script text -> log lines and value), and three native classes made
// for the tests ("ComponentScript", "Entity" and "Node" stand in for the real ones, which the
// layers above bring).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/QKModel.h"
#include "script/host/QKJsObject.h"
#include "script/host/QKScriptLiveTable.h"
#include "support/LogCapture.h"
#include "support/ScriptTestHost.h"

// A native with a wrapper of class "ComponentScript" (the component family) and a model.
// Methods: ping() counts its calls; explode() throws a C++ exception; callOther(object, name)
// calls a function of another object through the host; isEntity(value) tells whether the value
// is an object of the entity family with a native; warn(text) reports the text and succeeds.
struct TestComponent : QKJsObject {
  explicit TestComponent(std::shared_ptr<QKModel> componentModel);
  std::shared_ptr<QKModel> model;
  int pings = 0;
};

// A native with a wrapper of class "Entity" (the entity family); ping() counts its calls.
struct TestEntity : QKJsObject {
  TestEntity();
  int pings = 0;
};

// A native that scripts hold weak handles of class "Node" to; name() gives its name.
struct TestNode {
  explicit TestNode(std::string nodeName) : name(std::move(nodeName)) {}
  std::string name;
  QKScriptLiveToken liveToken{this};
};

// A member placed before a test's log: the error lines that earlier tests wrote on the host they
// share are forgotten, so that the test's own are written as a fresh host writes them (a line
// written before is only counted).
struct ForgetWrittenErrors {
  ForgetWrittenErrors() { jsFlushRepeatedErrors(); }
};

// A host on the player's start-up scripts for every test of the suite, and the log of each test.
class ScriptHostTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() { scripttest::startHost(scripttest::playerResources()); }
  static void TearDownTestSuite() { QKScriptController::destroyInstance(); }

 protected:
  static QKScriptController* host() { return QKScriptController::getInstance(); }
  static JSContext* cx() { return host()->context(); }

  ForgetWrittenErrors forgetWritten;
  LogCapture log;
};

// One row of a table: the script, the log lines it writes (exactly, in order) and its value
// (the result through ToString; not compared when null). A script that fails has the value "".
struct ScriptCase {
  const char* name;
  const char* script;
  std::vector<std::string> lines;
  const char* value;
  bool succeeds = true;
};

class ScriptTable : public ScriptHostTest, public ::testing::WithParamInterface<ScriptCase> {
 protected:
  // Runs the row's script and checks what it wrote, its value and that no exception is left.
  void check();
};

std::string scriptCaseName(const ::testing::TestParamInfo<ScriptCase>& info);

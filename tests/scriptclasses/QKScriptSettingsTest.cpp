// The scripts' settings in the save data, on a real script host with the player's start-up
// scripts: a save writes what "SettingsToJSON" gives, a load hands it to "JSONToSettings", a reset
// calls "ResetSettings".
#include <gtest/gtest.h>

#include <cstdio>

#include "app/settings/QKPSettingsController.h"
#include "engine/EngineTestSupport.h"
#include "engine/platform/UserDefault.h"
#include "package/QKModelController.h"
#include "scriptclasses/QKScriptSettings.h"
#include "support/LogCapture.h"
#include "support/ScriptTestHost.h"

namespace {

class ScriptSettings : public enginetest::HeadlessEngineTest {
 protected:
  void SetUp() override {
    enginetest::HeadlessEngineTest::SetUp();
    QKModelController::getInstance()->clear();
    forgetStore();
    scripttest::startHost(scripttest::playerResources());
    installScriptSettings();
    dataLoadedFlag = true;
  }
  void TearDown() override {
    QKPSettingsController::destroyInstance();
    QKSettingsScripts::install(nullptr);
    dataLoadedFlag = false;
    forgetStore();
    QKScriptController::destroyInstance();
    enginetest::HeadlessEngineTest::TearDown();
  }
  static void forgetStore() {
    std::remove(engine::UserDefault::getXMLFilePath().c_str());
    engine::UserDefault::purgeSharedUserDefault();
  }
  static std::string storedSettings() {
    engine::UserDefault::purgeSharedUserDefault();
    return engine::UserDefault::getInstance()->getStringForKey("SettingsJS");
  }
  static std::string scriptSettings() { return scripttest::run("JSON.stringify(Settings)").value; }
};

TEST_F(ScriptSettings, ASaveKeepsThemALoadGivesThemBackAResetEmptiesThem) {
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  ASSERT_TRUE(scripttest::run("Settings.level = 3; Settings.name = 'Ann'").ok);
  {
    LogCapture log;
    settings->save();
    EXPECT_TRUE(log.contains("save: {\"level\":3,\"name\":\"Ann\"}"));
    EXPECT_FALSE(log.contains("save JS error"));
  }
  EXPECT_EQ(storedSettings(), "{\"level\":3,\"name\":\"Ann\"}");
  settings->reset(false);
  EXPECT_EQ(scriptSettings(), "{}");
  settings->load();
  EXPECT_EQ(scriptSettings(), "{\"level\":3,\"name\":\"Ann\"}");

  // A game script's own function that fails: its error line, and the stored text stays.
  ASSERT_TRUE(scripttest::run("SettingsToJSON = function () { throw new Error('no settings'); }").ok);
  LogCapture log;
  settings->save();
  EXPECT_TRUE(log.contains("save JS error"));
  EXPECT_TRUE(log.containsFragment("no settings"));
  EXPECT_EQ(storedSettings(), "{\"level\":3,\"name\":\"Ann\"}");
}

}  // namespace

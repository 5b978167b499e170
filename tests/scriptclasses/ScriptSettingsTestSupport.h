// The save data's store and the player's script settings for the tests of the scripts' settings:
// each test starts from an empty store of its own with the settings functions installed, and
// leaves neither the store, the settings nor a script host behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "app/settings/QKPSettingsController.h"
#include "engine/EngineTestSupport.h"
#include "engine/platform/UserDefault.h"
#include "package/QKModelController.h"
#include "script/host/QKScriptController.h"
#include "scriptclasses/QKScriptSettings.h"

namespace scripttest {

class SettingsStoreTest : public enginetest::HeadlessEngineTest {
 protected:
  void SetUp() override {
    enginetest::HeadlessEngineTest::SetUp();
    QKModelController::getInstance()->clear();
    forgetStore();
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
};

}  // namespace scripttest

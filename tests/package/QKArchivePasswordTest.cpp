/*
 * Checks that decoding a stored archive password undoes the enciphering of the test helper
 * storedFormOf and gives an empty string for text that is not Base64, and that neither the
 * configured password nor a wrong one turns up in the log lines captured while packages load.
 */
#include <gtest/gtest.h>

#include "QKBuildSettings.h"
#include "models/QKModelGeneralSettings.h"
#include "package/QKModelController.h"
#include "package/TestGame.h"
#include "support/LogCapture.h"
#include "support/TestModels.h"

namespace {

TEST(ArchivePassword, DecodesWhatTheStoredFormEnciphers) {
  // Longer than the 8-byte table, so that it wraps.
  for (const std::string password : {"", "a", "eight ch", "a password of 23 bytes!", "\x01\xff binary"}) {
    EXPECT_EQ(QKModelController::decodeArchivePassword(storedFormOf(password)), password);
  }
}

TEST(ArchivePassword, BuildSettingsPasswordIsFifteenBytes) {
  EXPECT_EQ(QKModelController::decodeArchivePassword(qk::buildsettings::kStoredPackagePassword).size(), 15u);
}

TEST(ArchivePassword, TextThatIsNotBase64GivesNoPassword) {
  EXPECT_EQ(QKModelController::decodeArchivePassword("not base64!"), "");
}

// The password must not reach the log, also when a load fails because of it.
class ArchivePasswordInTheLog : public DataLayerTest {};

TEST_F(ArchivePasswordInTheLog, NeverAppears) {
  TestGame game;
  game.write({QKModelGeneralSettings::getInstance()}, TestStorage::kAes);
  const std::string password = QKModelController::decodeArchivePassword(qkStoredPassword());
  LogCapture log;
  loadTestGame();
  loadTestGame(storedFormOf("wrong"));
  // With no captured lines the loop below would compare nothing and pass, so an empty log fails
  // the test here.
  ASSERT_FALSE(log.lines().empty());
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find(password), std::string::npos) << line;
    EXPECT_EQ(line.find("wrong"), std::string::npos) << line;
  }
}

}  // namespace

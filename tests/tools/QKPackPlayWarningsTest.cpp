#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qkpack/QKPackDescription.h"
#include "support/TestModels.h"

namespace {

// What a build warns of in a game's screen flow: each case's models (one or more arrays of them)
// beside the general settings, the sprite container 19 (a button's "Image") and the sound 18, and
// the lines the build gives.
struct FlowCase {
  const char* name;
  std::vector<const char*> models;
  std::vector<std::string> warnings;
};

// A menu of two buttons named "Play", one that leads on and one that quits, and a screen with a
// third "Play" that leads back.
const char kMenuOfPlays[] = R"([
  {"id": 13, "class": "QKModelScreenStart", "connections": {"Load": [[14, "Load"]]}},
  {"id": 14, "class": "QKModelScreen", "attributes": {"Name": "Menu", "Key": "menu"}, "children": [16, 17]},
  {"id": 15, "class": "QKModelScreen", "attributes": {"Name": "Game", "Key": "game"}, "children": [20]},
  {"id": 16, "class": "QKModelObjectButton", "attributes": {"Name": "Play", "Image": 19},
   "connections": {"Play": [[15, "Load"]]}},
  {"id": 17, "class": "QKModelObjectButton", "attributes": {"Name": "Play", "Image": 19, "Action": "kExitButton"}},
  {"id": 20, "class": "QKModelObjectButton", "attributes": {"Name": "Play", "Image": 19},
   "connections": {"Play": [[14, "Load"]]}}])";

// A layout as an editor exports it: every button keeps the editor's name "Button", and the menu's
// node leads on by a port of that name. On the menu one button goes by that port, the others
// each have their own connection or "Action"; the game's node has no such port, and the options
// screen no node; each of those two has a button that goes nowhere.
const char kExportedLayout[] = R"([
  {"id": 13, "class": "QKModelScreenStart", "connections": {"Load": [[14, "Load"]]}},
  {"id": 15, "class": "QKModelScreen", "attributes": {"Name": "Game", "Key": "game"}, "children": [24, 25]},
  {"id": 26, "class": "QKModelScreen", "attributes": {"Name": "Options", "Key": "options"}, "children": [27, 28, 29]},
  {"id": 16, "class": "QKModelObjectButton", "attributes": {"Name": "Button", "Image": 19}},
  {"id": 17, "class": "QKModelObjectButton", "attributes": {"Name": "Button", "Image": 19},
   "connections": {"Button": [[26, "Load"]]}},
  {"id": 22, "class": "QKModelObjectButton", "attributes": {"Name": "Button", "Image": 19, "Action": "kBackButton"}},
  {"id": 23, "class": "QKModelObjectButton", "attributes": {"Name": "Button", "Image": 19},
   "connections": {"Button": [[15, "Load"]]}},
  {"id": 24, "class": "QKModelObjectButton", "attributes": {"Name": "Button", "Image": 19},
   "connections": {"Button": [[14, "Load"]]}},
  {"id": 25, "class": "QKModelObjectButton", "attributes": {"Name": "Button", "Image": 19}},
  {"id": 27, "class": "QKModelObjectButton", "attributes": {"Name": "Button", "Image": 19},
   "connections": {"Button": [[14, "Load"]]}},
  {"id": 28, "class": "QKModelObjectButton", "attributes": {"Name": "Button", "Image": 19},
   "connections": {"Button": [[15, "Load"]]}},
  {"id": 29, "class": "QKModelObjectButton", "attributes": {"Name": "Button", "Image": 19}},
  {"id": 20, "class": "QKNodeUI", "attributes": {"Name": "Menu node"}, "children": [14],
   "connections": {"Button": [[21, "Load"]]}, "connectionEntries": {"attributesCount": 4}},
  {"id": 21, "class": "QKNodeUI", "attributes": {"Name": "Game node"}, "children": [15]}])";
const char kExportedMenu[] = R"([
  {"id": 14, "class": "QKModelScreen", "attributes": {"Name": "Menu", "Key": "menu"}, "children": [16, 17, 22, 23]}])";

const FlowCase kFlowCases[] = {
    {"LoadingScreenLeadingNowhere",
     {R"([{"id": 13, "class": "QKModelScreenStart", "attributes": {"Name": "Start"}}])"},
     {"model 13 \"Start\" (QKModelScreenStart, models[3]): its output \"Load\" leads to no screen, so the player "
      "shows the loading screen for ever (\"Error Loading. Start screen is not connected\"): connect it to the "
      "first screen's input, \"connections\": {\"Load\": [[SCREEN ID, \"Load\"]]}"}},
    {"ScreenNothingLeadsTo",
     {R"([{"id": 13, "class": "QKModelScreenStart", "connections": {"Load": [[14, "Load"]]}},
         {"id": 14, "class": "QKModelScreen", "attributes": {"Name": "Menu", "Key": "menu"}},
         {"id": 15, "class": "QKModelScreen", "attributes": {"Name": "Lost", "Key": "lost"}}])"},
     {"model 15 \"Lost\" (QKModelScreen, models[5]): nothing leads to this screen (no connection names it and no "
      "model holds it), so the player never shows it: connect a button's port or another screen's output to its "
      "input \"Load\""}},
    {"ButtonWithoutImage",
     {R"([{"id": 13, "class": "QKModelScreenStart", "connections": {"Load": [[14, "Load"]]}},
         {"id": 14, "class": "QKModelScreen", "attributes": {"Name": "Menu", "Key": "menu"}, "children": [16]},
         {"id": 16, "class": "QKModelObjectButton", "attributes": {"Name": "Quit", "Action": "kExitButton"}}])"},
     {"model 16 \"Quit\" (QKModelObjectButton, models[5]): the button has no \"Image\" (a sprite container's id), "
      "so it is not seen: an invisible area of 100 by 100 points takes its clicks"}},
    // A click that does nothing, and those that do what the button says: "kNoAction" is the maker's
    // own word that a click does nothing but follow a connection; a click or release sound plays.
    {"ButtonsOfNoConnectionAndNoAction",
     {R"([{"id": 13, "class": "QKModelScreenStart", "connections": {"Load": [[14, "Load"]]}},
         {"id": 14, "class": "QKModelScreen", "attributes": {"Name": "Menu", "Key": "menu"},
          "children": [16, 17, 20, 21]},
         {"id": 16, "class": "QKModelObjectButton", "attributes": {"Name": "Play", "Image": 19}},
         {"id": 17, "class": "QKModelObjectButton", "attributes": {"Name": "Go", "Image": 19, "Action": "kNoAction"}},
         {"id": 20, "class": "QKModelObjectButton", "attributes": {"Name": "Honk", "Image": 19, "Click Sound": 18}},
         {"id": 21, "class": "QKModelObjectButton", "attributes": {"Name": "Beep", "Image": 19, "Release Sound": 18}}])"},
     {"model 16 \"Play\" (QKModelObjectButton, models[5]): a click does nothing: the button has no connection and "
      "no \"Action\"; connect its port, which is its \"Name\": \"connections\": {\"Play\": [[SCREEN ID, "
      "\"Load\"]]}, or give it an \"Action\" such as \"kBackButton\""}},
    // Two buttons of one name: harmless where nothing looks a button up by its name (the menu of an
    // exported game keeps the editor's name for every button); one name on two screens is no clash.
    {"TwoButtonsOfOneNameThatNothingLooksUp", {kMenuOfPlays}, {}},
    {"TwoButtonsOfOneNameThatAScriptNames",
     {kMenuOfPlays, R"([{"id": 21, "class": "QKModelComponentScript", "attributes": {"Name": "Wiring"},
                         "entries": {"script": "var found = component.ui().find('Play');"}}])"},
     {"model 17 \"Play\" (QKModelObjectButton, models[7]): model 16 \"Play\" (QKModelObjectButton, models[6]) of the "
      "same screen has the \"Name\" \"Play\" too, and a script names it, and a lookup by name cannot tell them "
      "apart (ui.find gives both, a 3D scene's pushNavigation presses the first it finds); give each its own "
      "\"Name\""}},
    {"TwoButtonsOfOneNameThatANavigationNodeLeadsOnBy",
     {R"([{"id": 13, "class": "QKModelScreenStart", "connections": {"Load": [[14, "Load"]]}},
         {"id": 14, "class": "QKModelScreen", "attributes": {"Name": "Menu", "Key": "menu"}, "children": [16, 17]},
         {"id": 15, "class": "QKModelScreen", "attributes": {"Name": "Game", "Key": "game"}},
         {"id": 16, "class": "QKModelObjectButton", "attributes": {"Name": "Play", "Image": 19}},
         {"id": 17, "class": "QKModelObjectButton", "attributes": {"Name": "Play", "Image": 19}},
         {"id": 20, "class": "QKNodeUI", "attributes": {"Name": "Menu node"}, "children": [14],
          "connections": {"Play": [[21, "Load"]]}, "connectionEntries": {"attributesCount": 4}},
         {"id": 21, "class": "QKNodeUI", "attributes": {"Name": "Game node"}, "children": [15]}])"},
     {"model 17 \"Play\" (QKModelObjectButton, models[7]): model 16 \"Play\" (QKModelObjectButton, models[6]) of the "
      "same screen has the \"Name\" \"Play\" too, and a navigation node leads on from a button by its port of that "
      "name, the same for both; give each its own \"Name\""}},
    // Only the menu's node looks "Button" up, and only for the menu's button without a way of its
    // own: no two buttons clash, and the two that go nowhere are told so.
    {"ExportedLayoutWithADefaultNamedNodePort",
     {kExportedLayout, kExportedMenu},
     {"model 25 \"Button\" (QKModelObjectButton, models[11]): a click does nothing: the button has no connection "
      "and no \"Action\"; connect its port, which is its \"Name\": \"connections\": {\"Button\": [[SCREEN ID, "
      "\"Load\"]]}, or give it an \"Action\" such as \"kBackButton\"",
      "model 29 \"Button\" (QKModelObjectButton, models[14]): a click does nothing: the button has no connection "
      "and no \"Action\"; connect its port, which is its \"Name\": \"connections\": {\"Button\": [[SCREEN ID, "
      "\"Load\"]]}, or give it an \"Action\" such as \"kBackButton\""}},
    // A second menu button without a way of its own: the node leads both on by the one port.
    {"ExportedLayoutWithTwoButtonsTheNodeLeadsOn",
     {kExportedLayout, R"([
        {"id": 14, "class": "QKModelScreen", "attributes": {"Name": "Menu", "Key": "menu"},
         "children": [16, 17, 22, 23, 30]},
        {"id": 30, "class": "QKModelObjectButton", "attributes": {"Name": "Button", "Image": 19}}])"},
     {"model 25 \"Button\" (QKModelObjectButton, models[11]): a click does nothing: the button has no connection "
      "and no \"Action\"; connect its port, which is its \"Name\": \"connections\": {\"Button\": [[SCREEN ID, "
      "\"Load\"]]}, or give it an \"Action\" such as \"kBackButton\"",
      "model 29 \"Button\" (QKModelObjectButton, models[14]): a click does nothing: the button has no connection "
      "and no \"Action\"; connect its port, which is its \"Name\": \"connections\": {\"Button\": [[SCREEN ID, "
      "\"Load\"]]}, or give it an \"Action\" such as \"kBackButton\"",
      "model 30 \"Button\" (QKModelObjectButton, models[18]): model 16 \"Button\" (QKModelObjectButton, models[6]) of "
      "the same screen has the \"Name\" \"Button\" too, and a navigation node leads on from a button by its port "
      "of that name, the same for both; give each its own \"Name\""}},
};

class PlayWarnings : public DataLayerTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(PlayWarnings, AreSaidWhereThePlayerWouldDoOtherwise) {
  const QKPackDefaults defaults = QKPackDefaults::capture();
  QKJson models = QKJson::parse(R"([
    {"id": 1, "class": "QKModelGeneralSettings", "attributes": {"Last ID": 30}},
    {"id": 18, "class": "QKModelSound", "attributes": {"Name": "Click"}},
    {"id": 19, "class": "QKModelSpriteContainer", "attributes": {"Name": "Look"}}])");
  for (const char* more : GetParam().models) {
    for (const QKJson& model : QKJson::parse(more)) models.push_back(model);
  }
  std::vector<std::string> warnings;
  buildDescribedModels(QKJson{{"models", models}}, defaults, &warnings);
  EXPECT_EQ(warnings, GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(Flows, PlayWarnings, ::testing::ValuesIn(kFlowCases),
                         [](const auto& info) { return std::string(info.param.name); });

class PlainMenu : public DataLayerTest {};

// The two-screens sample's menu as an export names its buttons, both with the editor's "Button":
// one connected under that name, one that quits. It plays as before, and a build says nothing.
TEST_F(PlainMenu, OfTwoButtonsOfOneNameBuildsWithoutAWarning) {
  std::ifstream in(std::filesystem::path(QK_TEST_SOURCE_DIR) / "../samples/two-screens/game.json");
  QKJson game = QKJson::parse(in);
  for (QKJson& model : game["models"]) {
    if (model["id"] == 11) {
      model["attributes"]["Name"] = "Button";
      model["connections"] = {{"Button", model["connections"]["Show"]}};
    }
    if (model["id"] == 13) model["attributes"]["Name"] = "Button";
  }
  std::vector<std::string> warnings;
  buildDescribedModels(game, QKPackDefaults::capture(), &warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{});
}

}  // namespace

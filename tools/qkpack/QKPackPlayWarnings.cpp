#include "qkpack/QKPackPlayWarnings.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "model/QKModel.h"
#include "models/QKDecimalId.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelNodes.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelResources.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreenScene.h"
#include "models/QKModelScreens.h"
#include "package/QKModelController.h"
#include "qkpack/QKPackMessages.h"

namespace {

using qkpack::expectsGiven;
using qkpack::inQuotes;

const QKJson& part(const QKJson* json) {
  static const QKJson empty = QKJson::object();
  return json != nullptr && json->is_object() ? *json : empty;
}

// The general settings' "Last ID" numbers the models a game makes while it runs: below an id
// of the package, they would take the ids of its models.
void checkLastId(const std::vector<QKBuiltModel>& models, std::vector<std::string>& warnings) {
  const QKBuiltModel* settings = nullptr;
  const QKBuiltModel* largest = nullptr;
  for (const QKBuiltModel& model : models) {
    if (model.className == QKModelGeneralSettings::kClassName) settings = &model;
    if (largest == nullptr || model.id > largest->id) largest = &model;
  }
  if (settings == nullptr) return;
  std::shared_ptr<QKModelGeneralSettings> loaded =
      modelCastExact<QKModelGeneralSettings>(QKModelController::getInstance()->getModel(settings->id));
  if (!loaded || loaded->lastId() >= largest->id) return;
  warnings.push_back(
      settings->where + ": " +
      expectsGiven("\"Last ID\"",
                   "at least " + std::to_string(largest->id) + ", the largest id (of " + largest->where + ")",
                   loaded->lastId()) +
      ": models the game makes while it runs would take the ids of its models");
}

// Attributes that name a model by its id as decimal text, as the editor's choice lists store
// it: the player finds nothing where the id names no model of the kind, and says nothing.
struct TextIdReference {
  const char* attribute;
  const char* kindName;
  std::uint32_t kindTypeId;
  const char* withoutIt;  // what the player does without the model
};

// The described text of a short or long form; empty when it is no text.
std::string describedText(const QKJson& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && value.contains("value") && value["value"].is_string()) {
    return value["value"].get<std::string>();
  }
  return std::string();
}

void checkTextIdReferences(const std::vector<QKBuiltModel>& models, std::vector<std::string>& warnings) {
  const TextIdReference references[] = {
      {"Font", "font", QKModelFont::staticTypeId(), "its text is not shown"},
  };
  QKModelController* controller = QKModelController::getInstance();
  for (const QKBuiltModel& model : models) {
    const QKJson& attributes = part(model.attributes);
    for (const TextIdReference& reference : references) {
      if (!attributes.contains(reference.attribute)) continue;
      const std::uint32_t id = decimalIdFromText(describedText(attributes[reference.attribute]));
      if (id == 0) continue;
      const std::shared_ptr<QKModel> target = controller->getModel(id);
      if (target && target->isKindOf(reference.kindTypeId)) continue;
      const std::string number = std::to_string(id);
      warnings.push_back(model.where + ": " + inQuotes(reference.attribute) + " names the " + reference.kindName + " " +
                         number + ", and " +
                         (target ? "model " + number + " is a " + target->className() + ", not a " + reference.kindName
                                 : "no model has the id " + number) +
                         ": " + reference.withoutIt);
    }
  }
}

// An interface screen starts its music when it opens only when it has a "Key"; the loading
// screen's music starts when the loading ends, and a world's screen plays none when it opens.
void checkScreenMusic(const std::vector<QKBuiltModel>& models, std::vector<std::string>& warnings) {
  QKModelController* controller = QKModelController::getInstance();
  for (const QKBuiltModel& model : models) {
    auto screen = std::dynamic_pointer_cast<QKBaseModelScreen>(controller->getModel(model.id));
    if (!screen || screen->isKindOf(QKModelScreenStart::staticTypeId()) ||
        screen->isKindOf(QKModelScreenScene::staticTypeId()) || !screen->music() || !screen->key().empty()) {
      continue;
    }
    warnings.push_back(model.where + ": \"Music\" is the sound " + std::to_string(screen->music()->id()) +
                       ", and the screen has no \"Key\": the player does not play its music");
  }
}

// The actions the player's screens and their sound controllers give a button by its "Action", and
// "kNoAction", by which a 3D scene's navigation finds a button by its name (the scene's
// pushNavigation, as "kBackButton"); a button of any other action only follows its connection,
// when it has one.
constexpr const char* kButtonActions[] = {"kBackButton",
                                          "kBackToButton",
                                          "kCustom",
                                          "kExitButton",
                                          "kFullscreen",
                                          "kGameServices",
                                          "kInputControllerActionButton",
                                          "kMuteAllSound",
                                          "kMuteBackgroundMusic",
                                          "kMuteSoundEffects",
                                          "kNoAction",
                                          "kPauseButton",
                                          "kResetButton",
                                          "kRestartButton",
                                          "kRestartCheckpointButton",
                                          "kRestorePurchasesButton",
                                          "kReviewButton",
                                          "kShareButton",
                                          "kUnlockCharacter",
                                          "kWindowed"};

bool isKnownButtonAction(const std::string& action) {
  return std::find_if(std::begin(kButtonActions), std::end(kButtonActions),
                      [&](const char* known) { return action == known; }) != std::end(kButtonActions);
}

void checkButtonActions(const std::vector<QKBuiltModel>& models, std::vector<std::string>& warnings) {
  QKModelController* controller = QKModelController::getInstance();
  for (const QKBuiltModel& model : models) {
    const QKJson& attributes = part(model.attributes);
    if (!attributes.contains("Action")) continue;
    const std::shared_ptr<QKModel> loaded = controller->getModel(model.id);
    if (!loaded || !loaded->isKindOf(QKModelObjectButton::staticTypeId())) continue;
    const std::string action = describedText(attributes["Action"]);
    if (action.empty() || isKnownButtonAction(action)) continue;
    std::string known;
    for (const char* name : kButtonActions) known += (known.empty() ? "" : ", ") + inQuotes(name);
    warnings.push_back(model.where + ": \"Action\" " + inQuotes(action) +
                       " is no action the player knows, so a click only follows the button's connection (it knows " +
                       known + ")");
  }
}

// The first model a button's port (named after its "Name" once loaded) leads to; null for none.
std::shared_ptr<QKModel> buttonTarget(const QKModelObjectButton& button) {
  const QKAttribute* port = button.outputPort();
  if (port == nullptr || port->connections().empty() || port->connections().front() == nullptr) return nullptr;
  const QKModel* target = port->connections().front()->model();
  return target == nullptr ? nullptr : QKModelController::getInstance()->getModel(target->id());
}

// Where the game looks a button up by its name. A navigation node leads on from a button by its
// port of the button's name, on the node that holds the button's screen only (the first node of
// the screen's "Key"): on an interface screen for a button without a connection of its own, on a
// 2D world's screen for every button; a button whose "Action" gives it a handler of its own is
// not looked up. A script finds buttons by name (ui.find, a 3D scene's pushNavigation); scripts
// are searched for the name in quotes.
class NameLookups {
 public:
  explicit NameLookups(const std::vector<QKBuiltModel>& models) {
    QKModelController* controller = QKModelController::getInstance();
    for (const std::shared_ptr<QKNodeUI>& node : controller->modelsOfKind<QKNodeUI>()) hold(interfaceNodes_, node);
    for (const std::shared_ptr<QKNodeScene>& node : controller->getModels<QKNodeScene>()) hold(worldNodes_, node);
    for (const QKBuiltModel& model : models) {
      const QKJson& entries = part(model.entries);
      auto script = entries.find("script");
      if (script != entries.end() && script->is_string()) scripts_ += script->get<std::string>();
    }
  }

  // Whether a click on the button leads on through a port of its name on its screen's node.
  bool byNode(const QKModelObjectButton& button) const {
    const std::string& action = button.action();
    if (!action.empty() && action != "kNoAction") return false;
    auto screen = modelCast<QKModelScreen>(button.firstParent());
    if (!screen || screen->key().empty()) return false;
    const bool world = screen->isKindOf(QKModelScreenScene::staticTypeId());
    if (!world) {
      const QKAttribute* own = button.outputPort();
      if (own != nullptr && !own->connections().empty()) return false;
    }
    const std::map<std::string, const QKModel*>& nodes = world ? worldNodes_ : interfaceNodes_;
    auto node = nodes.find(screen->key());
    return node != nodes.end() && leadsOn(*node->second, button.name());
  }
  bool byScript(const std::string& name) const {
    return scripts_.find('\'' + name + '\'') != std::string::npos ||
           scripts_.find('"' + name + '"') != std::string::npos;
  }

 private:
  // The first node of a screen's key is the one the player asks.
  static void hold(std::map<std::string, const QKModel*>& nodes, const std::shared_ptr<QKBaseNode>& node) {
    const std::shared_ptr<QKModelScreen> screen = node->screenModel();
    if (screen && !screen->key().empty()) nodes.emplace(screen->key(), node.get());
  }
  // Whether the node has an output of the name that leads to another model.
  static bool leadsOn(const QKModel& node, const std::string& name) {
    const QKBaseAttribute* port = node.findAttribute(name);
    if (port == nullptr || port->connectionKind() != kConnectionOutput) return false;
    for (const QKBaseAttribute* input : port->connections()) {
      if (input != nullptr && input->model() != nullptr && input->model() != &node) return true;
    }
    return false;
  }

  std::map<std::string, const QKModel*> interfaceNodes_;
  std::map<std::string, const QKModel*> worldNodes_;
  std::string scripts_;
};

// What a game's screens and buttons must have for a person to get anywhere: the loading screen
// connected, each screen led to, each button drawn and doing something, and the buttons of a
// screen that the game looks up by name named apart.
void checkScreenFlow(const std::vector<QKBuiltModel>& models, std::vector<std::string>& warnings) {
  QKModelController* controller = QKModelController::getInstance();
  bool game = false;  // a description with a loading screen is a game; others are parts of one
  std::set<std::uint32_t> ledTo;
  for (const std::shared_ptr<QKModel>& model : controller->registeredModels()) {
    if (modelCastExact<QKModelScreenStart>(model)) game = true;
    for (const std::shared_ptr<QKModel>& child : model->children()) ledTo.insert(child->id());
    for (unsigned i = 0; const QKBaseAttribute* attribute = model->attributeAt(i); ++i) {
      if (attribute->connectionKind() != kConnectionOutput) continue;
      for (const QKBaseAttribute* input : attribute->connections()) {
        if (input != nullptr && input->model() != nullptr && input->model() != model.get()) {
          ledTo.insert(input->model()->id());
        }
      }
    }
  }
  const NameLookups lookups(models);
  // Buttons by their screen (their first parent) and name: the first of each name, and the first
  // of each name that a node leads on from.
  std::map<std::pair<std::uint32_t, std::string>, const QKBuiltModel*> named;
  std::map<std::pair<std::uint32_t, std::string>, const QKBuiltModel*> namedByNode;
  for (const QKBuiltModel& model : models) {
    const std::shared_ptr<QKModel> loaded = controller->getModel(model.id);
    if (!loaded) continue;
    if (auto start = modelCastExact<QKModelScreenStart>(loaded)) {
      if (!start->loadTarget()) {
        warnings.push_back(model.where +
                           ": its output \"Load\" leads to no screen, so the player shows the loading screen for "
                           "ever (\"Error Loading. Start screen is not connected\"): connect it to the first "
                           "screen's input, \"connections\": {\"Load\": [[SCREEN ID, \"Load\"]]}");
      }
      continue;
    }
    const bool screen = std::dynamic_pointer_cast<QKBaseModelScreen>(loaded) || modelCastExact<QKModelScene>(loaded);
    if (game && screen && ledTo.count(model.id) == 0) {
      warnings.push_back(model.where +
                         ": nothing leads to this screen (no connection names it and no model holds it), so the "
                         "player never shows it: connect a button's port or another screen's output to its "
                         "input \"Load\"");
    }
    auto button = std::dynamic_pointer_cast<QKModelObjectButton>(loaded);
    if (!button) continue;
    if (!button->isKindOf(QKModelObjectButtonCharacterUnlock::staticTypeId()) &&
        !button->isKindOf(QKModelObjectLockButton::staticTypeId()) && button->hasAttribute("Image") &&
        !button->displaySprite()) {
      warnings.push_back(model.where +
                         ": the button has no \"Image\" (a sprite container's id), so it is not seen: an invisible "
                         "area of 100 by 100 points takes its clicks");
    }
    const std::string& name = button->name();
    // "kNoAction" says what the click does: nothing but the connection, when there is one.
    if (button->className() == QKModelObjectButton::kClassName && button->action().empty() && !buttonTarget(*button) &&
        !button->clickSound() && !button->releaseSound() && !lookups.byNode(*button) && !lookups.byScript(name)) {
      const std::string port = button->outputPort() != nullptr ? button->outputPort()->name() : name;
      warnings.push_back(model.where + ": a click does nothing: the button has no connection and no \"Action\"; " +
                         "connect its port, which is its \"Name\": \"connections\": {" + inQuotes(port) +
                         ": [[SCREEN ID, \"Load\"]]}, or give it an \"Action\" such as \"kBackButton\"");
    }
    const std::shared_ptr<QKModel> parent = button->firstParent();
    if (!parent) continue;
    const auto key = std::make_pair(parent->id(), name);
    const auto [first, isFirst] = named.emplace(key, &model);
    // Two buttons that a node leads on from by their name go the same way; a button with a way
    // of its own is not mistaken for another.
    const QKBuiltModel* other = nullptr;
    const char* lookup = nullptr;
    if (lookups.byNode(*button)) {
      const auto [firstLookedUp, isFirstLookedUp] = namedByNode.emplace(key, &model);
      if (!isFirstLookedUp) {
        other = firstLookedUp->second;
        lookup = "a navigation node leads on from a button by its port of that name, the same for both";
      }
    }
    if (lookup == nullptr && !isFirst && lookups.byScript(name)) {
      other = first->second;
      lookup =
          "a script names it, and a lookup by name cannot tell them apart (ui.find gives both, a 3D scene's "
          "pushNavigation presses the first it finds)";
    }
    if (lookup == nullptr) continue;
    warnings.push_back(model.where + ": " + other->where + " of the same screen has the \"Name\" " + inQuotes(name) +
                       " too, and " + lookup + "; give each its own \"Name\"");
  }
}

}  // namespace

void addPlayWarnings(const std::vector<QKBuiltModel>& models, std::vector<std::string>& warnings) {
  checkLastId(models, warnings);
  checkTextIdReferences(models, warnings);
  checkScreenMusic(models, warnings);
  checkButtonActions(models, warnings);
  checkScreenFlow(models, warnings);
}

// The JSON description of a project: what `qkpack build` reads and `qkpack dump` prints.
// README.md gives its shape. Nothing here knows an attribute kind: values travel in the
// form the attributes' own pack operations give them (QKPackJson.h), and a short form
// stands for the whole map whenever the rest of it is what a new model of the class packs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "qkpack/QKPackJson.h"

class QKModel;

// A description that does not build: the text names the model and what is wrong with it.
class QKDescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What one model packs, by key names.
struct QKModelPackForm {
  std::string className;
  std::uint32_t id = 0;
  QKJson attributes = QKJson::object();         // every attribute in order: its attributes-pass map ({} when empty)
  QKJson connections = QKJson::object();        // every attribute in order: its connections-pass map
  QKJson entries = QKJson::object();            // the model's other attributes-pass entries
  QKJson connectionEntries = QKJson::object();  // the model's other connections-pass entries
  std::vector<std::uint32_t> children;
  std::map<std::string, std::string> attributeClasses;  // attribute name → the attribute's class name
};

// The pack form of a model; the key dictionary must hold every name its packs use.
QKModelPackForm packFormOf(const QKModel& model);

// What a new model of every registered class packs: the defaults a description leaves out.
class QKPackDefaults {
 public:
  // Makes one model of each registered class. The controller must be empty; it is left
  // empty, and the key dictionary too.
  static QKPackDefaults capture();
  bool holds(const std::string& className) const { return forms_.count(className) != 0; }
  // The form of a registered class; throws std::runtime_error for any other name.
  const QKModelPackForm& of(const std::string& className) const;
  // Every key name the new models use.
  const std::set<std::string>& keyNames() const { return keyNames_; }

 private:
  std::map<std::string, QKModelPackForm> forms_;
  std::set<std::string> keyNames_;
};

// The description of the models, in the order given, with every attribute of each.
QKJson describeModels(const std::vector<std::shared_ptr<QKModel>>& models, const QKPackDefaults& defaults);

// Makes the described models on the controller (which must be empty) with the player's own
// pack loading: every model's attributes pass, then every model's connections pass. Then
// checks that every described value reads back as described. Returns the models in the
// description's order. Throws std::runtime_error naming the model and what is wrong: the
// model (id, name, class and place in the description), the attribute, what it expects and
// what was given. What the player loads but would play wrongly is added to `warnings`, one
// line each, when it is given (QKPackPlayWarnings.h).
std::vector<std::shared_ptr<QKModel>> buildDescribedModels(const QKJson& description, const QKPackDefaults& defaults,
                                                           std::vector<std::string>* warnings = nullptr);

// What an attribute of the class expects under its value key, as the messages name it ("[x, y]",
// "a number"); null for a class the tool has no words for.
const char* attributeKindExpectation(const std::string& attributeClass);

// Makes the key dictionary hold every name the models and the defaults use.
void useKeyNamesOf(const std::vector<std::shared_ptr<QKModel>>& models, const QKPackDefaults& defaults,
                   std::set<std::string> more = {});

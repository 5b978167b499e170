// The script component: a behaviour written as a script.
#pragma once

#include <cstdint>
#include <msgpack/object_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

class QKRecordReader;

// The stored description of one attribute a script declares: a record of "attributes".
// editable, overidden, essential and listItems are carried for the editor only.
struct QKScriptAttributeInfo {
  std::string name;
  std::string className;
  std::int32_t connectionType = 0;
  bool editable = false;
  bool overidden = false;
  bool essential = false;
  std::vector<std::pair<std::string, std::string>> listItems;
  bool hasVariance = false;
  bool hasEmpty = false;

  // The description of an existing attribute (the editor-only fields false and empty).
  static QKScriptAttributeInfo of(const QKBaseAttribute& attribute);
  // The fields the record holds; the others keep their starting values. A field of another
  // type throws msgpack::type_error.
  static QKScriptAttributeInfo fromRecord(const QKRecordReader& record);
  // A map with the nine fields, in the order above.
  msgpack::object toRecord(msgpack::zone& zone) const;
};

// A script and the attributes it declares: inputs, outputs and settings that exist only
// because the script names them. The model holds only "Name" of its own; the declared
// attributes are made while the pack is read.
class QKModelComponentScript : public QKModelKind<QKModelComponentScript, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentScript";
  static constexpr char kDefaultName[] = "Script";
  // The four empty functions a new script starts from.
  static constexpr char kTemplateScript[] =
      "function init(){\n\n}\n\nfunction start(){\n\n}\n\nfunction update(dt){\n\n}\n\n"
      "function signal(name, value){\n\n}\n";

  explicit QKModelComponentScript(const std::string& name) : QKModelKind(name), script_(kTemplateScript) {}
  QKModelComponentScript(const QKModelComponentScript& source) : QKModelKind(source), script_(source.script_) {}

  // The script text; only reading a pack changes it.
  std::string script() const { return script_; }

  // The attributes pass adds "script" and "attributes" (one record per attribute, "Name"
  // included). Reading takes the text, then makes each described attribute the model lacks
  // (with its port, variance flag and may-be-empty flag, override allowed) before the
  // attributes are read, so that they take their values in the same pass. A record naming an
  // attribute the model has, or an unknown class, is skipped. Wrong types throw
  // msgpack::type_error.
  void registerKeys() const override;
  void packAttributes(QKPackedMap& map) const override;
  void unpackAttributes(const QKPackedMap& map) override;

 private:
  std::string script_;
};

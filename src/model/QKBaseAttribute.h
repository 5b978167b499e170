// The base of every attribute: a named value of one model that is at the same time a
// connection port, with its connections, override flags and change notification.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "model/QKCopiedStores.h"
#include "model/QKMessagePackInterface.h"
#include "model/QKModelMemory.h"

namespace engine {
class __Dictionary;
}  // namespace engine

class QKModel;
class QKAnimationCurve;

namespace engine {
class __Dictionary;
}

// What a port is. Every connection joins an input and an output.
enum QKConnectionKind : std::int32_t {
  kConnectionNone = 0,
  kConnectionInput = 1,
  kConnectionOutput = 2,
};

// What an attribute reports to its model.
enum QKAttributeChange : int {
  kAttributeChangeValue = 0,
  kAttributeChangeConnections = 1,
  // Never sent by an attribute; the controller ignores it.
  kAttributeChangeReserved = 2,
  kAttributeChangeOverridden = 3,
  kAttributeChangeAttached = 4,
  kAttributeChangeDetached = 5,
};

class QKBaseAttribute : public QKMessagePackInterface {
 public:
  static constexpr char kClassName[] = "QKBaseAttribute";
  static std::uint32_t staticTypeId();
  QK_POOLED_OBJECT

  // Adds itself at the end of the model's attribute list (when model is not null); throws
  // std::logic_error when the model already has an attribute of that name.
  QKBaseAttribute(const std::string& name, QKModel* model, std::int32_t flags);
  // The shared part of every attribute copy: flags, kind, multi-connection, override flags
  // and the connections the copy may share (see the copy rules in the source).
  QKBaseAttribute(const std::string& name, QKModel* model, const QKBaseAttribute& source);
  QKBaseAttribute(const QKBaseAttribute&) = delete;
  QKBaseAttribute& operator=(const QKBaseAttribute&) = delete;

  // QKMessagePackInterface: "overridden" and the connections of an output.
  void registerKeys() const override;
  void pack(QKPackedMap& map) const override;
  void unpack(const QKPackedMap& map) override;
  void packConnections(QKPackedMap& map) const override;
  void unpackConnections(const QKPackedMap& map) override;

  virtual const char* className() const { return kClassName; }
  virtual std::uint32_t typeId() const { return staticTypeId(); }
  // Copies of the attribute's own class. The copy is owned by the given model (or, without
  // one, by the caller) and already stands in its attribute list.
  virtual QKBaseAttribute* cloneAs(const std::string& name, QKModel* model) const = 0;
  virtual QKBaseAttribute* cloneInto(QKModel* model) const = 0;
  virtual QKBaseAttribute* cloneWithName(const std::string& name) const = 0;
  // The dictionary forms. The value's form is the typed attributes' (empty here); the
  // connections' form names only the first connection of an output.
  virtual void initWithDictionary(const engine::__Dictionary& dictionary);
  virtual void initConnectionsWithDictionary(const engine::__Dictionary& dictionary);
  virtual engine::RefPtr<engine::__Dictionary> dictionary() const;
  virtual engine::RefPtr<engine::__Dictionary> connectionsDictionary() const;
  virtual QKModel* model() const { return model_; }
  // The curves stored for an animation id; attributes without curves have none.
  virtual std::vector<QKAnimationCurve*> animationCurves(int animationId) const;
  virtual void addAnimationCurve(const std::vector<QKAnimationCurve*>& curves, int animationId);
  // The model whose runtime id a name made by makeLinkedAttributeName carries, or empty.
  virtual std::shared_ptr<QKModel> linkedModel() const;
  ~QKBaseAttribute() override;
  // Reports a change to the owning model; a detached attribute reports nothing.
  virtual void notifyChanged(QKAttributeChange changeKind);
  // The model this attribute refers to, for the attributes that refer to one (model
  // references, images); empty for every other attribute. The controller's registration
  // walk reads it.
  virtual std::shared_ptr<QKModel> targetModel() const { return {}; }
  // Appends every model this attribute holds by shared pointer, once per pointer held (a
  // model reference's target; nothing for most attributes). The release of a model graph
  // (QKModelRelease.h) counts these holds against the models' owners.
  virtual void collectHeldModels(std::vector<const QKModel*>& /*held*/) const {}
  // Lets go of every model collectHeldModels lists, telling no one: only for an attribute
  // whose model nothing reaches any more.
  virtual void dropHeldModels() {}

  const std::string& name() const { return name_; }
  // Throws std::logic_error when another attribute of the model has the name.
  void setName(const std::string& name, bool silent);
  // Moves the attribute to another model (or detaches it with null).
  void setModel(QKModel* model);

  // The flags the editor gives an attribute; kVarianceFlag marks one whose value varies
  // (it has a variable part the editor shows).
  static constexpr std::int32_t kVarianceFlag = 1;
  std::int32_t flags() const { return flags_; }
  void setFlags(std::int32_t flags) { flags_ = flags; }

  QKConnectionKind connectionKind() const { return connectionKind_; }
  // A new kind drops every connection first; the kind change itself notifies nothing.
  void setConnectionKind(QKConnectionKind kind, bool silent);
  const std::vector<QKBaseAttribute*>& connections() const { return connections_; }
  bool multiConnection() const { return multiConnection_; }
  void setMultiConnection(bool multiConnection) { multiConnection_ = multiConnection; }
  bool overrideAllowed() const { return overrideAllowed_; }
  void setOverrideAllowed(bool allowed) { overrideAllowed_ = allowed; }
  bool overridden() const { return overridden_; }

  void connect(QKBaseAttribute* other, bool silent);
  void disconnect(QKBaseAttribute* other, bool silent);
  void disconnectAll(bool silent);
  bool isConnectedTo(const QKBaseAttribute* other) const;

  // Someone keeps a copy of what the attribute holds (its value and its curves' places) and
  // checks copiedAttributeStores() before reading it; the mark stays for the attribute's life.
  void markCopied() const { copied_ = true; }

  // "qk_" + the model's runtime id + "_" + suffix: the names linkedModel reads back.
  static std::string makeLinkedAttributeName(const QKModel* model, const std::string& suffix);

 protected:
  // Every store into the value, the limits or the curves ends here.
  void noteStored() const {
    if (copied_) noteCopiedStore();
  }

 private:
  // QKModel::addAttribute lists the attribute, then calls joinListingModel.
  friend class QKModel;
  // Announces the leaving and takes the attribute off its model's list; nothing without a model.
  void leaveListingModel();
  // Points the attribute at `model`, which lists it already, after it left its old model.
  void joinListingModel(QKModel* model);
  void connectToInputOf(std::uint32_t modelId, const std::string& attributeName);
  void eraseConnection(const QKBaseAttribute* other);

  std::string name_;
  QKModel* model_ = nullptr;  // not owning: the model owns its attributes
  std::int32_t flags_ = 0;    // 1 marks an attribute with random variance
  QKConnectionKind connectionKind_ = kConnectionNone;
  std::vector<QKBaseAttribute*> connections_;  // not owning, symmetric, in connection order
  bool multiConnection_ = true;
  bool overrideAllowed_ = false;
  bool overridden_ = false;
  mutable bool copied_ = false;
};

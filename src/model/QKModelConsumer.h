// The observer interface of runtime objects built from a model.
#pragma once

#include <memory>
#include <vector>

class QKModel;
class QKBaseAttribute;
enum QKAttributeChange : int;

// Consumers are not owned by the model: they register when they are set up and must
// unregister before they are destroyed. `model` is always the observed model's own pointer.
class QKModelConsumer {
 public:
  virtual ~QKModelConsumer() = default;
  virtual void modelChanged(const std::shared_ptr<QKModel>& model) { (void)model; }
  virtual void attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) {
    (void)attribute;
    (void)changeKind;
  }
  virtual void childAdded(const std::shared_ptr<QKModel>& model, const std::shared_ptr<QKModel>& child) {
    (void)model;
    (void)child;
  }
  virtual void childRemoved(const std::shared_ptr<QKModel>& model, const std::shared_ptr<QKModel>& child) {
    (void)model;
    (void)child;
  }
  virtual void childrenRemoved(const std::shared_ptr<QKModel>& model,
                               const std::vector<std::shared_ptr<QKModel>>& children) {
    (void)model;
    (void)children;
  }
};

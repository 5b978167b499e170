/*
 * Renames a port unless its model already has another attribute of that name.
 */
#include "model/QKPortNaming.h"

#include "base/QKDebugLog.h"
#include "model/QKBaseAttribute.h"
#include "model/QKModel.h"

bool namePortAfterModel(QKBaseAttribute& port, const std::string& name) {
  // Tested before hasAttribute, which could otherwise find the port itself and report a clash.
  if (port.name() == name) return true;
  const QKModel* model = port.model();
  if (model != nullptr && model->hasAttribute(name)) {
    debugLog("%s %u: the output port keeps the name \"%s\" because another attribute is named \"%s\"",
             model->className(), model->id(), port.name().c_str(), name.c_str());
    return false;
  }
  port.setName(name, false);
  return true;
}

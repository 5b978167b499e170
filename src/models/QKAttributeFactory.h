// Makes an attribute from the text of its class name, for models whose attributes are
// described by their data rather than by their constructors (the attribute records of
// scripted components, the overrides of entity assets).
#pragma once

#include <string>

class QKBaseAttribute;
class QKModel;

// A new attribute of the named class, made with its constructor (name, model, flags word 0)
// and so already in the model's attribute list and owned by it; it has no port and allows no
// override. Null for an empty name and for a name that is not exactly one of the classes the
// factory knows (QKAttributeKey, QKAttributeStringMap and the enumerations cannot be made by
// name). Throws std::logic_error when the model already has an attribute of that name.
QKBaseAttribute* createAttributeByClassName(const std::string& className, const std::string& name, QKModel* model);

// Output ports named after their model: a button's port, an event observer's. Each unpack
// gives the port the model's "Name" again.
#pragma once

#include <string>

class QKBaseAttribute;

// Gives the port the name. A name that another attribute of the port's model already bears
// (a button called "Action") would make two attributes share one pack key; the port then keeps
// its old name and the clash is logged, so that one oddly named object does not stop the whole
// project from loading. Returns whether the port bears the name now. Notifies Value when the
// name changes.
bool namePortAfterModel(QKBaseAttribute& port, const std::string& name);

// The "ComponentScript" class and the binding of script models to script components: a script
// model's text runs inside a wrapper function that makes a ComponentScript object, binds the
// script's hook functions to it and returns it; the native behind that object is the model's
// new script component. The text compiles once per model; every component runs it anew, with
// its own object and its own script-level variables.
#pragma once

#include <memory>
#include <string>

class QKComponentScript;
class QKModelComponentScript;

// The wrapper text around a model's script; the script's lines keep their numbers.
std::string componentScriptWrapperText(const std::string& script);
// A new script component for the model (one reference for the caller), or null when its script
// does not compile, does not run, or does not return a ComponentScript object.
QKComponentScript* createComponentScript(const std::shared_ptr<QKModelComponentScript>& model);
// Installs the class's record and the factory's script maker; before the host starts.
void installComponentScriptClass();

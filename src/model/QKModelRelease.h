// Letting go of a set of models so that loops among them do not keep them alive.
//
// Parents hold their children and model references hold their targets, both by shared
// pointer, so models can hold each other in a loop (a child that refers to its parent, two
// objects that refer to each other, a package that makes a sound the parent of the button that
// plays it). Such a loop never frees itself. Its models can be freed safely once nothing outside
// reaches them: then nobody can see them any more, and dropping their references changes
// nothing anybody can observe.
#pragma once

#include <memory>
#include <vector>

#include "model/QKModel.h"

// Releases the caller's holds on `models` (a model listed twice is two holds). Every model they
// reach through children and held references is looked at: a model whose owners are more than
// the holds counted among these models and the caller's is held from outside (a screen or a
// script still uses it), and so is everything it reaches; these stay exactly as they are. The
// others lose the references their attributes hold, so that they are freed even in a loop.
// Returns the models that stayed alive, to be looked at again by a later call once their
// outside holders may have let go too.
//
// Linear in the models and links reached. It must run where no other thread uses these models.
std::vector<std::weak_ptr<QKModel>> releaseModelGraph(std::vector<std::shared_ptr<QKModel>> models);

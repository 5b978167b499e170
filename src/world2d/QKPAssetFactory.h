// The one factory from an object model of a 2D world to its runtime object.
#pragma once

#include <memory>

class QKModelObject;
class QKPObject;

// The new object, autoreleased, or null: for a null model, a class it does not build, or a
// refusal (a unit whose asset is no obstacle, a character whose shape makes no body, a
// power-up that lost its appearance roll, an instance whose reference builds nothing or leads
// round in a loop). Classes are matched exactly.
QKPObject* createObjectFromModel(const std::shared_ptr<QKModelObject>& model);

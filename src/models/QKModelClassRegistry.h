// The class registry: every model class a pack may name, by its "Class Name".
#pragma once

class QKModelController;

// Adds every model class to the controller's registry.
void registerModelClasses(QKModelController& controller);

// Makes every controller, the one that exists and those made later, know every model class.
// The program calls it once at start, before it loads a project.
void installModelClasses();

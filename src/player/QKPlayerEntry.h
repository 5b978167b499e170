// The player's start-up around the engine's run loop: the window, the package and the
// loading screen's models, the save data, the window's title, form and icon, and the design
// resolution; then the run loop, inside which the application delegate loads the game.
#pragma once

#include <string>

class QKPAppDelegate;

// Installs every layer's seams into the ones below (the screens' navigation, the 3D scene's
// classes, the game field) and the model classes. The program and its tests call it once.
void installPlayerLayers();

struct QKPlayerOptions {
  // The package password in its stored form (a copy: it is wiped once handed on).
  std::string storedPassword;
  // Make the window with the engine's GL view; false keeps a view set before (tests).
  bool createWindow = true;
  // End the process once the run loop has returned and the running scene's removal hooks have
  // run, without taking the rest down part by part, and end it anyway a little after a quit is
  // asked (the program); false takes the game down whole and returns (tests).
  bool endProcess = false;
};

// What the player does before, in and after the run loop. Returns the process's exit code:
// the loop's result, or 1 when the game cannot be loaded or its window cannot be opened (a
// line on standard error says why); with `endProcess`, ends the process with that code instead.
int runPlayer(QKPAppDelegate& delegate, QKPlayerOptions options);

// Drops the screens, the input, the director and its window, and the models unless told not
// to (the end of a run; tests between runs). With `save`, the save data is written once the
// running scene has gone with its removal hooks, before the models go (the end of a run).
void shutDownPlayer(bool releaseModels = true, bool save = false);

// What every end of a run does once the removal hooks have run: writes what the save-data
// controller holds (the player's changes it keeps until its next save, the scripts' settings).
// Nothing before the save data was first loaded at the end of loading.
void saveAtTheEnd();

// The steps before the run loop; false when the game cannot be loaded or its window cannot be
// opened, with `failure` set to what failed and what to do, as the player reports it.
bool preparePlayer(QKPAppDelegate& delegate, QKPlayerOptions& options, std::string& failure);

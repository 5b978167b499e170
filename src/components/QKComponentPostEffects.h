// The scene's switch of its post effects: it configures the post-effect pass of the 3D scene
// shown now from its child effect models, and turns the effects off and on again on its
// "Enabled" input. The pass is found in the shown scene's passes, whichever scene holds the
// component; without a shown scene or such a pass it does nothing.
#pragma once

#include "components/QKComponent.h"

class QKFboPostEffectsPass;

class QKComponentPostEffects : public QKComponent {
 public:
  // Configures the effects when "Enabled" is on and has no connection (a connected one waits
  // for its signal).
  void start() override;
  // On "Enabled": true configures the effects again, false turns every effect off.
  void onBool(QKBaseAttribute* input, bool value) override;

  // The first post-effect pass of the 3D scene shown now, or null.
  static QKFboPostEffectsPass* shownScenePass();
};

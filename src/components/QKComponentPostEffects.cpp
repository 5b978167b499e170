/*
 * Looks the post-effect pass up afresh for every start and signal, then has it rebuild or disable
 * its effects. No pointer to the pass is kept between calls, so a change of the shown scene leaves
 * nothing stale here.
 */
#include "components/QKComponentPostEffects.h"

#include "model/QKBaseAttribute.h"
#include "models/components/QKModelEffectComponents.h"
#include "screens/QKSceneTransitionController.h"
#include "world3d/QKPostEffectPass.h"
#include "world3d/QKScreenScene3D.h"

QKFboPostEffectsPass* QKComponentPostEffects::shownScenePass() {
  auto* scene = dynamic_cast<QKScreenScene3D*>(QKSceneTransitionController::getInstance()->currentScene3D());
  if (scene == nullptr) return nullptr;
  for (const std::unique_ptr<QKBaseRenderPass>& pass : scene->renderPasses()) {
    // The hash comparison is what makes the static_cast valid, so it has to stay in front of it;
    // passes of other kinds are skipped.
    if (pass->typeHash() == QKFboPostEffectsPass::kindHash()) return static_cast<QKFboPostEffectsPass*>(pass.get());
  }
  return nullptr;
}

void QKComponentPostEffects::start() {
  const auto* model = dynamic_cast<const QKModelComponentPostEffects*>(this->model().get());
  if (model == nullptr || !model->enabledAndUnconnected()) return;
  if (QKFboPostEffectsPass* pass = shownScenePass()) pass->rebuildEffects(*model);
}

void QKComponentPostEffects::onBool(QKBaseAttribute* input, bool value) {
  if (input == nullptr || input->name() != "Enabled" || !model()) return;
  QKFboPostEffectsPass* pass = shownScenePass();
  if (pass == nullptr) return;
  if (value) {
    pass->rebuildEffects(*model());
  } else {
    pass->disableEffects();
  }
}

// The scene's providers of the lit materials' uniforms.
#include "engine/2d/Camera.h"
#include "engine/renderer/GLProgram.h"
#include "world3d/QKEntityCameraCc.h"
#include "world3d/QKEntityLightSunCc.h"
#include "world3d/QKScreenScene3D.h"

// The fog takes the scene's background colour, so what fades into it blends with the backdrop.
void QKScreenScene3D::fogColorUniform(engine::GLProgram* program, engine::Uniform* uniform) const {
  program->setUniformLocationWith4f(uniform->location, backgroundColor_.r, backgroundColor_.g, backgroundColor_.b,
                                    backgroundColor_.a);
}

void QKScreenScene3D::eyePositionUniform(engine::GLProgram* program, engine::Uniform* uniform) const {
  // Without a camera nothing is sent, and the program keeps the value it last had.
  if (cameraEntity_ == nullptr || cameraEntity_->camera() == nullptr) return;
  // The view matrix turns world space into camera space, so the translation of its inverse is the
  // eye's world position.
  const engine::Vec3 eye = cameraEntity_->camera()->getViewMatrix().getInversed().getTranslation();
  program->setUniformLocationWith3f(uniform->location, eye.x, eye.y, eye.z);
}

void QKScreenScene3D::lightMatrixUniform(engine::GLProgram* program, engine::Uniform* uniform) const {
  if (sunEntity_ == nullptr) return;
  const engine::Mat4 matrix = sunEntity_->shadowMatrix();
  program->setUniformLocationWithMatrix4fv(uniform->location, matrix.m, 1);
}

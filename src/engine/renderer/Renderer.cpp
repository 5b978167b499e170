/*
 * Turns queued commands into draw calls. addCommand numbers a command and files it in a queue;
 * render walks the main queue bucket by bucket and enters a group's queue where the group's
 * command stands. Quads are transformed on the CPU and gathered in vertices_ until flush draws
 * them, and meshes, callbacks and groups flush first so that drawing order holds. depthTest_ and
 * depthWrite_ record the depth state the renderer wants, which it puts back after foreign draws.
 * Until initGLObjects has run with a context, render only orders, batches, counts and logs.
 */
#include "engine/renderer/Renderer.h"

#include <algorithm>

#include "engine/core/Services.h"
#include "engine/platform/QuitSignals.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Technique.h"
#include "engine/renderer/Texture2D.h"

namespace engine {
namespace {

// x' = M · (x, 1) without the fourth row: quad vertices are affine.
Vec3 transformAffine(const Mat4& m, const Vec3& v) {
  // The matrix is column-major: elements 12 to 14 are the translation.
  return {m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z + m.m[12], m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z + m.m[13],
          m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z + m.m[14]};
}

}  // namespace

// Queue 0 is the main queue: in use from the start, never handed out by createRenderQueue and
// never released.
Renderer::Renderer() : queues_(1), queueInUse_{true} {
  // Sized once for a full batch, 8192 * 4 = 32768 vertices, so processQuadCommand can write
  // through a plain pointer without growing it.
  vertices_.resize(kMaxQuadsPerBatch * 4);
  groupStack_.reserve(8);
  groupStack_.push_back(0);
}

Renderer::~Renderer() {
  if (isGLContextReady()) {
    if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
    if (indexBuffer_ != 0) glDeleteBuffers(1, &indexBuffer_);
  }
}

void Renderer::initGLObjects() {
  // A nonzero vertex buffer means the objects exist, so a repeated call does nothing.
  if (!isGLContextReady() || vertexBuffer_ != 0) return;
  std::vector<GLushort> indices(kMaxQuadsPerBatch * 6);
  for (std::size_t quad = 0; quad < kMaxQuadsPerBatch; ++quad) {
    // The last quad starts at 8191 * 4 = 32764 and its highest index is 32767, which fits 16 bits.
    auto base = static_cast<GLushort>(quad * 4);
    // Corners tl, bl, tr, br: triangles (tl, bl, tr) and (br, tr, bl).
    const GLushort pattern[6] = {0, 1, 2, 3, 2, 1};
    // Quad 1 has base 4 and gets 4, 5, 6, 7, 6, 5.
    for (int i = 0; i < 6; ++i) indices[quad * 6 + i] = static_cast<GLushort>(base + pattern[i]);
  }
  glGenBuffers(1, &vertexBuffer_);
  glGenBuffers(1, &indexBuffer_);
  // These binds bypass the state cache; render invalidates the cache before it draws.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)), indices.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

bool Renderer::askQuit() { return quitRequested(); }

void Renderer::beginFrame(const Size& frameSize) {
  frameItems_ = 0;
  frameCut_ = false;
  drawnBatches_ = 0;
  drawnVertices_ = 0;
  if (!isGLContextReady()) return;
  gl::invalidateStateCache();
  gl::setViewport(Rect(Vec2::ZERO, frameSize));
  // glClear obeys the depth mask: with depth writes off, the previous frame's depths would stay.
  gl::setDepthWrite(true);
  glClearColor(clearColor_.r, clearColor_.g, clearColor_.b, clearColor_.a);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void Renderer::addCommand(RenderCommand* command) { addCommand(command, groupStack_.back()); }

void Renderer::addCommand(RenderCommand* command, int queueId) {
  // A null command or an unknown queue is dropped silently and uses up no sequence number.
  if (command == nullptr || queueId < 0 || static_cast<std::size_t>(queueId) >= queues_.size()) return;
  // One counter serves all queues and is not restarted per frame; the sorts use it to break ties,
  // so equal keys draw in the order they were added.
  command->setQueueSequence(nextSequence_++);
  queues_[static_cast<std::size_t>(queueId)].push(command, only2D_);
}

void Renderer::pushGroup(int queueId) { groupStack_.push_back(queueId); }

void Renderer::popGroup() {
  // The bottom entry, the main queue, stays even after a surplus pop, so addCommand can rely on
  // back().
  if (groupStack_.size() > 1) groupStack_.pop_back();
}

int Renderer::createRenderQueue() {
  // Released ids are reused before the list grows; the search starts at 1 because 0 is the main
  // queue.
  for (std::size_t i = 1; i < queueInUse_.size(); ++i) {
    if (!queueInUse_[i]) {
      queueInUse_[i] = true;
      return static_cast<int>(i);
    }
  }
  // Growing the vector may move the queues, so a reference into queues_ must not be kept across
  // this call.
  queues_.emplace_back();
  queueInUse_.push_back(true);
  return static_cast<int>(queues_.size() - 1);
}

void Renderer::releaseRenderQueue(int queueId) {
  if (queueId <= 0 || static_cast<std::size_t>(queueId) >= queues_.size()) return;
  // Emptied now so that the next owner of the id does not inherit commands.
  queues_[static_cast<std::size_t>(queueId)].clear();
  queueInUse_[static_cast<std::size_t>(queueId)] = false;
}

void Renderer::render() {
  // Settled once per render, so all commands of this run are either drawn or merely counted.
  glReady_ = isGLContextReady() && vertexBuffer_ != 0;
  if (glReady_) gl::invalidateStateCache();
  // The recorded state and GL are set to the same start values here; setDepthStateFor compares
  // only against the record.
  depthTest_ = false;
  depthWrite_ = false;
  meshStateApplied_ = false;
  gl::setDepthTest(false);
  gl::setDepthWrite(false);
  gl::setDepthFunc(GL_LESS);
  gl::setCullFace(false);
  visitQueue(0);
  flush();
  if (meshStateApplied_) restoreStateAfterMeshes();
  // Drawing outside the queue (immediate draws) may use client memory.
  gl::bindVertexBuffer(0);
  gl::bindIndexBuffer(0);
  // Clears every queue, including those that no group command reached, so no command pointer is
  // carried into the next render.
  for (RenderQueue& queue : queues_) queue.clear();
  ++renderCount_;
}

// Recursive through processGroupCommand: a group's queue is sorted and all its buckets are drawn
// at the place where the group's command stands in the outer queue.
void Renderer::visitQueue(int queueId) {
  RenderQueue& queue = queues_[static_cast<std::size_t>(queueId)];
  queue.sort();
  for (int bucket = 0; bucket < RenderQueue::BUCKET_COUNT; ++bucket) {
    auto which = static_cast<RenderQueue::Bucket>(bucket);
    runBucket(queue.bucket(which), which);
  }
}

void Renderer::runBucket(const std::vector<RenderCommand*>& commands, RenderQueue::Bucket bucket) {
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // Once a quit has come the frame is never shown: a queue of thousands of meshes is not
    // drawn to the end first.
    if (frameCutByQuit()) break;
    RenderCommand* command = commands[i];
    if (command->getType() == RenderCommand::Type::MESH) {
      // A mesh's first draws may take long by themselves: the GL driver makes the code of its
      // shaders at their first use, which a software renderer on a busy machine takes seconds
      // over in a scene's first frame. The quit is asked before each.
      if (frameCutByQuitNow()) break;
      // Meshes skip setDepthStateFor because they apply state of their own, and a run of meshes
      // goes without restoring in between.
      processMeshCommand(static_cast<MeshCommand*>(command));
      continue;
    }
    // Must come before setDepthStateFor, which returns early when the recorded state matches and
    // would not notice that a mesh changed GL.
    if (meshStateApplied_) restoreStateAfterMeshes();
    setDepthStateFor(bucket, command);
    switch (command->getType()) {
      case RenderCommand::Type::QUAD:
        processQuadCommand(static_cast<QuadCommand*>(command));
        break;
      case RenderCommand::Type::CUSTOM:
        processCustomCommand(static_cast<CustomCommand*>(command));
        break;
      case RenderCommand::Type::GROUP:
        processGroupCommand(static_cast<GroupCommand*>(command));
        break;
      case RenderCommand::Type::MESH:
        break;
    }
  }
  // Ends the batch with the bucket, so quads of two buckets never share a draw call. After a cut
  // it still draws the quads already gathered.
  flush();
}

void Renderer::setDepthStateFor(RenderQueue::Bucket bucket, const RenderCommand* command) {
  bool depthTest = false;
  bool depthWrite = false;
  if (bucket == RenderQueue::OPAQUE_3D) {
    depthTest = depthWrite = true;
  } else if (bucket == RenderQueue::TRANSPARENT_3D) {
    // Transparent draws are hidden by nearer opaque ones but write no depth, so they do not hide
    // each other.
    depthTest = true;
  } else if (command->is3D()) {
    // A 3D command with a nonzero global order lies outside the 3D buckets, so its own flags
    // decide: an opaque one at order 5 gets both test and write.
    depthTest = true;
    depthWrite = !command->isTransparent();
  }
  // Returning before the flush lets neighbouring commands with equal depth state share a batch.
  if (depthTest == depthTest_ && depthWrite == depthWrite_) return;
  // Quads already batched were queued under the previous state.
  flush();
  depthTest_ = depthTest;
  depthWrite_ = depthWrite;
  gl::setDepthTest(depthTest);
  gl::setDepthWrite(depthWrite);
}

void Renderer::processQuadCommand(QuadCommand* command) {
  if (commandLogEnabled_) commandLog_.push_back(command);
  const V3F_C4B_T2F_Quad* quads = command->getQuads();
  std::size_t remaining = command->getQuadCount();
  const Mat4& modelView = command->getModelView();
  while (remaining > 0) {
    if (batchMaterial_ != nullptr && (!batchMaterial_->sameMaterial(*command) || batch3D_ != command->is3D() ||
                                      batchQuadCount_ == kMaxQuadsPerBatch)) {
      flush();
    }
    // Any command of the batch can stand for its material, as they all match. It must stay alive
    // until the flush, which reads it.
    batchMaterial_ = command;
    batch3D_ = command->is3D();
    // A command may span batches: with 8000 quads gathered and 500 more of the same material, 192
    // fill the batch, the next round flushes it, and the other 308 start a new one.
    std::size_t count = std::min(remaining, kMaxQuadsPerBatch - batchQuadCount_);
    V3F_C4B_T2F* out = vertices_.data() + batchQuadCount_ * 4;
    for (std::size_t q = 0; q < count; ++q) {
      // Reads the quad as four consecutive vertices from tl on; their order must match the index
      // pattern in initGLObjects.
      const V3F_C4B_T2F* corners = &quads[q].tl;
      for (int c = 0; c < 4; ++c) {
        out->vertices = transformAffine(modelView, corners[c].vertices);
        out->colors = corners[c].colors;
        out->texCoords = corners[c].texCoords;
        ++out;
      }
    }
    batchQuadCount_ += count;
    quads += count;
    remaining -= count;
  }
}

void Renderer::processMeshCommand(MeshCommand* command) {
  flush();
  if (commandLogEnabled_) commandLog_.push_back(command);
  // Meshes count their indices, where quads count four vertices each; a negative count adds
  // nothing.
  drawnVertices_ += static_cast<std::size_t>(std::max(command->getIndexCount(), 0));
  if (!glReady_) {
    // Nothing is executed without GL, so each pass of the technique is counted as one draw.
    Technique* technique = command->getMaterial() != nullptr ? command->getMaterial()->getTechnique() : nullptr;
    drawnBatches_ += technique != nullptr ? technique->getPassCount() : 0;
    return;
  }
  drawnBatches_ += command->execute();
  // Only a mark: the state is put back when a command other than a mesh follows, or at the end of
  // render.
  meshStateApplied_ = true;
}

void Renderer::restoreStateAfterMeshes() {
  meshStateApplied_ = false;
  // Blending is not restored here because drawBatch sets it, along with culling, for each batch.
  gl::setDepthTest(depthTest_);
  gl::setDepthWrite(depthWrite_);
  gl::setDepthFunc(GL_LESS);
  gl::setCullFace(false);
}

void Renderer::processCustomCommand(CustomCommand* command) {
  flush();
  if (commandLogEnabled_) commandLog_.push_back(command);
  // Without GL the callback does not run, though the command is already in the log.
  if (!glReady_ || !command->func) return;
  // Callbacks may draw from client memory: no buffer may be bound.
  gl::bindVertexBuffer(0);
  gl::bindIndexBuffer(0);
  Services& shared = services();
  if (command->hasTransform()) {
    // Pushed before the load so that the pop after the callback brings back the caller's matrix.
    shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW).push();
    shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW).load(command->getTransform());
  }
  command->func();
  if (command->hasTransform()) {
    shared.matrixStack(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW).pop();
  }
  // The callback may have changed anything: bring GL back to what the renderer assumes.
  gl::invalidateStateCache();
  gl::setDepthTest(depthTest_);
  gl::setDepthWrite(depthWrite_);
}

void Renderer::processGroupCommand(GroupCommand* command) {
  flush();
  if (commandLogEnabled_) commandLog_.push_back(command);
  int queueId = command->getRenderQueueId();
  // Id 0 is refused because the main queue would enter itself without end.
  if (queueId > 0 && static_cast<std::size_t>(queueId) < queues_.size()) {
    visitQueue(queueId);
  }
}

void Renderer::flush() {
  if (batchQuadCount_ > 0) drawBatch();
  batchQuadCount_ = 0;
  // With no material the next quad command starts a batch without comparing, and no pointer to a
  // finished command remains.
  batchMaterial_ = nullptr;
}

void Renderer::drawBatch() {
  // Counted before the GL check, so the figures for quads are the same with and without a context.
  ++drawnBatches_;
  drawnVertices_ += batchQuadCount_ * 4;
  if (!glReady_) return;

  const QuadCommand& material = *batchMaterial_;
  if (GLProgramState* state = material.getGLProgramState()) {
    // The vertices are in world space already: the model-view is the identity.
    state->apply(Mat4::IDENTITY);
  }
  Texture2D* texture = material.getTexture();
  gl::bindTexture2D(texture != nullptr ? texture->getName() : 0);
  gl::blendFunc(material.getBlendFunc().src, material.getBlendFunc().dst);
  // 2D quads show both faces (a sprite flipped by a negative scale stays visible); quads
  // drawn as 3D cull as the default render state says.
  const RenderState::StateBlock::Values& defaults = RenderState::StateBlock::getDefaultState()->getValues();
  bool cull = batch3D_ && defaults.cullFace;
  gl::setCullFace(cull);
  if (cull) {
    gl::setCullFaceSide(defaults.cullFaceSide == RenderState::CullFaceSide::FRONT            ? GL_FRONT
                        : defaults.cullFaceSide == RenderState::CullFaceSide::FRONT_AND_BACK ? GL_FRONT_AND_BACK
                                                                                             : GL_BACK);
    gl::setFrontFace(defaults.frontFace == RenderState::FrontFace::CLOCK_WISE ? GL_CW : GL_CCW);
  }

  gl::bindVertexBuffer(vertexBuffer_);
  // Sends only the filled part, 40 vertices for 10 quads. Specifying the store anew lets the
  // driver avoid waiting for draws that still read the old one.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batchQuadCount_ * 4 * sizeof(V3F_C4B_T2F)), vertices_.data(),
               GL_STREAM_DRAW);
  gl::enableVertexAttribs(gl::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
  constexpr GLsizei stride = sizeof(V3F_C4B_T2F);
  // The pointers are offsets into the buffer bound at this moment, so the vertex buffer must be
  // bound first.
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, vertices)));
  // GL_TRUE normalises the colour bytes, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, colors)));
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, texCoords)));
  gl::bindIndexBuffer(indexBuffer_);
  // The null pointer is offset 0 in the bound index buffer; the batch always starts at vertex 0,
  // so the fixed indices fit.
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batchQuadCount_ * 6), GL_UNSIGNED_SHORT, nullptr);
}

}  // namespace engine

// Runs the draw commands queued by a visit: ordered, batched, and (with a GL context) drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Size.h"
#include "engine/platform/GL.h"
#include "engine/renderer/RenderQueue.h"
#include "engine/renderer/Types.h"

namespace engine {

class CustomCommand;
class GroupCommand;
class MeshCommand;
class QuadCommand;

// Without a GL context (headless) the renderer does all of its work except the GL calls:
// queues are ordered and batched, statistics counted, and, when enabled, the commands
// it would draw are logged in order, so tests can check drawing order and filtering.
class Renderer {
 public:
  // Quads per draw call at most (16-bit indices).
  static constexpr std::size_t kMaxQuadsPerBatch = 8192;

  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Creates the vertex and index buffers; called once a GL context exists.
  void initGLObjects();

  // Starts a frame: clears the colour, depth and stencil buffers of the whole frame and
  // the statistics.
  void beginFrame(const Size& frameSize);

  // Queues to the current group (the main queue unless a group is pushed).
  void addCommand(RenderCommand* command);
  void addCommand(RenderCommand* command, int queueId);
  // Commands queued until the matching popGroup go to this queue.
  void pushGroup(int queueId);
  void popGroup();
  // A queue for a group command, kept until released.
  int createRenderQueue();
  void releaseRenderQueue(int queueId);

  // Draws the main queue (and the groups in it) and empties every queue.
  void render();
  // True when the main queue holds a command.
  bool hasQueuedCommands() const { return !queues_[0].empty(); }
  // How many times render ran: a node queued twice before one render needs two commands.
  std::uint64_t getRenderCount() const { return renderCount_; }

  void setClearColor(const Color4F& color) { clearColor_ = color; }
  const Color4F& getClearColor() const { return clearColor_; }
  // While set, commands queued are filed as 2D ones whatever their 3D flag: they draw in
  // queue order, after the 3D buckets, without the renderer's depth test (a mesh still
  // takes its material's state). The 3D scene sets it around its visit when it is drawn
  // as a flat game.
  void set2DOnly(bool only2D) { only2D_ = only2D; }
  bool is2DOnly() const { return only2D_; }

  // Since the frame began.
  std::size_t getDrawnBatches() const { return drawnBatches_; }
  std::size_t getDrawnVertices() const { return drawnVertices_; }
  // For immediate drawing done outside the renderer.
  void addDrawnBatches(std::size_t batches) { drawnBatches_ += batches; }
  void addDrawnVertices(std::size_t vertices) { drawnVertices_ += vertices; }

  // The frame's look at the quit request, for the walk of its nodes and the run of its commands:
  // every 256th item of the frame asks, whatever list, group or camera's pass it is in, and once
  // a quit has come every later item of the frame is told to stop (the frame is never shown).
  // beginFrame starts the frame's count again.
  bool frameCutByQuit() {
    if (!frameCut_ && (++frameItems_ & 255u) == 0) frameCut_ = askQuit();
    return frameCut_;
  }
  // The same, asked now: before a command that may take long by itself.
  bool frameCutByQuitNow() {
    if (!frameCut_) frameCut_ = askQuit();
    return frameCut_;
  }

  // The command log: every command run, in order, since the log was last cleared.
  // Pointers are only for comparison; the commands may be gone.
  void setCommandLogEnabled(bool enabled) { commandLogEnabled_ = enabled; }
  const std::vector<const RenderCommand*>& getCommandLog() const { return commandLog_; }
  void clearCommandLog() { commandLog_.clear(); }

 private:
  void visitQueue(int queueId);
  void runBucket(const std::vector<RenderCommand*>& commands, RenderQueue::Bucket bucket);
  void processQuadCommand(QuadCommand* command);
  void processCustomCommand(CustomCommand* command);
  void processGroupCommand(GroupCommand* command);
  void processMeshCommand(MeshCommand* command);
  void setDepthStateFor(RenderQueue::Bucket bucket, const RenderCommand* command);
  // After mesh draws, which set GL state of their own: the renderer's depth state again.
  void restoreStateAfterMeshes();
  void flush();
  void drawBatch();
  static bool askQuit();

  std::vector<RenderQueue> queues_;
  std::vector<bool> queueInUse_;
  std::vector<int> groupStack_;
  std::uint64_t nextSequence_ = 0;
  std::uint64_t renderCount_ = 0;
  std::uint32_t frameItems_ = 0;
  bool frameCut_ = false;

  std::vector<V3F_C4B_T2F> vertices_;
  std::size_t batchQuadCount_ = 0;
  const QuadCommand* batchMaterial_ = nullptr;
  bool batch3D_ = false;
  bool glReady_ = false;
  bool depthTest_ = false;
  bool depthWrite_ = false;
  bool meshStateApplied_ = false;
  GLuint vertexBuffer_ = 0;
  GLuint indexBuffer_ = 0;

  Color4F clearColor_{0.0f, 0.0f, 0.0f, 1.0f};
  bool only2D_ = false;
  std::size_t drawnBatches_ = 0;
  std::size_t drawnVertices_ = 0;
  bool commandLogEnabled_ = false;
  std::vector<const RenderCommand*> commandLog_;
};

}  // namespace engine

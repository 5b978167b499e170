// The post-effect pass and its effects, headless: the effect list that the post-effects
// component's child models make, the uniforms of each effect, the blur weights, and the chain
// of buffers the effects draw through.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "engine/EngineTestSupport.h"
#include "engine/platform/FileUtils.h"
#include "models/components/QKModelEffectComponents.h"
#include "support/SetAttribute.h"
#include "world3d/QKPostEffectPass.h"

namespace {

using modeltest::set;

// The sample game's shaders: the effects' programs are made from them.
std::string postEffectShaderRoot() { return std::string(QK_TEST_SOURCE_DIR) + "/../samples/sample-game/media"; }

// Drives the post-effect pass, its two effect kinds and their buffer chain straight from component
// models. SetUp points the resource root at the sample game's media before a test builds an
// effect, because an effect makes its program while it is constructed. Model attributes go through
// configure() into uniforms, which intUniform() and getUniformFloats() read back; rebuildEffects()
// turns child models into the list that postEffectList() prints. Drawing is judged by the chain
// alone: a test compares current() before and after apply() to see whether buffers were taken.
class PostEffectPass : public enginetest::HeadlessEngineTest {
 protected:
  void SetUp() override {
    enginetest::HeadlessEngineTest::SetUp();
    engine::FileUtils::getInstance()->setResourceRoot(postEffectShaderRoot());
  }

  static std::shared_ptr<QKModelComponentGaussianBlurEffect> blur(unsigned passes, unsigned size) {
    std::shared_ptr<QKModelComponentGaussianBlurEffect> model = QKModelComponentGaussianBlurEffect::create();
    set<QKAttributeUInt>(*model, "Passets Count", passes);
    set<QKAttributeUInt>(*model, "Blur Size", size);
    return model;
  }
  static std::shared_ptr<QKModelComponentSimpleEffects> simple(const std::string& kernel) {
    std::shared_ptr<QKModelComponentSimpleEffects> model = QKModelComponentSimpleEffects::create();
    set<QKAttributeStringList>(*model, "Kernel Effect", kernel);
    return model;
  }
  // The value starts at -1, which no test expects, so a uniform that is missing fails here with
  // its name and normally again at the caller's comparison. EXPECT is used because an ASSERT
  // cannot leave a function that returns a value.
  static int intUniform(const engine::GLProgramState& state, const char* name) {
    int value = -1;
    EXPECT_TRUE(state.getUniformInt(name, &value)) << name;
    return value;
  }
};

// What the list holds after a rebuild: "S" or "G" for the kind, "+" enabled, "-" disabled.
std::string postEffectList(const QKFboPostEffectsPass& pass) {
  std::string text;
  for (const auto& effect : pass.effects()) {
    // Any kind that is not the simple one prints as "G", so a third effect kind would need its own
    // letter here.
    text += effect->typeHash() == QKSimpleFboEffects::kindHash() ? "S" : "G";
    text += effect->isEnabled() ? "+" : "-";
  }
  return text;
}

struct PostEffectListCase {
  const char* children;  // "s" a simple-effects model, "g" a Gaussian-blur model, in child order
  const char* list;
};

TEST_F(PostEffectPass, TheListHoldsTheConfiguredEffectsInChildOrderThenTheUntakenOnesDisabled) {
  // The pool has one effect of each kind. For "ssg" the first "s" takes the simple effect, the
  // second finds none left and adds no entry, and "g" takes the blur, giving "S+G+". With no
  // children both stay untaken and are listed disabled, the simple one first.
  const PostEffectListCase cases[] = {
      {"", "S-G-"}, {"g", "G+S-"}, {"s", "S+G-"}, {"gs", "G+S+"}, {"sg", "S+G+"}, {"gg", "G+S-"}, {"ssg", "S+G+"},
  };
  for (const PostEffectListCase& test : cases) {
    // A new pass for each case, since a pass keeps its effects from one rebuild to the next and a
    // row must not start from the order an earlier row left.
    QKFboPostEffectsPass pass;
    std::shared_ptr<QKModelComponentPostEffects> model = QKModelComponentPostEffects::create();
    // Each blur child gets its own pass count, 1 for the first and 2 for the second, so the check
    // below can tell which model configured the effect.
    unsigned passes = 1;
    for (const char* child = test.children; *child != '\0'; ++child) {
      if (*child == 'g') {
        model->addChild(blur(passes++, 5), true);
      } else {
        model->addChild(simple("kBlur"), true);
      }
    }
    pass.rebuildEffects(*model);
    EXPECT_EQ(postEffectList(pass), test.list) << test.children;
    // A second blur model finds the pool empty: the first one's settings stay.
    for (const auto& effect : pass.effects()) {
      // A disabled blur is skipped: in the "" and "s" rows no model has configured it, so its pass
      // count says nothing.
      if (auto* gaussian = dynamic_cast<QKGaussianBlurFboEffect*>(effect.get()); gaussian && gaussian->isEnabled()) {
        EXPECT_EQ(gaussian->passes(), 1u) << test.children;
      }
    }
  }
}

TEST_F(PostEffectPass, ARebuildReusesTheEffectsAndDisablingSwitchesEveryOneOff) {
  QKFboPostEffectsPass pass;
  std::shared_ptr<QKModelComponentPostEffects> model = QKModelComponentPostEffects::create();
  model->addChild(blur(2, 5), true);
  pass.rebuildEffects(*model);
  // Kept only to compare addresses after the second rebuild; the pass owns the effect.
  const QKBaseFboEffect* gaussian = pass.effects()[0].get();
  EXPECT_TRUE(pass.hasEnabledEffect());

  pass.disableEffects();
  // Disabling keeps the order of the last rebuild: the blur was taken first, so it stays first.
  EXPECT_EQ(postEffectList(pass), "G-S-");
  EXPECT_FALSE(pass.hasEnabledEffect());

  // The blur model is still a child, so this rebuild must switch its effect on again as well as
  // take the simple one.
  model->addChild(simple(""), true);
  pass.rebuildEffects(*model);
  EXPECT_EQ(postEffectList(pass), "G+S+");
  EXPECT_EQ(pass.effects()[0].get(), gaussian) << "the same effect object, configured again";
}

struct KernelEffectCase {
  const char* name;
  int kind;
};

TEST_F(PostEffectPass, TheKernelEffectNameGivesTheKernelKindUniform) {
  // The name must match exactly: "kblur" differs in case and "kBlur " has a trailing space, so
  // both give 0, the same as "kNone" and an empty name.
  const KernelEffectCase cases[] = {{"kSharpen", 1}, {"kBlur", 2}, {"kNone", 0}, {"", 0}, {"kblur", 0}, {"kBlur ", 0}};
  // One effect serves all rows, so "kNone" after "kBlur" also shows that configuring again
  // overwrites the kind left before.
  QKSimpleFboEffects effect;
  ASSERT_NE(effect.programState(), nullptr);
  for (const KernelEffectCase& test : cases) {
    std::shared_ptr<QKModelComponentSimpleEffects> model = simple(test.name);
    set<QKAttributeBool>(*model, "Grayscale", true);
    set<QKAttributeFloat>(*model, "Kernel Offset", 120.0f);
    set<QKAttributePoint>(*model, "Pixelate Amount", engine::Vec2(64, 32));
    effect.configure(*model);
    EXPECT_EQ(intUniform(*effect.programState(), "kernelEffectType"), test.kind) << '"' << test.name << '"';
  }
  EXPECT_TRUE(effect.isEnabled());
  const engine::GLProgramState& state = *effect.programState();
  EXPECT_EQ(intUniform(state, "grayscaleState"), 1);
  EXPECT_EQ(intUniform(state, "texture"), 0);
  EXPECT_EQ(state.getUniformFloats("kernelOffset"), std::vector<float>{120.0f});
  EXPECT_EQ(state.getUniformFloats("pixelateAmount"), (std::vector<float>{64.0f, 32.0f}));
}

TEST_F(PostEffectPass, BlurWeightsFollowTheGaussianAndSumToOneWithSizesClampedToTheTable) {
  const std::vector<float> five = QKGaussianBlurFboEffect::computeWeights(5);
  ASSERT_EQ(five.size(), 5u);
  float sides = 0.0f;
  for (int i = 1; i <= 4; ++i) {
    // The samples are spread so that the outermost weight lies at x = 1: for size 5 they are 0.25,
    // 0.5, 0.75 and 1.
    const float x = static_cast<float>(i) / 4.0f;
    // A Gaussian with sigma 1/3, whose exponent factor 1 / (2 * sigma * sigma) is 4.5, divided by
    // the size. For size 5 the weights from i = 1 to 4 are about 0.1807, 0.0777, 0.0190 and
    // 0.0027.
    const float expected = std::exp(-4.4999995f * x * x) / (std::sqrt(2.0f * 3.14159265f) * 0.33333334f * 5.0f);
    EXPECT_NEAR(five[static_cast<std::size_t>(i)], expected, 1e-6f) << i;
    sides += five[static_cast<std::size_t>(i)];
  }
  // The centre is the remainder, not the Gaussian's own value: the sides add up to about 0.2801,
  // so it is 1 - 0.5602 = 0.4398, where the formula at x = 0 would give 0.2394.
  EXPECT_NEAR(five[0], 1.0f - 2.0f * sides, 1e-6f);
  // The kernel the shader applies: the centre once, every other weight on both sides.
  auto kernelSum = [](const std::vector<float>& weights) {
    // Doubling the sum counts the centre twice, so it is taken off once: 2 * 0.7199 - 0.4398 = 1.
    return 2.0f * std::accumulate(weights.begin(), weights.end(), 0.0f) - weights[0];
  };
  EXPECT_NEAR(kernelSum(five), 1.0f, 1e-6f);

  // The model's size as the uniforms see it: 0 has its centre weight, above 64 is clamped.
  const std::pair<unsigned, std::size_t> sizes[] = {{0, 1}, {1, 1}, {5, 5}, {64, 64}, {65, 64}, {1000, 64}};
  for (const auto& [size, expected] : sizes) {
    QKGaussianBlurFboEffect effect;
    ASSERT_NE(effect.programState(), nullptr);
    effect.configure(*blur(3, size));
    const std::vector<float> weights = effect.programState()->getUniformFloats("weights");
    ASSERT_EQ(weights.size(), expected) << size;
    // This uniform carries the number of weights, not the model's pass count, which is 3 in every
    // row.
    EXPECT_EQ(intUniform(*effect.programState(), "passesCount"), static_cast<int>(expected)) << size;
    // The tolerance is wider than for five weights because up to 64 rounded floats are added. With
    // a single weight the sum is that weight, so it must be 1.
    EXPECT_NEAR(kernelSum(weights), 1.0f, 1e-5f) << size;
    EXPECT_GT(weights[0], 0.0f) << size;
  }
}

TEST_F(PostEffectPass, TheChainWrapsPastItsLastBufferAndOnlyOneBufferDrawsAtATime) {
  QKFboBufferChain chain(3);
  EXPECT_EQ(chain.current(), nullptr) << "no buffer before the first restart";
  ASSERT_TRUE(chain.restart(64, 32));
  QKFboBuffer* first = chain.current();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isDrawing());
  EXPECT_EQ(first->width(), 64);

  // advance() ends drawing into the current buffer, starts the next one and returns it.
  QKFboBuffer* second = chain.advance();
  QKFboBuffer* third = chain.advance();
  EXPECT_FALSE(first->isDrawing());
  EXPECT_FALSE(second->isDrawing());
  EXPECT_TRUE(third->isDrawing());
  EXPECT_EQ(chain.advance(), first) << "past the last buffer the cursor wraps";
  EXPECT_FALSE(third->isDrawing());

  EXPECT_FALSE(chain.restart(0, 32)) << "a buffer of no size";
  // A failed restart must not spoil the chain: the next one with a real size works and gives the
  // same first buffer object.
  EXPECT_TRUE(chain.restart(64, 32));
  EXPECT_EQ(chain.current(), first);
}

TEST_F(PostEffectPass, TheBlurOfNoPassesTakesNoBufferAndPairsOfPassesPingPong) {
  QKFboBufferChain chain(2);
  ASSERT_TRUE(chain.restart(8, 8));
  QKFboBuffer* scene = chain.current();

  QKGaussianBlurFboEffect noPasses;
  noPasses.configure(*blur(0, 5));
  noPasses.apply(chain);
  EXPECT_EQ(chain.current(), scene) << "no pass, no buffer taken";

  QKGaussianBlurFboEffect threePasses;
  threePasses.configure(*blur(3, 5));
  threePasses.apply(chain);
  // Each pair advances the chain twice, so three passes make six advances. Over two buffers every
  // whole pair ends where it began, which leaves the result in the buffer that held the scene.
  EXPECT_EQ(chain.current(), scene) << "three pairs of passes over two buffers end on the first";
  EXPECT_TRUE(scene->isDrawing());

  QKSimpleFboEffects kernel;
  kernel.configure(*simple("kBlur"));
  kernel.apply(chain);
  EXPECT_NE(chain.current(), scene) << "the simple effect draws into the next buffer";
}

TEST_F(PostEffectPass, WithoutItsShaderFilesAnEffectIsInert) {
  // The root has to change before the effects below are constructed, because a program already
  // made would not be lost by it.
  engine::FileUtils::getInstance()->setResourceRoot(enginetest::fixturesFolder());
  QKFboBufferChain chain(2);
  ASSERT_TRUE(chain.restart(8, 8));
  QKFboBuffer* scene = chain.current();
  QKSimpleFboEffects simpleEffect;
  QKGaussianBlurFboEffect blurEffect;
  EXPECT_EQ(simpleEffect.programState(), nullptr);
  EXPECT_EQ(blurEffect.programState(), nullptr);
  // Configuring and applying without a program must neither crash nor advance the chain; otherwise
  // the scene's picture would be left behind in the earlier buffer.
  simpleEffect.configure(*simple("kBlur"));
  blurEffect.configure(*blur(2, 5));
  simpleEffect.apply(chain);
  blurEffect.apply(chain);
  EXPECT_EQ(chain.current(), scene);
}

}  // namespace

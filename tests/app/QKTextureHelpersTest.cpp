/*
 * Checks the cached dummy texture, the one-colour sprite and the graphics card test that decides
 * on shadow filtering. The first two run on the headless engine and look at sizes and cache
 * counts. The last runs once per row of kGpus: the row is copied to gGpu, a substituted source
 * hands its strings to the check, and TearDown takes that source away.
 */
#include <gtest/gtest.h>

#include "app/util/QKTextureHelpers.h"
#include "engine/2d/Sprite.h"
#include "engine/EngineTestSupport.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace {

using TextureHelpers = enginetest::HeadlessEngineTest;

TEST_F(TextureHelpers, TheDummyTextureIsMadeOnceAndCached) {
  const std::size_t before = director()->getTextureCache()->getTextureCount();
  engine::Texture2D* first = dummyTexture();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getPixelsWide(), 2);
  EXPECT_EQ(first->getPixelsHigh(), 2);
  EXPECT_EQ(dummyTexture(), first);
  EXPECT_EQ(director()->getTextureCache()->getTextureCount(), before + 1);
}

TEST_F(TextureHelpers, AColourSpriteStretchesOnePixelOverItsSize) {
  engine::Sprite* sprite = createColorSprite(engine::Size(100, 40), engine::Color4B(10, 20, 30, 40));
  ASSERT_NE(sprite->getTexture(), nullptr);
  EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 1);
  EXPECT_EQ(sprite->getContentSize(), engine::Size(100, 40));
}

struct GpuCase {
  const char* name;
  const char* vendor;
  const char* renderer;
  bool allowed;
};

// Both strings must match for a refusal, whatever their case: the third row changes only the
// renderer and the fourth only the vendor, and both are allowed.
const GpuCase kGpus[] = {
    {"IntelNvs3100m", "Intel", "NVS 3100M", false},
    {"AnyCase", "INTEL Corporation", "Quadro nvs 3100m", false},
    {"IntelOtherRenderer", "Intel", "Mesa Intel(R) UHD Graphics 620", true},
    {"OtherVendorSameRenderer", "NVIDIA Corporation", "NVS 3100M", true},
    {"Mesa", "Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
};

// The strings the next check reads.
GpuCase gGpu;

class GpuCheck : public ::testing::TestWithParam<GpuCase> {
 protected:
  void TearDown() override { setGpuStringsSourceForTesting(nullptr); }
};

TEST_P(GpuCheck, RefusesShadowFilteringOnlyForTheOneFaultyPair) {
  gGpu = GetParam();
  // The lambda captures nothing and reads gGpu when called. Setting a source must also drop the
  // kept answer, or a row would get the previous row's result.
  setGpuStringsSourceForTesting([] { return std::make_pair(std::string(gGpu.vendor), std::string(gGpu.renderer)); });
  EXPECT_EQ(gpuAllowsShadowFiltering(), GetParam().allowed);
  // The answer is kept: the strings are not read again.
  gGpu = {"", "Intel", "NVS 3100M", false};
  // The swapped strings are a refused pair, so a second read would turn the allowed rows' answer
  // to false.
  EXPECT_EQ(gpuAllowsShadowFiltering(), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(TextureHelpers, GpuCheck, ::testing::ValuesIn(kGpus),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

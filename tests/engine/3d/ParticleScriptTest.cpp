/*
 * Tests the particle scripts from text to drawn quads: the parser's node tree, the materials read
 * from such a tree, and the particle systems built from script files. The parser and material
 * tests work on strings alone. The system tests share a fixture that runs a scene without a
 * display, writes small scripts to a temporary folder and steps the engine by frames of 1/60 s.
 * They then compare the count of living particles, or the quads in the renderer's command log,
 * with numbers worked out from the script. A system has to be in the scene and started before
 * frames are run, or it emits nothing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/QKDebugLog.h"
#include "engine/2d/Scene.h"
#include "engine/3d/PUMaterialScript.h"
#include "engine/3d/PUParticleSystem3D.h"
#include "engine/3d/PUScriptParser.h"
#include "engine/EngineTestSupport.h"
#include "engine/math/MathTestSupport.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "support/LogCapture.h"

namespace {

using engine::PUParticleSystem3D;
using engine::PUScriptNode;
using engine::PUScriptParser;
using engine::RefPtr;

// The nodes as "name[values]{children}".
std::string describe(const std::vector<PUScriptNode>& nodes) {
  // An empty block still prints its braces, so "b x {}" gives "b[x]{};" while a plain property "b
  // x" gives "b[x];". Without this the two could not be told apart in the expected strings.
  // Children go through the same function, so nesting shows at each depth.
  std::string text;
  for (const PUScriptNode& node : nodes) {
    text += node.name;
    std::string values;
    for (const std::string& value : node.values) values += (values.empty() ? "" : ",") + value;
    if (!values.empty()) text += "[" + values + "]";
    if (node.isBlock) text += "{" + describe(node.children) + "}";
    text += ";";
  }
  return text;
}

struct ParticleParseCase {
  const char* name;
  const char* script;
  const char* parsed;  // null: the parse fails
};

class ScriptParsing : public ::testing::TestWithParam<ParticleParseCase> {};

TEST_P(ScriptParsing, ReadsLinesAndNestedBlocks) {
  const ParticleParseCase& c = GetParam();
  std::vector<PUScriptNode> nodes;
  std::string error;
  // The error text is passed into the assertions below, so a script that is refused by surprise
  // shows the parser's own reason.
  bool parsed = PUScriptParser::parse(c.script, nodes, &error);
  if (c.parsed == nullptr) {
    EXPECT_FALSE(parsed);
    // The exact message is left open for these cases; it only has to tell the script's writer
    // which line to look at.
    EXPECT_NE(error.find("line"), std::string::npos) << error;
  } else {
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(describe(nodes), c.parsed);
  }
}

// Each row pairs a script with the text describe() makes of its nodes. The first word of a line is
// the name and the rest are its values, so "rate 1 2 3" becomes "rate[1,2,3];". A script of blanks
// and comments is valid and gives no nodes, which differs from the null of a failed parse.
const ParticleParseCase kParticleParseCases[] = {
    {"BraceOnTheNextLine", "system A\n{\n  rate 10\n}\n", "system[A]{rate[10];};"},
    {"BraceOnTheSameLine", "system A {\n rate 1 2 3\n}", "system[A]{rate[1,2,3];};"},
    {"NestedAndEmptyBlocks", "a {\n b x {\n }\n c {\n d 1\n }\n}", "a{b[x]{};c{d[1];};};"},
    {"CommentsAreSkipped", "// top\na 1 // after\n/* two\nlines */ b 2\n", "a[1];b[2];"},
    {"QuotedTextIsOneWord", "texture \"my image.png\" 3\n", "texture[my image.png,3];"},
    {"DynamicValueBlock", "velocity dyn_random\n{\n min 1\n max 2\n}\n", "velocity[dyn_random]{min[1];max[2];};"},
    {"Empty", "  \n // nothing\n", ""},
    {"UnclosedBlock", "system A\n{\n rate 1\n", nullptr},
    {"StrayCloseBrace", "a 1\n}\n", nullptr},
    {"BlockWithoutName", "{\n}\n", nullptr},
    {"UnclosedQuote", "texture \"a.png\n", nullptr},
    {"UnclosedComment", "a 1 /* open", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptParsing, ::testing::ValuesIn(kParticleParseCases), mathtest::CaseName());

// Blocks nest a few deep; past the cap the script is refused with the line, however deep it
// goes (a recursion per block would run out of stack).
TEST(ScriptNesting, IsRefusedPastItsCap) {
  const auto nested = [](int depth) {
    std::string script;
    for (int i = 0; i < depth; ++i) script += "a {\n";
    for (int i = 0; i < depth; ++i) script += "}\n";
    return script;
  };
  std::vector<PUScriptNode> nodes;
  std::string error;
  // 64 is the deepest nesting still accepted and 65 the first refused, so the two calls pin the
  // cap from both sides.
  EXPECT_TRUE(PUScriptParser::parse(nested(64), nodes, &error)) << error;
  EXPECT_FALSE(PUScriptParser::parse(nested(65), nodes, &error));
  EXPECT_EQ(error, "blocks nest deeper than 64 (line 65)");
  // Here the test is mostly that the call returns at all: the parser has to stop at the cap
  // instead of following the braces down.
  EXPECT_FALSE(PUScriptParser::parse(nested(100000), nodes, &error));
}

TEST(MaterialScriptTest, ReadsTextureBlendingAndDepthWrites) {
  std::vector<PUScriptNode> nodes;
  ASSERT_TRUE(PUScriptParser::parse(R"(
material Added
{
  technique { pass { scene_blend add
    texture_unit { texture glow.png } } }
}
material Factors { technique { pass {
  scene_blend src_alpha one_minus_src_alpha
  depth_write on
} } }
material Odd { technique { pass { scene_blend no_such_mode } } }
)",
                                    nodes, nullptr));
  std::vector<engine::PUMaterial> materials;
  // The folder is put in front of the texture's name as written, so "glow.png" becomes
  // "effects/glow.png". A material without a texture keeps an empty name and not the bare folder,
  // as the second one shows.
  engine::PUMaterialScript::read(nodes, "effects/", materials);
  ASSERT_EQ(materials.size(), 3u);
  EXPECT_EQ(materials[0].name, "Added");
  EXPECT_EQ(materials[0].texture, "effects/glow.png");
  EXPECT_EQ(materials[0].blend, (engine::BlendFunc{GL_ONE, GL_ONE}));
  // The script says nothing of depth writes here, so this is the default: off until "depth_write
  // on" is read.
  EXPECT_FALSE(materials[0].depthWrite);
  EXPECT_EQ(materials[1].blend, engine::BlendFunc::ALPHA_NON_PREMULTIPLIED);
  EXPECT_TRUE(materials[1].depthWrite);
  EXPECT_TRUE(materials[1].texture.empty());
  EXPECT_EQ(materials[2].blend, engine::BlendFunc::ALPHA_PREMULTIPLIED) << "an unknown mode keeps the default";
}

// A running scene holding one particle system; frames of 1/60 s.
class ParticleScriptSystem : public enginetest::HeadlessEngineTest {
 protected:
  // The base class goes first because director() is used here. The process id in the folder's name
  // keeps test processes running side by side from writing over each other's scripts. The one
  // frame at the end gets the scene going before a test adds to it.
  void SetUp() override {
    HeadlessEngineTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() / ("pu-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    scene_.reset(engine::Scene::create());
    director()->runWithScene(scene_.get());
    frames(1);
  }
  // The scene is let go while the engine is still up, and the folder goes last, when nothing is
  // left that could read from it.
  void TearDown() override {
    scene_.reset();
    HeadlessEngineTest::TearDown();
    std::filesystem::remove_all(folder_);
  }

  // A system of one technique holding `body` (one property a line, as the format has it),
  // written to a file of its own.
  std::string writeScript(const std::string& body) {
    // The counter gives "s0.pu", "s1.pu" and so on, so a test that starts several systems has a
    // separate path for each script.
    std::string path = (folder_ / ("s" + std::to_string(files_++) + ".pu")).string();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path) << "system Test\n{\n  technique\n  {\n" << body << "\n  }\n}\n";
    return path;
  }
  PUParticleSystem3D* start(const std::string& path) {
    PUParticleSystem3D* system = PUParticleSystem3D::create(path);
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
    // and null is handed to the caller.
    EXPECT_NE(system, nullptr);
    if (system == nullptr) return nullptr;
    scene_->addChild(system);
    system->startParticleSystem();
    return system;
  }
  // The centres of the quads drawn for the particles in one frame.
  std::vector<engine::Vec3> drawnCentres() {
    // Clearing the log first leaves just the commands of the next frame. That frame also moves the
    // simulation on by 1/60 s, which callers have to count in their timing.
    renderer()->clearCommandLog();
    frames(1);
    std::vector<engine::Vec3> centres;
    for (const engine::RenderCommand* command : renderer()->getCommandLog()) {
      if (command->getType() != engine::RenderCommand::Type::QUAD) continue;
      const auto* quads = static_cast<const engine::QuadCommand*>(command);
      for (std::size_t i = 0; i < quads->getQuadCount(); ++i) {
        const engine::V3F_C4B_T2F_Quad& q = quads->getQuads()[i];
        // Top left and bottom right are opposite corners, so their midpoint is the centre however
        // the quad is turned: (0, 4) and (2, 0) give (1, 2).
        centres.push_back((q.tl.vertices + q.br.vertices) * 0.5f);
      }
    }
    return centres;
  }

  std::filesystem::path folder_;
  int files_ = 0;
  RefPtr<engine::Scene> scene_;
};

TEST_F(ParticleScriptSystem, FixtureEmitsAtItsRateWithItsMaterialAndSkipsWhatItDoesNotKnow) {
  std::vector<std::string> lines;
  // The lambda captures nothing, so it can be passed as a plain function pointer; the list reaches
  // it through the context argument.
  setDebugLogSink(
      [](const char* line, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(line); },
      &lines);
  PUParticleSystem3D* system = PUParticleSystem3D::create("3d/spark.pu", "3d/spark.material");
  // The sink is taken away before the first ASSERT, since an early return would otherwise leave it
  // pointing at a destroyed list.
  setDebugLogSink(nullptr, nullptr);
  ASSERT_NE(system, nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("skipped the block \"observer OnTime\""), std::string::npos) << lines[0];
  EXPECT_EQ(system->getSystemName(), "Sparks");
  EXPECT_EQ(system->getTechniqueCount(), 1u);
  scene_->addChild(system);
  frames(10);
  EXPECT_EQ(system->getAliveParticleCount(), 0u) << "nothing before it is started";
  system->startParticleSystem();
  frames(30);
  EXPECT_NEAR(static_cast<double>(system->getAliveParticleCount()), 50.0, 1.0) << "100 a second for half a second";

  renderer()->clearCommandLog();
  frames(1);
  // Some fifty particles share one command, so they are drawn as a single batch.
  ASSERT_EQ(renderer()->getCommandLog().size(), 1u);
  const auto* command = static_cast<const engine::QuadCommand*>(renderer()->getCommandLog()[0]);
  EXPECT_TRUE(command->is3D());
  EXPECT_TRUE(command->isTransparent());
  EXPECT_EQ(command->getBlendFunc(), engine::BlendFunc::ALPHA_PREMULTIPLIED);
  ASSERT_NE(command->getTexture(), nullptr);
  EXPECT_EQ(command->getTexture()->getPixelsWide(), 8) << "spark.png, from the material's folder";
  EXPECT_EQ(command->getQuads()[0].tl.colors, engine::Color4B(255, 0, 0, 255)) << "the colour affector's red";

  // Stopping removes the living particles at once and ends emission; the five frames after it show
  // that none come back.
  system->stopParticleSystem();
  EXPECT_EQ(system->getAliveParticleCount(), 0u);
  frames(5);
  EXPECT_EQ(system->getAliveParticleCount(), 0u);
}

TEST_F(ParticleScriptSystem, ScriptsThatCannotBeReadGiveNoSystem) {
  EXPECT_EQ(PUParticleSystem3D::create("3d/missing.pu", "3d/spark.material"), nullptr);
  // The wrapper closes the system and the technique, but nothing closes the emitter: three braces
  // open and two close.
  EXPECT_EQ(PUParticleSystem3D::create(writeScript("emitter Point {")), nullptr) << "unbalanced braces";
  std::string noSystem = (folder_ / "nosystem.pu").string();
  // This script parses without error; it is refused because it holds no system block.
  std::ofstream(noSystem) << "material M { technique { } }\n";
  EXPECT_EQ(PUParticleSystem3D::create(noSystem), nullptr);
  // A missing material script leaves the system working, untextured. One line names it by its
  // full path, however many systems ask for it, and none names the materials it would have held.
  LogCapture log;
  // The log is captured from here on, so lines from the failed loads above are not in it. The same
  // missing path is asked for twice to show that it is reported once.
  EXPECT_NE(PUParticleSystem3D::create("3d/spark.pu", "3d/missing.material"), nullptr);
  EXPECT_NE(PUParticleSystem3D::create("3d/spark.pu", "3d/missing.material"), nullptr);
  const std::string material = engine::FileUtils::getInstance()->fullPathForFilename("3d/missing.material");
  std::vector<std::string> aboutMaterials;  // the system's own notes (blocks it skips) aside
  for (const std::string& line : log.lines()) {
    if (line.find("material") != std::string::npos) aboutMaterials.push_back(line);
  }
  EXPECT_EQ(aboutMaterials, std::vector<std::string>{"PUMaterialScript: cannot read \"" + material +
                                                     "\" (No such file or directory): copy the game's files again"});
}

TEST_F(ParticleScriptSystem, QuotaCapsTheLivingParticlesWhateverTheScriptAsks) {
  PUParticleSystem3D* system = start(writeScript(R"(
    visual_particle_quota 7
    emitter Point
    {
      emission_rate 1e30
      time_to_live 10
    }
  )"));
  // The rate asks for far more than 7 in the first frame, and a life of 10 s outlasts the 20
  // frames, so the count shows the quota alone.
  frames(20);
  EXPECT_EQ(system->getAliveParticleCount(), 7u);
  PUParticleSystem3D* huge = start(writeScript(R"(
    visual_particle_quota 1e30
    emitter Point
    {
      emission_rate 60
    }
  )"));
  // 1e30 is beyond the range of a 64-bit integer, so the quota must not turn into zero or a small
  // number on conversion. Two frames at 60 a second give 2 particles.
  frames(2);
  EXPECT_EQ(huge->getAliveParticleCount(), 2u);
  // "nan" is no count: the quota stays the default 500.
  PUParticleSystem3D* none = start(writeScript(R"(
    visual_particle_quota nan
    emitter Point
    {
      emission_rate 1e30
      time_to_live 10
    }
  )"));
  frames(2);
  EXPECT_EQ(none->getAliveParticleCount(), 500u);
}

// Many techniques of large quotas: the system as a whole keeps 100,000 particles alive.
TEST_F(ParticleScriptSystem, TheSystemsParticlesAreCappedAcrossItsTechniques) {
  // The three quotas add up to 3,000,000, well past the cap, and the huge rate tries to fill them
  // at once. With a life of 100 s none dies during the test.
  std::string techniques;
  for (int i = 0; i < 3; ++i) {
    techniques += R"(
    technique
    {
      visual_particle_quota 1e6
      emitter Point
      {
        emission_rate 1e30
        time_to_live 100
      }
    }
    )";
  }
  // The file is written by hand because writeScript() wraps its body in a single technique.
  const std::string path = (folder_ / "many.pu").string();
  std::ofstream(path) << "system Many\n{\n" << techniques << "}\n";
  PUParticleSystem3D* system = start(path);
  ASSERT_NE(system, nullptr);
  frames(3);
  EXPECT_EQ(system->getAliveParticleCount(), 100000u);
}

// A value's block must name its form ("dyn_random", ...); without one the value keeps what it
// had, and the rest of the emitter reads.
TEST_F(ParticleScriptSystem, AValueBlockWithoutItsFormIsSkipped) {
  PUParticleSystem3D* system = start(writeScript(R"(
    emitter Point
    {
      time_to_live
      {
        min 0
        max 0
      }
      emission_rate 60
    }
  )"));
  ASSERT_NE(system, nullptr);
  // Were the block's zeros taken as the lifetime, the particles would not live to be counted. Two
  // frames at 60 a second give the 2 expected.
  frames(2);
  EXPECT_EQ(system->getAliveParticleCount(), 2u) << "the lifetime stays the default, the rate is read";
}

// One particle born at the start (a rate of 60 a second gives one in the first frame), then
// none: its path shows the velocity, the force and the system's place and scale.
TEST_F(ParticleScriptSystem, ParticlesMoveInWorldSpaceWithForceAndScale) {
  // The duration allows 60 * 0.02 = 1.2 births, so one whole particle. It ends during the second
  // frame, as one frame takes about 0.0167 s.
  PUParticleSystem3D* system = start(writeScript(R"(
    default_particle_width 2
    default_particle_height 4
    emitter Point
    {
      emission_rate 60
      duration 0.02
      time_to_live 10
      velocity 3
      angle 0
      direction 1 0 0
      position 0 1 0
    }
    affector LinearForce
    {
      force_vector 0 -6 0
    }
  )"));
  // Place and scale are set before the first frame runs, so the particle is born with them.
  system->setPosition3D(engine::Vec3(100, 0, 0));
  system->setScale(10);
  std::vector<engine::Vec3> centres = drawnCentres();
  ASSERT_EQ(centres.size(), 1u);
  // Born at the system's point (0, 1, 0) scaled by 10 and moved by (100, 0, 0).
  engine::Vec3 born = centres[0];
  EXPECT_NEAR(born.x, 100.0f, 1e-3f);
  EXPECT_NEAR(born.y, 10.0f, 1e-3f);
  // These 59 frames and the one inside drawnCentres() make 60, which is one second.
  frames(59);
  centres = drawnCentres();
  ASSERT_EQ(centres.size(), 1u);
  // A second later: 30 units a second along x, and the force of 60 a second² pulled it down.
  EXPECT_NEAR(centres[0].x - born.x, 30.0f, 0.6f);
  // The fall is half of 60 times one second squared, so 30. The engine moves in steps of a frame,
  // which shifts the sum by about half a unit, hence the wider tolerance.
  EXPECT_NEAR(born.y - centres[0].y, 30.0f, 1.5f);
  // Moving the system leaves the living particle where it is.
  system->setPosition3D(engine::Vec3(-500, 0, 0));
  std::vector<engine::Vec3> after = drawnCentres();
  ASSERT_EQ(after.size(), 1u);
  // The particle was near x = 130. Had it followed the system's move of -600 it would now be near
  // -470.
  EXPECT_GT(after[0].x, 100.0f);
  // Its quad is the default size times the scale.
  renderer()->clearCommandLog();
  frames(1);
  const auto* command = static_cast<const engine::QuadCommand*>(renderer()->getCommandLog()[0]);
  const engine::V3F_C4B_T2F_Quad& quad = command->getQuads()[0];
  // The script's 2 by 4 becomes 20 by 40 at scale 10: the top edge gives the width and the left
  // edge the height.
  EXPECT_NEAR(quad.tl.vertices.distance(quad.tr.vertices), 20.0f, 1e-3f);
  EXPECT_NEAR(quad.tl.vertices.distance(quad.bl.vertices), 40.0f, 1e-3f);
}

// Visits its children a second time before the render, as a scene drawn by a shadow pass and
// then by its forward pass is.
class ParticleTwiceVisited : public engine::Node {
 public:
  static ParticleTwiceVisited* create() {
    auto* node = new ParticleTwiceVisited();
    node->autorelease();
    return node;
  }
  void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, std::uint32_t flags) override {
    Node::visit(renderer, parentTransform, flags);
    Node::visit(renderer, parentTransform, flags);
  }
};

TEST_F(ParticleScriptSystem, ASystemVisitedTwiceBeforeOneRenderIsQueuedByBothVisits) {
  // 600 a second is 10 particles a frame, so there are quads to draw in each frame that is
  // checked.
  PUParticleSystem3D* system = PUParticleSystem3D::create(writeScript("emitter Point\n{\nemission_rate 600\n}"));
  ASSERT_NE(system, nullptr);
  ParticleTwiceVisited* twice = ParticleTwiceVisited::create();
  twice->addChild(system);
  scene_->addChild(twice);
  system->startParticleSystem();
  frames(3);
  // Two frames in a row are checked, so anything the system carries over from one frame's visits
  // to the next would show in the second.
  for (int frame = 0; frame < 2; ++frame) {
    renderer()->clearCommandLog();
    frames(1);
    const std::vector<const engine::RenderCommand*>& log = renderer()->getCommandLog();
    ASSERT_EQ(log.size(), 2u) << "frame " << frame;
    const auto* first = static_cast<const engine::QuadCommand*>(log[0]);
    const auto* second = static_cast<const engine::QuadCommand*>(log[1]);
    EXPECT_NE(first, second) << "a command of its own for each visit";
    // This compares addresses, not contents: both commands point at the same array. The counts
    // below show that the second visit did not append the quads again.
    EXPECT_EQ(first->getQuads(), second->getQuads()) << "the quads made once";
    EXPECT_EQ(first->getQuadCount(), system->getAliveParticleCount());
    EXPECT_EQ(second->getQuadCount(), system->getAliveParticleCount());
  }
}

TEST_F(ParticleScriptSystem, PauseHoldsTheParticlesAndResumeGoesOn) {
  PUParticleSystem3D* system = start(writeScript(R"(
    emitter Box
    {
      emission_rate 60
      time_to_live 1
      box_em_width 10
      box_em_height 10
      box_em_depth 10
    }
    affector Scale
    {
      xyz_scale 30
    }
  )"));
  // Half a second at 60 a second, within the life of 1 s, so particles have been born and none has
  // died yet.
  frames(30);
  std::size_t alive = system->getAliveParticleCount();
  system->pauseParticleSystem();
  // The pause lasts two seconds, twice a particle's life. If ages ran on the particles would be
  // gone, and if births ran on the count would change.
  frames(120);
  EXPECT_EQ(system->getAliveParticleCount(), alive);
  system->resumeParticleSystem();
  // Two seconds again outlast one life, so births and deaths balance and the count settles at 60 *
  // 1.
  frames(120);
  EXPECT_NEAR(static_cast<double>(system->getAliveParticleCount()), 60.0, 1.0) << "a second of life at 60 a second";
}

}  // namespace

// Kilnworks' choice of work from its options, recorded instead of run, its pace, and the
// processes' runner.
#include "Kilnworks/CacheProcess.h"
#include "Kilnworks/ContentProcess.h"
#include "Kilnworks/Kilnworks.h"
#include "Kilnworks/KilnworksOptions.h"
#include "bootstrap/CommandLineUtil.h"

#include "support/CaseNames.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kilnworks_run_test {

namespace {

// One command line and the exact, ordered list of processes it must lead to. An empty vecPlan
// means the runner must not be called at all.
struct PlanCase {
  const char* szName;
  const char* szCommandLine;
  std::vector<std::string> vecPlan; // "kind path argument"
};

// Joins the three fields with single spaces even when they are empty, so a process planned without
// path or argument ends in two spaces, as in "PrefabIconProcess  ".
std::string describe(const Kilnworks::PlannedProcess& planned) {
  return std::string(contentProcessName(planned.eKind)) + " " + planned.sPath + " " + planned.sArgument;
}

class KilnworksPlan : public testing::TestWithParam<PlanCase> {};

TEST_P(KilnworksPlan, RunsTheProcessesTheOptionsChooseInOrder) {
  cxxopts::Options options = kilnworks::makeOptions();
  // The program name is passed separately, so the tokens hold just the arguments. The lambda is
  // called on the spot to turn the case's text into them.
  const CommandLineUtil::ParseOutcome outcome = CommandLineUtil::tryParseArguments("Kilnworks", options, [] {
    std::vector<std::string> vecTokens;
    CommandLineUtil::splitCommandLine(GetParam().szCommandLine, vecTokens);
    return vecTokens;
  }());
  // Stops the test here on a parse error, because the result is dereferenced below.
  ASSERT_TRUE(outcome.result.has_value()) << outcome.sError;
  LogCapture log;
  Kilnworks application;
  std::vector<std::string> vecRan;
  // Must be set before run(), which hands each planned process to this callback. The reported
  // success with no failures lets a plan of several processes go on to its end.
  application.setRunner([&](const Kilnworks::PlannedProcess& planned) {
    vecRan.push_back(describe(planned));
    return ProcessRunResult{true, true, 0};
  });
  EXPECT_TRUE(application.run(*outcome.result));
  EXPECT_EQ(vecRan, GetParam().vecPlan);
}

// The order of options on the line does not matter: "--blueprint --prefab" still plans the prefab
// icons, and one kind of work wins over the others. With no option, three icon maps are planned,
// one for each data root. The quoted out\icons arrives as out/icons, and --cache ignores the -i
// folder, leaving its path empty.
INSTANTIATE_TEST_SUITE_P(
    Options, KilnworksPlan,
    testing::Values(PlanCase{"Nothing",
                             "",
                             {"ShapeIconProcess $GAME_DATA IconMap",
                              "ShapeIconProcess $CHALLENGE_DATA IconMapChallenge",
                              "ShapeIconProcess $SURVIVAL_DATA IconMapSurvival"}},
                    PlanCase{"CustomizationBeforePrefab",
                             "--prefab --customization -o \"out\\icons\"",
                             {"CustomizationIconProcess out/icons "}},
                    PlanCase{"CustomizationWithoutOutput", "--customization", {}},
                    PlanCase{"PrefabBeforeBlueprint", "--blueprint --prefab", {"PrefabIconProcess  "}},
                    PlanCase{"Harvestable", "--harvestable --voxelmesh", {"HarvestableIconProcess  "}},
                    PlanCase{"VoxelMesh", "--voxelmesh", {"VoxelMeshProcess  "}},
                    PlanCase{"CacheOfTheBuiltInData", "--cache -i somewhere", {"CacheProcess  "}},
                    PlanCase{"AtlasTakesPrecedenceAndRunsNoProcess", "--create-atlas --ugc x --prefab", {}}),
    NameField<&PlanCase::szName>());

TEST(KilnworksRun, MissingArgumentsAreNamedAndRefuseTheWork) {
  for (const char* szLine : {"--create-atlas", "--create-atlas -i in", "--customization"}) {
    cxxopts::Options options = kilnworks::makeOptions();
    std::vector<std::string> vecTokens;
    CommandLineUtil::splitCommandLine(szLine, vecTokens);
    const CommandLineUtil::ParseOutcome outcome =
        CommandLineUtil::tryParseArguments("Kilnworks", options, vecTokens);
    ASSERT_TRUE(outcome.result.has_value());
    // A new capture for each line keeps the message count below from including earlier rounds.
    LogCapture log;
    Kilnworks application;
    // Refused work still makes run() return true; the refusal shows in hasRefusedWork() alone.
    EXPECT_TRUE(application.run(*outcome.result));
    EXPECT_TRUE(application.hasRefusedWork()) << szLine;
    // The two counts are added because one message is expected per line, whichever argument it
    // names. "--create-atlas" alone lacks both input and output, yet must log one line in total.
    EXPECT_EQ(log.count("Missing --input folder argument") + log.count("Missing --output path argument"), 1u)
        << szLine;
  }
}

// A frame lasts 1/60 s, about 16.67 ms, and the sleep is what the elapsed seconds leave of it, cut
// down to whole milliseconds: 4 ms used leaves 12.67, so 12. A frame that took 20 ms is already
// late and gets 0, not a negative sleep.
TEST(KilnworksRun, FramesArePacedToSixtyASecond) {
  EXPECT_EQ(Kilnworks::paceSleepMilliseconds(0.020), 0);
  EXPECT_EQ(Kilnworks::paceSleepMilliseconds(0.004), 12);
  EXPECT_EQ(Kilnworks::paceSleepMilliseconds(0.0), 16);
}

// Stands in for a real process and logs its calls in order. The constructor's flag becomes the
// result of init().
class RecordingProcess : public IContentProcess {
public:
  explicit RecordingProcess(bool bStarts) : m_bStarts(bStarts) {}
  bool init(const std::string& sPath) override {
    m_vecCalls.push_back("init " + sPath);
    return m_bStarts;
  }
  void process(const std::string& sArgument) override {
    m_vecCalls.push_back("process " + sArgument);
    // Gives the runner one failure to report, so uFailures can be told apart from its zero
    // default.
    countFailure();
  }
  void finish() override { m_vecCalls.push_back("finish"); }
  std::vector<std::string> m_vecCalls;
  bool m_bStarts;
};

TEST(ContentProcessRunner, FinishesEvenWhenInitFailsAndCountsFailures) {
  RecordingProcess starts(true), refuses(false);
  const ProcessRunResult ran = runProcess(starts, "$GAME_DATA", "IconMap");
  const ProcessRunResult skipped = runProcess(refuses, "nowhere", "IconMap");
  EXPECT_EQ(starts.m_vecCalls, (std::vector<std::string>{"init $GAME_DATA", "process IconMap", "finish"}));
  // A failed init() skips process() but not finish(), so finish() has to cope with a process that
  // never started.
  EXPECT_EQ(refuses.m_vecCalls, (std::vector<std::string>{"init nowhere", "finish"}));
  EXPECT_TRUE(ran.bStarted);
  EXPECT_EQ(ran.uFailures, 1u);
  EXPECT_FALSE(skipped.bStarted);
}

struct CategoryCase {
  const char* szPath;
  std::vector<uint8_t> vecCategories;
};

class CacheCategories : public testing::TestWithParam<CategoryCase> {};

// The order matters as well as the content, and no category is repeated: an own category of 3
// gives 3, 4, 1, while an own category of 4 gives 4, 1 and one of 1 gives 1, 4.
TEST_P(CacheCategories, ARenderableIsLoadedForItsOwnCategoryThenForFourAndOne) {
  EXPECT_EQ(CacheProcess::categoriesForPath(GetParam().szPath), GetParam().vecCategories);
}

// The file name can outweigh the folder: preview.rend beside body.rend gets 3 instead of 1. A
// deeper folder can too, as slants under Objects gives 6 where Renderable gives 3.
INSTANTIATE_TEST_SUITE_P(Paths, CacheCategories,
                         testing::Values(CategoryCase{"$GAME_DATA/Effects/Renderables/spark.rend", {4, 1}},
                                         CategoryCase{"$GAME_DATA/Character/Char_Male/body.rend", {1, 4}},
                                         CategoryCase{"$GAME_DATA/Character/Char_Male/preview.rend",
                                                      {3, 4, 1}},
                                         CategoryCase{"$GAME_DATA/Objects/Renderable/part.rend", {3, 4, 1}},
                                         CategoryCase{"$GAME_DATA/Objects/slants/wedge.rend", {6, 4, 1}},
                                         CategoryCase{"$GAME_DATA/Terrain/Assets/rock.rend", {0, 4, 1}},
                                         CategoryCase{"$GAME_DATA/Projectiles/ball.rend", {4, 1}}),
                         namedBy([](const CategoryCase& c) { return c.szPath; }));

TEST(CacheClassification, RenderablesGroundMaterialSetsAndToolSetsAreGatheredOthersSkipped) {
  // Shared by all the calls below; classify() appends to it.
  CacheProcess::Collected collected;
  for (const char* szPath :
       {"$GAME_DATA/Objects/a.rend", "$GAME_DATA/Terrain/Materials/gnd_standard_materialset.json",
        "$GAME_DATA/Terrain/Materials/gnd_materialset_list.json", "$GAME_DATA/Textures/a.tga",
        "$GAME_DATA/Mesh/a.fbx", "$SURVIVAL_DATA/Tools/ToolSets/tools.json", "$GAME_DATA/Tools/tool.json"})
    CacheProcess::classify(szPath, collected);
  // Whole vectors are compared, so a path wrongly gathered fails the test too. The near misses are
  // gnd_materialset_list.json, which is a list and not a set, and tool.json, which lies outside
  // ToolSets.
  EXPECT_EQ(collected.vecRenderables, std::vector<std::string>{"$GAME_DATA/Objects/a.rend"});
  EXPECT_EQ(collected.vecGroundMaterialSets,
            std::vector<std::string>{"$GAME_DATA/Terrain/Materials/gnd_standard_materialset.json"});
  // Their tools' preview models are drawn as a character's parts are, wherever they lie.
  EXPECT_EQ(collected.vecToolSets, std::vector<std::string>{"$SURVIVAL_DATA/Tools/ToolSets/tools.json"});
}

} // namespace

} // namespace kilnworks_run_test

// A builder guide over a creation of one body: the guide compares the target blueprint with the
// creation as its export hook reports it, and shows the current stage's missing blocks apart from
// the later stages', the blocks in the way, and plays its effect where shapes were placed when a
// stage is finished.
#include "visualization/BlueprintVisualization.h"
#include "visualization/BlueprintVisualizationManager.h"
#include "visualization/CreationVisualization.h"
#include "visualization/GhostCollection.h"
#include "visualization/Visualization.h"

#include "body/RigidBody.h"
#include "core/ShapeGridData.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gui/GuiBase.h"
#include "gui/GuiInterface.h"
#include "network/NetObjManager.h"
#include "renderer/LineBatch.h"
#include "renderer/ShapeRendering.h"
#include "renderer/TransformManager.h"
#include "support/ShapeTestFixture.h"
#include "support/TestShapeRendering.h"

#include <glm/gtc/matrix_transform.hpp>
#include <json/reader.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace builder_guide_visualization_test {

namespace {

constexpr const char* kBlock = "b10cb10c-0000-4000-8000-000000000001";
constexpr const char* kOther = "b10cb10c-0000-4000-8000-000000000002";
// Two one-cell parts with controllers: a switch that drives a lamp.
constexpr const char* kSwitch = "5a17c400-0000-4000-8000-000000000003";
constexpr const char* kLamp = "1a3e1a3e-0000-4000-8000-000000000004";
// Stage colours: the first two of the guide palette.
constexpr const char* kStage0 = "EEEEEE";
constexpr const char* kStage1 = "F5F071";

std::string child(const char* szUuid, int iX, int iZ, int iLength, const char* szColor) {
  return std::string(R"({"shapeId": ")") + szUuid + R"(", "pos": {"x": )" + std::to_string(iX) +
         R"(, "y": 0, "z": )" + std::to_string(iZ) + R"(}, "bounds": {"x": )" + std::to_string(iLength) +
         R"(, "y": 1, "z": 1}, "xaxis": 1, "zaxis": 3, "color": ")" + szColor + R"("})";
}

Json::Value document(const std::vector<std::string>& vecChilds) {
  std::string s = R"({"bodies": [{"childs": [)";
  for (size_t i = 0; i < vecChilds.size(); ++i)
    s += (i ? ", " : "") + vecChilds[i];
  Json::Value value;
  Json::Reader().parse(s + "]}]}", value);
  return value;
}

// A pin as the guide configures it through its interface.
struct PinRecord : GuiBase {
  std::string sLayout;
  int32_t iWidth = 0, iHeight = 0;
  uint32_t uBody = ~0u;
  Vec3 point{0.0f}, offset{0.0f};
  float fDistance = 0.0f, fFade = 0.0f;
  bool bOpen = false;
  bool open() override { return bOpen = true; }
  bool close() override {
    bOpen = false;
    return true;
  }
  void setHostBody(uint32_t uId, const Vec3& at, const Vec3& up) override {
    uBody = uId;
    point = at;
    offset = up;
  }
  void setMaxRenderDistance(float f) override { fDistance = f; }
  void setFadeRange(float f) override { fFade = f; }
};

class BuilderGuideGhost : public ShapeTestFixture {
protected:
  void SetUp() override {
    ShapeTestFixture::SetUp();
    loadSet(std::string(R"({"blockList": [{"uuid": ")") + kBlock +
            R"(", "dif": "$GAME_DATA/b.tga"}, {"uuid": ")" + kOther + R"(", "dif": "$GAME_DATA/o.tga"}],
            "partList": [)" +
            partEntry(kSwitch) + ", " + partEntry(kLamp) + "]}");
    g_rigworkShapeManager = &manager();
    m_pCreations = std::make_unique<CreationManager>();
    auto pBody = std::make_shared<DynamicBody>(1u);
    pBody->setWorldId(1);
    NetObj::setSelf(pBody);
    m_pCreations->addBody(pBody, nullptr);
    m_pHost = std::make_shared<ChildShape>(5000, uuid(kBlock), Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                           Vec3i(1, 1, 1), 0xFFFFFFFFu);
    NetObj::setSelf(m_pHost);
    m_pCreations->addChildShape(m_pHost);
    m_pCreations->mergeIntoBody(m_pHost, pBody);
    BlueprintVisualizationHooks hooks;
    hooks.exportCreation = [this](const std::vector<std::shared_ptr<RigidBody>>& vecBodies,
                                  Json::Value& out) {
      m_uExportedBodies = vecBodies.size();
      out = m_built;
      return true;
    };
    hooks.playEffect = [this](const std::string& sName, uint16_t, const Vec3& position) {
      m_vecEffects.push_back({sName, position});
    };
    hooks.createPin = [this](const std::string& sLayout, int32_t iWidth, int32_t iHeight) {
      auto pPin = std::make_shared<PinRecord>();
      pPin->sLayout = sLayout;
      pPin->iWidth = iWidth;
      pPin->iHeight = iHeight;
      auto pInterface = std::make_shared<GuiInterface>(pPin, nullptr, true);
      m_vecPins.push_back(pInterface);
      return pInterface;
    };
    hooks.isHoldingGuideTool = [this]() { return m_bHoldingTool; };
    setBlueprintVisualizationHooks(hooks);
    // The tower: two blocks in the first stage, a two-cell block on top in the second.
    write("Data/tower.blueprint", document({child(kBlock, 0, 0, 1, kStage0), child(kBlock, 0, 1, 1, kStage0),
                                            child(kBlock, 0, 2, 2, kStage1)})
                                      .toStyledString());
  }
  void TearDown() override {
    setBlueprintVisualizationHooks({});
    m_pHost.reset();
    m_pCreations.reset();
    g_rigworkShapeManager = nullptr;
    ShapeTestFixture::TearDown();
  }

  static bool drawn(const GhostShapeSet& set, const Vec3i& cell) {
    return !set.vecBodies.empty() && set.vecBodies[0].pGrid && set.vecBodies[0].pGrid->getCell(cell) != 0;
  }

  NetObjManager m_netObjects;
  std::unique_ptr<CreationManager> m_pCreations;
  std::shared_ptr<ChildShape> m_pHost;
  Json::Value m_built;
  size_t m_uExportedBodies = 0;
  bool m_bHoldingTool = false;
  struct Played {
    std::string sName;
    Vec3 position;
  };
  std::vector<Played> m_vecEffects;
  // Every pin made, its interface's commands run by pins().
  std::vector<std::shared_ptr<GuiInterface>> m_vecPins;
  // The pins the guide still holds (the fixture's own reference aside), after their commands ran.
  std::vector<PinRecord*> heldPins() {
    std::vector<PinRecord*> vec;
    for (const auto& pPin : m_vecPins) {
      pPin->update();
      if (pPin.use_count() > 1) vec.push_back(static_cast<PinRecord*>(pPin->getWindow().get()));
    }
    return vec;
  }
};

TEST_F(BuilderGuideGhost, TheStageBeingBuiltIsDrawnApartFromLaterStagesAndFinishingItPlaysTheEffect) {
  BlueprintVisualization guide;
  guide.setWorldId(1);
  guide.createBuilderGuide(m_pHost, "$GAME_DATA/tower.blueprint", false, "Build");
  m_built = document({child(kBlock, 0, 0, 1, kStage0)});
  guide.updateBuilderGuide();
  EXPECT_EQ(m_uExportedBodies, 1u);
  EXPECT_EQ(guide.getMissingOfStage(), 1u);
  EXPECT_EQ(guide.getLastStage(), 0u);
  EXPECT_TRUE(drawn(guide.getCurrentSet(), Vec3i(0, 0, 1))) << "the stage's missing block";
  EXPECT_FALSE(drawn(guide.getCurrentSet(), Vec3i(0, 0, 0))) << "the built block is not drawn";
  EXPECT_TRUE(drawn(guide.getPendingSet(), Vec3i(1, 0, 2))) << "the later stage, plain";
  EXPECT_EQ(guide.getCurrentSet().uStyle, 11u);
  EXPECT_EQ(guide.getPendingSet().uStyle, 10u);
  EXPECT_TRUE(m_vecEffects.empty());

  // The second block finishes the stage: the effect plays at its centre, once.
  m_built = document({child(kBlock, 0, 0, 1, kStage0), child(kBlock, 0, 1, 1, kStage0)});
  guide.updateBuilderGuide();
  EXPECT_EQ(guide.getLastStage(), 1u);
  EXPECT_TRUE(drawn(guide.getCurrentSet(), Vec3i(1, 0, 2)));
  ASSERT_EQ(m_vecEffects.size(), 1u);
  EXPECT_EQ(m_vecEffects[0].sName, "Build");
  EXPECT_NEAR(m_vecEffects[0].position.z, 0.375f, 1e-5f);
  guide.updateBuilderGuide();
  EXPECT_EQ(m_vecEffects.size(), 1u) << "nothing new was placed";

  // A wrong block in one cell of the top block: only the free cell is drawn, the wrong one in red.
  m_built = document(
      {child(kBlock, 0, 0, 1, kStage0), child(kBlock, 0, 1, 1, kStage0), child(kOther, 1, 2, 1, kStage1)});
  guide.updateBuilderGuide();
  EXPECT_TRUE(drawn(guide.getCurrentSet(), Vec3i(0, 0, 2)));
  EXPECT_FALSE(drawn(guide.getCurrentSet(), Vec3i(1, 0, 2)));
  EXPECT_TRUE(drawn(guide.getObstructionSet(), Vec3i(1, 0, 2)));
  EXPECT_EQ(guide.getObstructionSet().uStyle, 12u);

  // Complete: nothing is drawn and the completion plays the effect of the last block.
  m_built = document(
      {child(kBlock, 0, 0, 1, kStage0), child(kBlock, 0, 1, 1, kStage0), child(kBlock, 0, 2, 2, kStage1)});
  guide.updateBuilderGuide();
  EXPECT_TRUE(guide.wasLastComplete());
  EXPECT_FALSE(drawn(guide.getCurrentSet(), Vec3i(0, 0, 2)));
  EXPECT_FALSE(drawn(guide.getPendingSet(), Vec3i(0, 0, 2)));
  EXPECT_EQ(m_vecEffects.size(), 2u);
}

TEST_F(BuilderGuideGhost, WithoutAnEffectNameOrAHostTheGuidePlaysNothingAndShowsNothing) {
  BlueprintVisualization guide;
  guide.setWorldId(1);
  guide.createBuilderGuide(m_pHost, "$GAME_DATA/tower.blueprint", false, "");
  m_built = document({child(kBlock, 0, 0, 1, kStage0)});
  guide.updateBuilderGuide();
  m_built = document({child(kBlock, 0, 0, 1, kStage0), child(kBlock, 0, 1, 1, kStage0)});
  guide.updateBuilderGuide();
  EXPECT_EQ(guide.getLastStage(), 1u);
  EXPECT_TRUE(m_vecEffects.empty());

  // A ghost of a loaded blueprint has no host: a guide update empties it.
  BlueprintVisualization ghost;
  ghost.loadFromJson(document({child(kBlock, 0, 0, 1, kStage0)}));
  ASSERT_TRUE(drawn(ghost.getPendingSet(), Vec3i(0, 0, 0)));
  ghost.updateBuilderGuide();
  EXPECT_TRUE(ghost.getPendingSet().vecBodies.empty());
  EXPECT_EQ(m_uExportedBodies, 1u) << "no export for a ghost without a host";
}

// The stage's missing blocks get a pin each: the part pin, hung on the creation's body a quarter
// metre over the block's middle, seen up to 10 metres and fading over the last 0.75, opened; a
// rebuild lets go of the old pins (closed) and makes those of the new state.
TEST_F(BuilderGuideGhost, EachMissingBlockOfTheStageGetsAnOpenPinOverItsMiddle) {
  BlueprintVisualization guide;
  guide.setWorldId(1);
  guide.createBuilderGuide(m_pHost, "$GAME_DATA/tower.blueprint", false, "");
  m_built = document({child(kBlock, 0, 0, 1, kStage0)});
  guide.updateBuilderGuide();
  std::vector<PinRecord*> vecPins = heldPins();
  ASSERT_EQ(vecPins.size(), 1u) << "one pin for the stage's one missing block, none for the later stage";
  const PinRecord& pin = *vecPins[0];
  EXPECT_EQ(pin.sLayout, "$GAME_DATA/Gui/Layouts/Quest/Quest_Partpin.layout");
  EXPECT_EQ(pin.iWidth, 50);
  EXPECT_EQ(pin.iHeight, 68);
  EXPECT_EQ(pin.uBody, uint32_t(m_pHost->getBody()->getBodyId()));
  EXPECT_NEAR(pin.point.x, 0.125f, 1e-6f);
  EXPECT_NEAR(pin.point.y, 0.125f, 1e-6f);
  EXPECT_NEAR(pin.point.z, 0.375f, 1e-6f);
  EXPECT_NEAR(pin.offset.z, 0.25f, 1e-6f);
  EXPECT_FLOAT_EQ(pin.fDistance, 10.0f);
  EXPECT_FLOAT_EQ(pin.fFade, 0.75f);
  EXPECT_TRUE(pin.bOpen);
  EXPECT_FALSE(guide.getToolPin().pInterface) << "nothing asks for the tool while blocks are missing";
  PinRecord* pOld = vecPins[0];

  // The stage built: its pin is let go of, closed; the next stage's two-cell block gets one pin in
  // its middle.
  m_built = document({child(kBlock, 0, 0, 1, kStage0), child(kBlock, 0, 1, 1, kStage0)});
  guide.updateBuilderGuide();
  vecPins = heldPins();
  EXPECT_FALSE(pOld->bOpen);
  ASSERT_EQ(vecPins.size(), 1u);
  EXPECT_NEAR(vecPins[0]->point.x, 0.25f, 1e-6f);
  EXPECT_NEAR(vecPins[0]->point.z, 0.625f, 1e-6f);
  EXPECT_TRUE(vecPins[0]->bOpen);

  // Complete: no pins.
  m_built = document(
      {child(kBlock, 0, 0, 1, kStage0), child(kBlock, 0, 1, 1, kStage0), child(kBlock, 0, 2, 2, kStage1)});
  guide.updateBuilderGuide();
  EXPECT_TRUE(heldPins().empty());
  EXPECT_TRUE(guide.getPins().empty());
}

TEST_F(BuilderGuideGhost, ItsPinsHideOverTheBodiesTheCreationGhostShowsAtTheirOwnTransforms) {
  TransformManager transforms;
  const uint32_t uHostBody = uint32_t(m_pHost->getBody()->getBodyId());
  const uint32_t uHostTransform = transforms.createTransform(uHostBody, TransformKind_Body, Mat4(1.0f));
  Visualization visualization;
  BlueprintVisualization guide;
  guide.setWorldId(1);
  guide.createBuilderGuide(m_pHost, "$GAME_DATA/tower.blueprint", false, "");
  m_built = document({child(kBlock, 0, 0, 1, kStage0)});
  guide.updateBuilderGuide();
  ASSERT_EQ(guide.getPins().size(), 1u);
  EXPECT_EQ(guide.getPins()[0].iTransformIndex, int32_t(uHostTransform)) << "the pin hangs on the host body";
  guide.frameUpdate(nullptr, nullptr);
  ASSERT_EQ(heldPins().size(), 1u);
  EXPECT_TRUE(heldPins()[0]->bOpen);

  // The creation ghost shows the host body at its own transform: the guide's pin over it closes.
  CreationVisualization& ghost = visualization.getCreationVisualization();
  ghost.setMode(CreationVisualization::kOwnTransforms);
  ghost.setBodies({{int32_t(uHostBody), 0, 0}}, 1);
  ghost.update(1, true);
  ASSERT_EQ(ghost.getOwnTransforms().count(uHostTransform), 1u);
  guide.frameUpdate(nullptr, nullptr);
  EXPECT_FALSE(heldPins()[0]->bOpen) << "hidden over the body the creation ghost shows";

  // Drawn at one transform slot for a creation being moved, the body is not at its own transform:
  // the pin shows again.
  ghost.setMode(CreationVisualization::kFreePlacement);
  ghost.update(1, true);
  EXPECT_TRUE(ghost.getOwnTransforms().empty());
  guide.frameUpdate(nullptr, nullptr);
  EXPECT_TRUE(heldPins()[0]->bOpen);
  guide.reset();
}

// A part child at a cell with a controller of the given id that drives the listed controllers.
std::string part(const char* szUuid, int iX, int iZ, int iController, const std::vector<int>& vecDrives) {
  std::string sDrives;
  for (size_t i = 0; i < vecDrives.size(); ++i)
    sDrives += (i ? ", " : "") + std::string(R"({"id": )") + std::to_string(vecDrives[i]) + "}";
  return std::string(R"({"shapeId": ")") + szUuid + R"(", "pos": {"x": )" + std::to_string(iX) +
         R"(, "y": 0, "z": )" + std::to_string(iZ) + R"(}, "xaxis": 1, "zaxis": 3, "color": ")" + kStage0 +
         R"(", "controller": {"id": )" + std::to_string(iController) + R"(, "controllers": [)" + sDrives +
         "]}}";
}

struct DrawnLine {
  Vec3 from, to;
  uint32_t uColor;
};
std::vector<DrawnLine> linesOf(const LineBatch& batch) {
  std::vector<DrawnLine> vec;
  for (const LineBatch::Line& line : batch.getLines())
    vec.push_back({Vec3(line.m_arrStart[0], line.m_arrStart[1], line.m_arrStart[2]),
                   Vec3(line.m_arrEnd[0], line.m_arrEnd[1], line.m_arrEnd[2]), line.m_uValue});
  return vec;
}

void expectNear(const Vec3& actual, const Vec3& expected, const char* szWhat) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << szWhat;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << szWhat;
  EXPECT_NEAR(actual.z, expected.z, 1e-5f) << szWhat;
}

// Every shape of the stage placed, the switch not yet wired to the lamp: the guide's next
// connection is one amber line from the switch's middle to the lamp's, drawn only while the guide
// tool is held, at the body's transform as it stands in each frame. A wire the wrong way round (the
// lamp driving the switch) is a red line of its own beside it. Over a body the creation ghost shows
// at its own transform neither line is drawn.
TEST_F(BuilderGuideGhost, ItsNextAndWrongConnectionsReachTheLineBatchesWhileTheGuideToolIsHeld) {
  write("Data/lamp.blueprint",
        document({child(kBlock, 0, 0, 1, kStage0), part(kSwitch, 0, 1, 11, {12}), part(kLamp, 1, 0, 12, {})})
            .toStyledString());
  TransformManager transforms;
  const uint32_t uHostBody = uint32_t(m_pHost->getBody()->getBodyId());
  const Mat4 at = glm::translate(Mat4(1.0f), Vec3(10.0f, 0.0f, 2.0f));
  const uint32_t uHostTransform = transforms.createTransform(uHostBody, TransformKind_Body, at);
  Visualization visualization;
  LineBatch arrows, errors;
  BlueprintVisualization guide;
  guide.setWorldId(1);
  guide.createBuilderGuide(m_pHost, "$GAME_DATA/lamp.blueprint", false, "");
  m_built =
      document({child(kBlock, 0, 0, 1, kStage0), part(kSwitch, 0, 1, 21, {}), part(kLamp, 1, 0, 22, {})});
  guide.updateBuilderGuide();
  EXPECT_EQ(guide.getMissingOfStage(), 0u) << "every shape of the stage stands";
  ASSERT_TRUE(guide.getToolPin().pInterface) << "the guide asks for its tool";

  // Not holding the tool: no lines.
  guide.frameUpdate(&arrows, &errors);
  EXPECT_EQ(arrows.getLineCount(), 0u);
  EXPECT_EQ(errors.getLineCount(), 0u);

  // Holding it: the one next connection, switch (cell 0 0 1) to lamp (cell 1 0 0), where the body is.
  m_bHoldingTool = true;
  guide.frameUpdate(&arrows, &errors);
  std::vector<DrawnLine> vecLines = linesOf(arrows);
  ASSERT_EQ(vecLines.size(), 1u);
  EXPECT_EQ(vecLines[0].uColor, 0xFFE18BFFu);
  expectNear(vecLines[0].from, Vec3(10.125f, 0.125f, 2.375f), "from the switch's middle");
  expectNear(vecLines[0].to, Vec3(10.375f, 0.125f, 2.125f), "to the lamp's middle");
  EXPECT_EQ(errors.getLineCount(), 0u);
  size_t uNumbered = 0;
  for (PinRecord* pPin : heldPins())
    uNumbered += pPin->sLayout == "$GAME_DATA/Gui/Layouts/Quest/Quest_Connectionorderpin.layout";
  EXPECT_EQ(uNumbered, 2u) << "the hint's pins 1 and 2";

  // The body moves: the next frame's line goes with it.
  arrows.clear();
  transforms.setTransform(uHostTransform, glm::translate(Mat4(1.0f), Vec3(-4.0f, 1.0f, 0.0f)));
  guide.frameUpdate(&arrows, &errors);
  vecLines = linesOf(arrows);
  ASSERT_EQ(vecLines.size(), 1u);
  expectNear(vecLines[0].from, Vec3(-3.875f, 1.125f, 0.375f), "the moved switch");

  // Wired the wrong way round: the red line runs from the lamp to the switch; the amber hint stays.
  m_built =
      document({child(kBlock, 0, 0, 1, kStage0), part(kSwitch, 0, 1, 21, {}), part(kLamp, 1, 0, 22, {21})});
  guide.updateBuilderGuide();
  arrows.clear();
  guide.frameUpdate(&arrows, &errors);
  EXPECT_EQ(arrows.getLineCount(), 1u);
  vecLines = linesOf(errors);
  ASSERT_EQ(vecLines.size(), 1u);
  EXPECT_EQ(vecLines[0].uColor, 0xFD3535FFu);
  expectNear(vecLines[0].from, Vec3(-3.625f, 1.125f, 0.125f), "from the lamp");
  expectNear(vecLines[0].to, Vec3(-3.875f, 1.125f, 0.375f), "to the switch");

  // The creation ghost shows the body at its own transform: nothing is drawn over it.
  CreationVisualization& ghost = visualization.getCreationVisualization();
  ghost.setMode(CreationVisualization::kOwnTransforms);
  ghost.setBodies({{int32_t(uHostBody), 0, 0}}, 1);
  ghost.update(1, true);
  arrows.clear();
  errors.clear();
  guide.frameUpdate(&arrows, &errors);
  EXPECT_EQ(arrows.getLineCount(), 0u);
  EXPECT_EQ(errors.getLineCount(), 0u);

  // Wired as the blueprint says: no lines, the guide is complete.
  ghost.setBodies({}, 2);
  ghost.update(1, true);
  m_built =
      document({child(kBlock, 0, 0, 1, kStage0), part(kSwitch, 0, 1, 21, {22}), part(kLamp, 1, 0, 22, {})});
  guide.updateBuilderGuide();
  arrows.clear();
  errors.clear();
  guide.frameUpdate(&arrows, &errors);
  EXPECT_EQ(arrows.getLineCount(), 0u);
  EXPECT_EQ(errors.getLineCount(), 0u);
  EXPECT_TRUE(guide.wasLastComplete());
  guide.reset();
}

// A lamp stands on the creation where the tower has nothing: it is drawn again in the red of the
// blocks in the way, on the body's own transform, and only it (not the body's block); once gone
// from the creation nothing is highlighted.
TEST_F(BuilderGuideGhost, AShapeThatDoesNotBelongIsDrawnAgainInRedOnItsBody) {
  TransformManager transforms;
  const uint32_t uHostBody = uint32_t(m_pHost->getBody()->getBodyId());
  const uint32_t uHostTransform = transforms.createTransform(uHostBody, TransformKind_Body, Mat4(1.0f));
  auto pLamp = std::make_shared<ChildShape>(5001, uuid(kLamp), Vec3i(1, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                            Vec3i(1, 1, 1), 0xFFFFFFFFu);
  NetObj::setSelf(pLamp);
  m_pCreations->addChildShape(pLamp);
  m_pCreations->mergeIntoBody(pLamp, m_pHost->getBody());
  pLamp->m_uRenderId = 77;
  // The test's parts have no meshes of their own: each is drawn as a small box.
  ASSERT_NE(g_rigworkShapeRendering, nullptr);
  ShapeRenderingSource source;
  source.fnLoadPartRenderable = [](const Uuid&, int32_t) { return TestShapeRendering::makeRenderable(); };
  g_rigworkShapeRendering->setSource(std::move(source));
  BlueprintVisualization guide;
  guide.setWorldId(1);
  guide.createBuilderGuide(m_pHost, "$GAME_DATA/tower.blueprint", false, "");
  m_built =
      document({child(kBlock, 0, 0, 1, kStage0), std::string(R"({"shapeId": ")") + kLamp +
                                                     R"(", "pos": {"x": 1, "y": 0, "z": 0}, "xaxis": 1, )"
                                                     R"("zaxis": 3, "color": "EEEEEE", "renderId": 77})"});
  guide.updateBuilderGuide();
  ASSERT_EQ(guide.getShapeHighlights().size(), 1u);
  EXPECT_EQ(guide.getHighlightCollection(), nullptr) << "drawn only once registered";
  guide.addToRenderGroup();
  GhostCollection* pHighlights = guide.getHighlightCollection();
  ASSERT_NE(pHighlights, nullptr);
  rend::DynamicShapeGroup& group = pHighlights->group();
  EXPECT_EQ(group.m_uPartCount, 1u) << "the lamp alone";
  ASSERT_EQ(group.m_mapShapeSlots.size(), 1u);
  EXPECT_EQ(group.getUuid(group.m_mapShapeSlots.begin()->first), uuid(kLamp));
  ASSERT_FALSE(group.m_bodies.m_vecTransformIndices.empty());
  EXPECT_EQ(group.m_bodies.m_vecTransformIndices[0], uHostTransform) << "where its body is drawn";
  EXPECT_EQ(pHighlights->getStyle(), 12u);
  EXPECT_TRUE(pHighlights->isDrawn());
  guide.setDrawn(false);
  EXPECT_FALSE(pHighlights->isDrawn()) << "not drawn while another world is shown";
  guide.setDrawn(true);

  // The lamp taken away: the rebuilt guide highlights nothing.
  guide.removeFromRenderGroup();
  EXPECT_EQ(guide.getHighlightCollection(), nullptr);
  m_built = document({child(kBlock, 0, 0, 1, kStage0)});
  guide.updateBuilderGuide();
  guide.addToRenderGroup();
  EXPECT_TRUE(guide.getShapeHighlights().empty());
  EXPECT_EQ(guide.getHighlightCollection(), nullptr);
  guide.reset();
}

} // namespace

} // namespace builder_guide_visualization_test

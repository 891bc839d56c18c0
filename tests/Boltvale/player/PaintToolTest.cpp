// The local player's paint tool: a press on a part paints it at once, a press on a block starts a box
// that the drag stretches (up to the reach) and the release paints; the secondary button erases
// (colour 0); both buttons at once cancel both; the box is clamped to the body's cells. Its tool
// events and the states both machines take on them, the colour picker's rules (the swatches, a
// pick, the fade), the boxes it shows and the paint effect record beside each paint.
#include "Boltvale/player/PaintTool.h"
#include "Boltvale/hud/PaintToolGui.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/player/MyPlayer.h"
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "core/MessageManager.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/EffectManager.h"
#include "effect/ParamValue.h"
#include "effect/ParticleSystemManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManager.h"
#include "network/NetObj.h"
#include "network/PaintEffectRecord.h"
#include "physics/PhysicsTypes.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"
#include "visualization/Visualization.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace paint_tool_test {

namespace {

TEST(PaintToolCells, TheHitCellAndFaceAxisFollowThePointAndNormal) {
  struct Case {
    Vec3 point, normal;
    Vec3i cell, axis;
  } const cases[] = {
      {{0.125f, 0.125f, 0.25f}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}},     // the top of cell 0
      {{0.125f, 0.125f, 0.0f}, {0, 0, -1}, {0, 0, 0}, {0, 0, -1}},    // its bottom
      {{0.5f, 0.3f, 0.1f}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}},          // the +x face of cell 1
      {{-0.25f, 0.1f, 0.1f}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}},     // the -x face of cell -1
      {{0.1f, 0.1f, 0.1f}, {0.6f, 0.6f, 0.2f}, {0, 0, 0}, {1, 0, 0}}, // equal: x first
      {{0.1f, 0.1f, 0.1f}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}},          // no normal: +x
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PaintTool::hitCell(c.point, c.normal), c.cell)
        << c.point.x << "," << c.point.y << "," << c.point.z;
    EXPECT_EQ(PaintTool::faceAxis(c.normal), c.axis);
  }
}

constexpr int32_t kMe = 3, kOther = 4;

// A paint tool whose tool events are kept until the test hands them back, as the host would.
class EchoedPaint : public PaintTool {
public:
  void sendEvent(const std::string& sName) const override { m_vecSent.push_back(sName); }
  std::vector<std::string> echo() {
    std::vector<std::string> vecSent;
    vecSent.swap(m_vecSent);
    for (const std::string& sName : vecSent)
      onAction(sName, true);
    return vecSent;
  }
  mutable std::vector<std::string> m_vecSent;
};

class PaintToolTest : public ::testing::Test {
protected:
  PaintToolTest() {
    ShapeDefinition& block = m_shapes.m_shapeMap[m_block];
    block.m_uuid = m_block;
    block.m_uFlags = ShapeFlag::Block | ShapeFlag::BoxCollision;
    ShapeDefinition& part = m_shapes.m_shapeMap[m_part];
    part.m_uuid = m_part;
    part.m_uFlags = ShapeFlag::BoxCollision;
    auto pBody = std::make_shared<StaticBody>(5);
    NetObj::setSelf(pBody);
    pBody->setWorldId(1);
    m_creations.addBody(pBody, nullptr);
    // A row of 40 blocks along x and a part at its end.
    for (const auto& [uId, uuid, x, size] :
         {std::tuple{11u, m_block, 0, 40}, std::tuple{12u, m_part, 40, 1}}) {
      auto pShape = std::make_shared<ChildShape>(uId, uuid, Vec3i(x, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                                 Vec3i(size, 1, 1), 0xFFFFFFFFu);
      NetObj::setSelf(pShape);
      m_creations.addChildShape(pShape);
      m_creations.mergeIntoBody(pShape, pBody);
    }
    pBody->recalculateLocalAabb();
    m_tool.setRequestQueues(&m_queues);
    m_tool.setColor(0xFF112233u);
  }

  // A hit from above on the top of cell x of the row (the shape at index uChild).
  RaycastResult topHit(int32_t x, uint32_t uChild) const {
    RaycastResult hit;
    hit.valid = 1;
    hit.type = PhysicsProxyType::Body;
    hit.objectId = 5;
    hit.childIndex = uChild;
    const btVector3 top(float(x) * 0.25f + 0.125f, 0.125f, 0.25f);
    hit.pointWorld = hit.pointLocal = top;
    hit.normalWorld = hit.normalLocal = btVector3(0, 0, 1);
    hit.originWorld = top + btVector3(0, 0, 2);
    hit.directionWorld = btVector3(0, 0, -5);
    return hit;
  }
  uint32_t childOf(uint32_t uShapeId) const {
    const auto& vec = m_creations.getBodyChildShapes(5);
    for (uint32_t i = 0; i < vec.size(); ++i)
      if (vec[i]->getId() == uShapeId) return i;
    return 0;
  }
  const std::deque<ShapeTargetRecord>& painted() {
    return m_queues.getQueued<ID_R_PAINT_SHAPE_CLIENT2SERVER>();
  }

  // Binds the tool to a paint tool of a player (the local one by default), with its colour data.
  std::shared_ptr<Tool> own(EchoedPaint& tool, int32_t iPlayer = kMe) {
    auto pTool = std::make_shared<Tool>(uint32_t(90 + iPlayer), UidPaintTool);
    {
      ScopedRole asHost(ScopedRole::Host, 1);
      pTool->setPlayerId(iPlayer);
    }
    pTool->setNetworkData(std::make_unique<PaintToolNetworkData>());
    tool.initialize(pTool);
    tool.activate();
    m_vecTools.push_back(pTool); // the implementation holds its tool weakly
    return pTool;
  }
  PaintToolNetworkData& dataOf(const std::shared_ptr<Tool>& pTool) {
    return *static_cast<PaintToolNetworkData*>(pTool->getNetworkData());
  }

  Uuid m_block = Uuid::fromString("00000000-0000-0000-0000-0000000000b1");
  Uuid m_part = Uuid::fromString("00000000-0000-0000-0000-0000000000c1");
  LogCapture m_log{LogCapture::Asserts::Apart};
  ShapeManager m_shapes;
  CreationManager m_creations;
  Client2ServerEvents m_queues;
  PlayerManager m_players;
  MyPlayer m_me{kMe};
  Visualization m_visualization;
  std::vector<std::shared_ptr<Tool>> m_vecTools;
  EchoedPaint m_tool;
};

TEST_F(PaintToolTest, APartIsPaintedAtThePress) {
  m_tool.step(0, 1, topHit(40, childOf(12)));
  ASSERT_EQ(painted().size(), 1u);
  EXPECT_EQ(painted()[0].uShapeId, 12u);
  EXPECT_EQ(painted()[0].uColor, 0xFF112233u);
  EXPECT_EQ(painted()[0].areaStart, Vec3i(0, 0, 0));
  // The secondary button erases it: colour 0.
  m_tool.step(1, 0, topHit(40, childOf(12)));
  ASSERT_EQ(painted().size(), 2u);
  EXPECT_EQ(painted()[1].uColor, 0u);
}

TEST_F(PaintToolTest, ABlockBoxIsDraggedAndPaintedAtTheReleaseWithinItsReach) {
  const uint32_t uRow = childOf(11);
  m_tool.step(0, 1, topHit(2, uRow));
  EXPECT_TRUE(painted().empty()) << "a block waits for the release";
  EXPECT_TRUE(m_tool.getPaintSelection().isActive());
  m_tool.step(0, 2, topHit(5, uRow));
  EXPECT_EQ(m_tool.getPaintSelection().endCell, Vec3i(5, 0, 0));
  m_tool.step(0, 3, topHit(5, uRow));
  ASSERT_EQ(painted().size(), 1u);
  EXPECT_EQ(painted()[0].uShapeId, 0u);
  EXPECT_EQ(painted()[0].areaStart, Vec3i(2, 0, 0));
  EXPECT_EQ(painted()[0].areaEnd, Vec3i(6, 1, 1));
  EXPECT_FALSE(m_tool.getPaintSelection().isActive());

  // Dragged 30 cells, the box stops 15 cells on (its exclusive end at 17); the builder reaches 63.
  for (const auto& [bBuilder, iEnd] : {std::pair{false, 17}, std::pair{true, 32}}) {
    m_tool.setBuilderCharacter(bBuilder);
    m_tool.step(0, 1, topHit(1, uRow));
    m_tool.step(0, 3, topHit(31, uRow));
    EXPECT_EQ(painted().back().areaEnd.x, iEnd) << bBuilder;
  }
  m_tool.setBuilderCharacter(true);
  m_tool.step(0, 1, topHit(0, uRow));
  m_tool.step(0, 3, topHit(39, uRow));
  EXPECT_EQ(painted().back().areaEnd.x, 40) << "the body's own cells bound the box";
}

TEST_F(PaintToolTest, BothButtonsCancelBothAndAnAimAwayEndsTheBox) {
  const uint32_t uRow = childOf(11);
  m_tool.step(0, 1, topHit(2, uRow));
  m_tool.step(1, 2, topHit(3, uRow));
  EXPECT_FALSE(m_tool.getPaintSelection().isActive());
  m_tool.step(0, 3, topHit(3, uRow));
  EXPECT_TRUE(painted().empty());
  // A ray that runs away from the face's plane gives up the box without a request.
  m_tool.step(0, 1, topHit(2, uRow));
  RaycastResult up = topHit(3, uRow);
  up.directionWorld = btVector3(0, 0, 5);
  m_tool.step(0, 3, up);
  EXPECT_TRUE(painted().empty());
  EXPECT_FALSE(m_tool.getPaintSelection().isActive());
  EXPECT_EQ(m_queues.getQueuedCount(), 0u);
}

// The states both machines take on each event, as the table gives them: the animation, what
// follows, looping, blend time; the first-person map also has the sprint states, and only the
// local tool builds it.
TEST_F(PaintToolTest, EquipBuildsTheStateTablesAndEveryEventPicksItsState) {
  own(m_tool);
  m_tool.onAction("equip", true);
  ASSERT_TRUE(m_tool.areFpAnimationsReady());
  struct Row {
    const char *szState, *szAnimation, *szNext;
    bool bLoops;
    float fBlend;
  } const rows[] = {
      {"equip", "painttool_pickup", "idle", false, 0.2f},
      {"idle", "painttool_idle", "", true, 0.2f},
      {"idle_select", "painttool_idle_select", "", true, 0.2f},
      {"paint", "painttool_paint", "idle", false, 0.2f},
      {"erase", "painttool_erase", "idle", false, 0.2f},
      {"reload", "painttool_reload", "idle", false, 0.2f},
      {"open", "painttool_colorpick_idle", "", true, 0.2f},
      {"pick", "painttool_colorpick", "idle", false, 0.0f},
      {"unequip", "painttool_putdown", "", false, 0.2f},
  };
  for (ToolAnimationMachine* pMachine : {&m_tool.getTpMachine(), &m_tool.getFpMachine()})
    for (const Row& row : rows) {
      const auto it = pMachine->m_mapStates.find(row.szState);
      ASSERT_NE(it, pMachine->m_mapStates.end()) << row.szState;
      EXPECT_EQ(it->second.sAnimation, row.szAnimation) << row.szState;
      EXPECT_EQ(it->second.sNext, row.szNext) << row.szState;
      // Unloaded takes do not loop by themselves: only the looping rows do.
      EXPECT_EQ(it->second.bLooping, row.bLoops) << row.szState;
      EXPECT_FLOAT_EQ(it->second.fBlendTime, row.fBlend) << row.szState;
    }
  EXPECT_EQ(m_tool.getTpMachine().m_mapStates.size(), 9u);
  const auto& fp = m_tool.getFpMachine().m_mapStates;
  EXPECT_EQ(fp.size(), 12u);
  EXPECT_EQ(fp.at("sprint_exit").sAnimation, "painttool_sprint_exit");
  EXPECT_FLOAT_EQ(fp.at("sprint_exit").fBlendTime, 0.2f);
  EXPECT_EQ(m_tool.getTpMachine().m_arrMovement[0], "painttool_idle");
  EXPECT_EQ(m_tool.getTpMachine().m_arrMovement[13], "painttool_crouch_bwd");

  // Each event picks its state in both machines; an event of no state changes nothing.
  for (const char* szEvent : {"paint", "open", "pick", "reload"}) {
    m_tool.onAction(szEvent, true);
    EXPECT_EQ(m_tool.getTpMachine().m_sCurrent, szEvent);
    EXPECT_EQ(m_tool.getFpMachine().m_sCurrent, szEvent);
  }
  m_tool.onAction("no_such_state", true);
  EXPECT_EQ(m_tool.getFpMachine().m_sCurrent, "reload");

  // Another player's tool plays in third person only.
  EchoedPaint other;
  own(other, kOther);
  other.onAction("equip", true);
  EXPECT_FALSE(other.areFpAnimationsReady());
  EXPECT_TRUE(other.getFpMachine().m_mapStates.empty());
  EXPECT_EQ(other.getTpMachine().m_sCurrent, "equip");
}

// The events the buttons send: a paint, the start of a box, and "idle" once a box ends unpainted.
TEST_F(PaintToolTest, TheButtonsSendTheirToolEvents) {
  own(m_tool);
  m_tool.onAction("equip", true);
  const uint32_t uRow = childOf(11);
  m_tool.step(0, 1, topHit(40, childOf(12)));
  EXPECT_EQ(m_tool.echo(), std::vector<std::string>{"paint"});
  m_tool.step(0, 1, topHit(2, uRow));
  EXPECT_EQ(m_tool.echo(), std::vector<std::string>{"idle_select"});
  EXPECT_EQ(m_tool.getFpMachine().m_sCurrent, "idle_select");
  // Let go far away from the face's plane: no paint, and the hands go back to idle.
  RaycastResult up = topHit(3, uRow);
  up.directionWorld = btVector3(0, 0, 5);
  m_tool.step(0, 3, up);
  EXPECT_EQ(m_tool.echo(), std::vector<std::string>{"idle"});
  // A box released over the blocks paints: one "paint".
  m_tool.step(0, 1, topHit(2, uRow));
  m_tool.echo();
  m_tool.step(0, 3, topHit(4, uRow));
  EXPECT_EQ(m_tool.echo(), std::vector<std::string>{"paint"});
  // The erase box starts without an event and ends with "erase".
  m_tool.step(1, 0, topHit(2, uRow));
  EXPECT_TRUE(m_tool.echo().empty());
  m_tool.step(3, 0, topHit(2, uRow));
  EXPECT_EQ(m_tool.echo(), std::vector<std::string>{"erase"});
  EXPECT_EQ(painted().back().uColor, 0u);
}

// The picker's swatches carry the palette and mark the tool's colour; a pick of another colour
// writes the tool's data for the host and starts the fade; a pick of the same colour writes
// nothing; an index outside the palette is no pick.
TEST_F(PaintToolTest, APickWritesTheColourForTheHostAndFadesTheModel) {
  const std::shared_ptr<Tool> pTool = own(m_tool);
  PaintToolNetworkData& data = dataOf(pTool);
  EXPECT_EQ(m_tool.getColor(), 0xFFEEEEEEu) << "a new tool starts with the first swatch";
  EXPECT_EQ(PaintTool::kPalette[1], 0xFF71F0F5u);
  EXPECT_EQ(PaintTool::kPalette[39], 0xFF002847u);
  for (int32_t i = 0; i < 40; ++i) {
    const Json::Value item = m_tool.colorItem(i);
    EXPECT_EQ(item["color"].asUInt(), PaintTool::kPalette[size_t(i)]) << i;
    EXPECT_EQ(item["selected"].asBool(), i == 0) << i;
  }
  struct Pick {
    int32_t iIndex;
    uint32_t uColor;
    bool bWritten;
  } const picks[] = {
      {18, 0xFF2525D0u, true},  // another colour
      {18, 0xFF2525D0u, false}, // the same again
      {40, 0xFF2525D0u, false}, // past the palette
      {-1, 0xFF2525D0u, false}, {0, 0xFFEEEEEEu, true},
  };
  for (const Pick& pick : picks) {
    data.setDirty(false);
    m_tool.tick(1.0f); // any fade before is over
    m_tool.onColorPicked(pick.iIndex);
    EXPECT_EQ(data.getColor(), pick.uColor) << pick.iIndex;
    EXPECT_EQ(m_tool.getColor(), pick.uColor) << pick.iIndex;
    EXPECT_EQ(data.isDirty(), pick.bWritten) << pick.iIndex;
    EXPECT_EQ(m_tool.getFadeTime() == 0.0f, pick.bWritten) << pick.iIndex;
  }
  EXPECT_TRUE(m_tool.colorItem(0)["selected"].asBool());
  EXPECT_FALSE(m_tool.colorItem(18)["selected"].asBool());
}

// The picker stays in the GUI manager's list after its tool goes: its swatch and close callbacks
// reach the tool through its id, so a pick reaches a live tool and does nothing once the tool, or
// its implementation, is gone.
TEST_F(PaintToolTest, ThePickersCallbacksFindTheToolByIdAndDoNothingOnceItIsGone) {
  ToolManager tools;
  auto pPaint = std::make_shared<EchoedPaint>();
  const std::shared_ptr<Tool> pTool = own(*pPaint);
  pTool->setToolImplementation(pPaint);
  ASSERT_TRUE(tools.addTool(pTool));
  const int32_t iId = int32_t(pTool->getId());
  ASSERT_EQ(PaintTool::findByToolId(iId), pPaint);
  PaintTool::onColorPicked(iId, 18);
  EXPECT_EQ(pPaint->getColor(), PaintTool::kPalette[18]);
  PaintTool::onColorPicked(iId + 1, 0);
  EXPECT_EQ(pPaint->getColor(), PaintTool::kPalette[18]) << "another tool's pick changes nothing here";

  const std::weak_ptr<EchoedPaint> wpPaint = pPaint;
  pTool->setToolImplementation(nullptr);
  pPaint.reset();
  ASSERT_TRUE(wpPaint.expired()) << "the tool's implementation is freed";
  EXPECT_EQ(PaintTool::findByToolId(iId), nullptr);
  PaintTool::onColorPicked(iId, 3);
  PaintTool::onColorPickerClosed(iId);
  EXPECT_EQ(dataOf(pTool).getColor(), PaintTool::kPalette[18]) << "nothing reached the tool's data";
}

// The model keeps the old colour for 0.3 s, is halfway at 0.525 s and shows the new one from
// 0.75 s; a colour that arrives from the host fades the same way.
TEST_F(PaintToolTest, TheDisplayColourFadesFromTheOldColourToTheNew) {
  const std::shared_ptr<Tool> pTool = own(m_tool);
  m_tool.setColor(0xFF000000u); // black
  // While that is not yet sent, an older colour from the host does not undo it.
  BitStream stale;
  stale.Write<uint32_t>(0xFFEEEEEEu);
  dataOf(pTool).read(stale);
  EXPECT_EQ(m_tool.getColor(), 0xFF000000u);
  dataOf(pTool).setDirty(false); // sent
  // The host's word: pure red.
  BitStream stream;
  stream.Write<uint32_t>(0xFF0000FFu);
  dataOf(pTool).read(stream);
  EXPECT_EQ(m_tool.getColor(), 0xFF0000FFu);
  struct Step {
    float fAt;
    float fRed;
  } const steps[] = {{0.0f, 0.0f}, {0.3f, 0.0f}, {0.525f, 0.5f}, {0.75f, 1.0f}, {2.0f, 1.0f}};
  float fNow = 0.0f;
  for (const Step& step : steps) {
    m_tool.tick(step.fAt - fNow);
    fNow = step.fAt;
    const Vec4 colour = m_tool.getDisplayColor();
    EXPECT_NEAR(colour.x, step.fRed, 1e-4f) << step.fAt;
    EXPECT_NEAR(colour.y, 0.0f, 1e-6f) << step.fAt;
    EXPECT_NEAR(colour.w, 1.0f, 1e-6f) << step.fAt;
  }
  // The same colour again starts no fade.
  BitStream again;
  again.Write<uint32_t>(0xFF0000FFu);
  dataOf(pTool).read(again);
  EXPECT_GT(m_tool.getFadeTime(), 1.0f);
}

// The boxes the local tool shows while a box is dragged: the paint box over its cells (size and
// centre in the world), the erase box for the secondary button, none on a body that forbids paint.
TEST_F(PaintToolTest, ADraggedBoxIsShownOverItsCells) {
  own(m_tool);
  const uint32_t uRow = childOf(11);
  // The body stands two metres up: the boxes follow it.
  btTransform raised = btTransform::getIdentity();
  raised.setOrigin(btVector3(0, 0, 2));
  RaycastResult hit = topHit(2, uRow);
  hit.originWorld += btVector3(0, 0, 2);
  m_tool.setSelectionBodyMatrix(raised);
  m_tool.step(0, 1, hit);
  RaycastResult end = topHit(5, uRow);
  end.originWorld += btVector3(0, 0, 2);
  m_tool.step(0, 2, end);
  m_tool.tick(0.0f);
  const Visualization::ToolBoxState& box = m_visualization.getToolBox(Visualization::PaintBox);
  EXPECT_TRUE(box.bShown);
  EXPECT_EQ(box.size, Vec3i(4, 1, 1));
  EXPECT_NEAR(box.position.x, 0.25f * 4.0f, 1e-5f); // cells 2 to 5: their middle at cell 4
  EXPECT_NEAR(box.position.y, 0.125f, 1e-5f);
  EXPECT_NEAR(box.position.z, 2.125f, 1e-5f);
  EXPECT_FALSE(m_visualization.getToolBox(Visualization::DeniedPaintBox).bShown);
  EXPECT_FALSE(m_visualization.getToolBox(Visualization::EraseBox).bShown);
  // Released, the box goes.
  m_tool.step(0, 3, end);
  m_tool.tick(0.0f);
  EXPECT_FALSE(m_visualization.getToolBox(Visualization::PaintBox).bShown);
  // The erase button's box.
  m_tool.step(1, 0, hit);
  m_tool.tick(0.0f);
  EXPECT_TRUE(m_visualization.getToolBox(Visualization::EraseBox).bShown);
  EXPECT_EQ(m_visualization.getToolBox(Visualization::EraseBox).size, Vec3i(1, 1, 1));
  m_tool.step(0, 0, hit);
  m_tool.tick(0.0f);
  EXPECT_FALSE(m_visualization.getToolBox(Visualization::EraseBox).bShown);
  // A hovered block shows its cell once render has the body's matrix.
  m_tool.step(0, 0, hit);
  m_tool.render();
  m_tool.tick(0.0f);
  EXPECT_TRUE(m_visualization.getToolBox(Visualization::HoverBox).bShown);
  EXPECT_EQ(m_visualization.getToolBox(Visualization::HoverBox).size, Vec3i(1, 1, 1));
  // Put away, nothing is shown or kept.
  m_tool.deactivate();
  m_tool.render();
  EXPECT_FALSE(m_tool.getPaintSelection().isActive());
}

// The paint effect record: body, the box's low and high cells (each vector z, y, x, every value
// most significant byte first) and the colour, 256 bits; and the puffs along each axis of a box.
TEST_F(PaintToolTest, ThePaintEffectRecordAndItsPuffs) {
  BitStream stream;
  PaintTool::writePaintEffect(stream, 0x01020304, Vec3i(5, 6, 7), Vec3i(8, 9, 10), 0xAABBCCDDu);
  ASSERT_EQ(stream.GetNumberOfBitsUsed(), 256u);
  const uint8_t* p = stream.GetData();
  const std::vector<uint8_t> bytes(p, p + 32);
  const std::vector<uint8_t> expected = {1, 2, 3, 4,  0, 0, 0, 7, 0, 0, 0, 6, 0,    0,    0,    5,
                                         0, 0, 0, 10, 0, 0, 0, 9, 0, 0, 0, 8, 0xAA, 0xBB, 0xCC, 0xDD};
  EXPECT_EQ(bytes, expected);

  struct Puffs {
    int32_t iCells, iPuffs;
  } const puffs[] = {{1, 2}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {16, 9}};
  for (const Puffs& c : puffs)
    EXPECT_EQ(PaintTool::puffsAlong(c.iCells), c.iPuffs) << c.iCells;
}

// A released box sends its paint effect beside the request, with the box the request carries.
TEST_F(PaintToolTest, EachPaintSendsItsEffectForEveryMachine) {
  MessageManager messages;
  std::vector<std::tuple<int32_t, Vec3i, Vec3i, uint32_t>> vecEffects;
  messages.registerReceiver(MessageManager::Paint, [&](BitStream& payload) {
    int32_t iBody = 0;
    Vec3i low, high;
    uint32_t uColor = 0;
    ASSERT_TRUE(payload.Read(iBody) && payload.Read(low) && payload.Read(high) && payload.Read(uColor));
    vecEffects.emplace_back(iBody, low, high, uColor);
  });
  const uint32_t uRow = childOf(11);
  m_tool.step(0, 1, topHit(38, uRow));
  m_tool.step(0, 3, topHit(45, uRow));
  m_tool.step(0, 1, topHit(40, childOf(12)));
  m_tool.step(1, 0, topHit(40, childOf(12)));
  // The records go with the next client flush into this machine's own stream.
  RecordingSend send;
  messages.setServerUser(1);
  messages.writeClientMessages(send);
  EXPECT_EQ(send.ids(), std::vector<uint8_t>{MessageManager::kRelayClientToServerId});
  messages.dispatch(messages.getLocalStream());
  ASSERT_EQ(vecEffects.size(), 3u);
  EXPECT_EQ(vecEffects[0], std::make_tuple(5, Vec3i(38, 0, 0), Vec3i(41, 1, 1), 0xFF112233u))
      << "the box is cut to the body's cells";
  EXPECT_EQ(vecEffects[1], std::make_tuple(5, Vec3i(40, 0, 0), Vec3i(41, 1, 1), 0xFF112233u));
  EXPECT_EQ(std::get<3>(vecEffects[2]), 0u);
}

// Where a paint effect record arrives: the puffs of smoke over the box in the body's frame (at least
// two per axis, about the paint's colour), none for an erase, nothing for a body this machine does
// not know or does not show.
TEST_F(PaintToolTest, APaintEffectPuffsSmokeOverTheBoxInItsColour) {
  ParticleSystemManager particles;
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  auto pBody = std::make_shared<StaticBody>(6);
  NetObj::setSelf(pBody);
  pBody->setWorldId(1);
  const btTransform frame(btQuaternion::getIdentity(), btVector3(10, 0, 0));
  m_creations.addBody(pBody, std::make_shared<BodyPhysicsProxy>(uint16_t(1), 6, &box, 0.0f, frame, 0u));
  m_visualization.setWorld(1);
  const auto play = [](int32_t iBody, const Vec3i& low, const Vec3i& high, uint32_t uColor) {
    BitStream stream;
    PaintTool::writePaintEffect(stream, iBody, low, high, uColor);
    PaintTool::onPaintEffect(stream);
  };
  play(6, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0xFF0000FFu);
  std::vector<QueuedParticleSystem> vecPuffs = particles.getQueuedSystems();
  ASSERT_EQ(vecPuffs.size(), 8u) << "two puffs per axis of a single cell";
  for (const QueuedParticleSystem& puff : vecPuffs) {
    EXPECT_EQ(puff.sName, "paint_smoke");
    EXPECT_EQ(puff.uWorldId, 1u);
    // Within the cell (a quarter unit from the body's origin) and the puff's spread of 0.125.
    EXPECT_LT(glm::distance(puff.position, Vec3(10.125f, 0.125f, 0.125f)), 0.125f * 0.75f + 0.125f + 1e-4f);
    const Vec4 colour = GetRgbaParameter(puff.parameters, nameHash("Color"), Vec4(-1.0f), 0);
    EXPECT_GE(colour.x, 0.975f);
    EXPECT_LE(colour.y, 0.05f + 1e-6f);
    EXPECT_NEAR(colour.w, 1.0f, 1e-6f);
  }
  struct Case {
    const char* szWhat;
    int32_t iBody;
    Vec3i low, high;
    uint32_t uColor;
    size_t uPuffs;
  } const cases[] = {
      {"5 x 1 x 6 cells: 3 x 2 x 4 puffs", 6, {0, 0, 0}, {5, 1, 6}, 0xFF00FF00u, 24},
      {"an erase plays no smoke", 6, {0, 0, 0}, {1, 1, 1}, 0u, 0},
      {"a body this machine does not know", 99, {0, 0, 0}, {1, 1, 1}, 0xFF00FF00u, 0},
      {"the builder's longest box: 33 x 2 x 2 puffs", 6, {-32, 0, 0}, {32, 1, 1}, 0xFF00FF00u, 132},
      {"a box longer than any dragged", 6, {0, 0, 0}, {65, 1, 1}, 0xFF00FF00u, 0},
      {"a box across the integers", 6, {INT32_MIN, 0, 0}, {INT32_MAX, 1, 1}, 0xFF00FF00u, 0},
      {"corners past any body's cells", 6, {1 << 24, 0, 0}, {(1 << 24) + 1, 1, 1}, 0xFF00FF00u, 0},
      {"a huge box on every axis",
       6,
       {-(1 << 29), -(1 << 29), -(1 << 29)},
       {1 << 29, 1 << 29, 1 << 29},
       0xFF00FF00u,
       0},
  };
  for (const Case& c : cases) {
    play(c.iBody, c.low, c.high, c.uColor);
    EXPECT_EQ(particles.getQueuedSystems().size() - vecPuffs.size(), c.uPuffs) << c.szWhat;
    vecPuffs = particles.getQueuedSystems();
  }
  m_visualization.setWorld(2);
  play(6, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0xFF00FF00u);
  EXPECT_EQ(particles.getQueuedSystems().size(), vecPuffs.size()) << "a body of a world not shown";
}

// The host passes a client's paint effect record on only when it is one whole record of a bounded
// box, and a machine's own record of a part larger than any box is sent bounded about its centre.
TEST_F(PaintToolTest, TheHostPassesOnlyBoundedPaintEffectsAndASenderBoundsItsOwn) {
  MessageManager messages;
  PaintTool::registerPaintEffect(messages);
  const auto record = [](BitStream& target, const Vec3i& low, const Vec3i& high, uint32_t uExtraBits) {
    BitStream payload;
    PaintTool::writePaintEffect(payload, 6, low, high, 0xFF00FF00u);
    for (uint32_t u = 0; u < uExtraBits; ++u)
      payload.Write<uint8_t>(0);
    target.Write<uint8_t>(MessageManager::Paint);
    target.Write<uint32_t>(payload.GetNumberOfBitsUsed());
    target.WriteBitsFrom(payload, payload.GetNumberOfBitsUsed());
  };
  struct Case {
    const char* szWhat;
    Vec3i low, high;
    uint32_t uExtra;
    bool bPassed;
  } const cases[] = {
      {"a dragged box", {0, 0, 0}, {16, 16, 16}, 0, true},
      {"the builder's longest box", {0, 0, 0}, {64, 64, 64}, 0, true},
      {"a box longer than any", {0, 0, 0}, {65, 1, 1}, 0, false},
      {"a box across the integers",
       {INT32_MIN, INT32_MIN, INT32_MIN},
       {INT32_MAX, INT32_MAX, INT32_MAX},
       0,
       false},
      {"a record with more than a record", {0, 0, 0}, {1, 1, 1}, 4, false},
  };
  for (const Case& c : cases) {
    BitStream sent, passed;
    record(sent, c.low, c.high, c.uExtra);
    EXPECT_EQ(MessageManager::filterClientRecords(sent, passed, 0x101), c.bPassed) << c.szWhat;
    EXPECT_EQ(passed.GetNumberOfBitsUsed() > 0, c.bPassed) << c.szWhat;
  }

  std::vector<std::pair<Vec3i, Vec3i>> vecBoxes;
  messages.registerReceiver(MessageManager::Paint, [&](BitStream& payload) {
    EXPECT_TRUE(PaintTool::isEffectRecordBounded(payload));
    payload.SetReadOffset(32);
    Vec3i low, high;
    ASSERT_TRUE(payload.Read(low) && payload.Read(high));
    vecBoxes.emplace_back(low, high);
  });
  PaintTool::sendPaintEffect(6, Vec3i(0, 0, 10), Vec3i(200, 1, -100), 0xFF00FF00u);
  RecordingSend send;
  messages.setServerUser(1);
  messages.writeClientMessages(send);
  messages.dispatch(messages.getLocalStream());
  ASSERT_EQ(vecBoxes.size(), 1u);
  EXPECT_EQ(vecBoxes[0], std::make_pair(Vec3i(68, 0, -13), Vec3i(132, 1, -77)));
}

// The host passes on a sender's paint effects within its budget (a burst, then a few a second), each
// sender on its own, and drops the rest of a flood with one line naming the sender.
TEST_F(PaintToolTest, TheHostPassesASendersPaintEffectsWithinItsBudget) {
  MessageManager messages;
  double fNow = 0.0;
  PaintEffectRecord::registerSenderCheck(messages, [&fNow] { return fNow; });
  const auto flood = [](uint32_t uRecords) {
    BitStream sent;
    for (uint32_t u = 0; u < uRecords; ++u) {
      BitStream payload;
      PaintTool::writePaintEffect(payload, 6, Vec3i(0, 0, 0), Vec3i(64, 64, 64), 0xFF00FF00u);
      sent.Write<uint8_t>(MessageManager::Paint);
      sent.Write<uint32_t>(payload.GetNumberOfBitsUsed());
      sent.WriteBitsFrom(payload, payload.GetNumberOfBitsUsed());
    }
    return sent;
  };
  constexpr uint32_t kBurst = uint32_t(PaintEffectRecord::kBudgetBurst);
  constexpr uint32_t kPerSecond = uint32_t(PaintEffectRecord::kBudgetPerSecond);
  struct Case {
    const char* szWhat;
    uint64_t uSender;
    double fAt;
    uint32_t uSent, uPassed;
    size_t uFloodLines; // the sender's flood lines so far
  } const cases[] = {
      {"a flood in one message: its burst passes", 0x101, 0.0, 14000, kBurst, 1},
      {"more of the same flood: nothing, and no second line", 0x101, 0.0, 50, 0, 1},
      {"another sender has a budget of its own", 0x202, 0.0, 30, kBurst, 1},
      {"a second later: a second's worth", 0x101, 1.0, 50, kPerSecond, 1},
      {"a sender that paused: its whole burst again", 0x101, 60.0, kBurst, kBurst, 1},
      {"and a new flood is a new line", 0x101, 60.0, 10, 0, 2},
  };
  for (const Case& c : cases) {
    fNow = c.fAt;
    BitStream sent = flood(c.uSent), passed;
    MessageManager::filterClientRecords(sent, passed, c.uSender);
    EXPECT_EQ(passed.GetNumberOfBitsUsed(), c.uPassed * (8 + 32 + PaintEffectRecord::kBits)) << c.szWhat;
    EXPECT_EQ(m_log.errorOrWarningCount("Client " + std::to_string(c.uSender) +
                                        " sent paint effects past its budget"),
              c.uFloodLines)
        << c.szWhat;
  }
}

// Each machine queues at most a frame's cap of particle systems, however many boxes it is asked to
// smoke: the rest is dropped, logged once when the frame takes its queue.
TEST_F(PaintToolTest, AFramesQueuedParticleSystemsAreCapped) {
  ParticleSystemManager particles;
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  auto pBody = std::make_shared<StaticBody>(6);
  NetObj::setSelf(pBody);
  pBody->setWorldId(1);
  m_creations.addBody(
      pBody, std::make_shared<BodyPhysicsProxy>(uint16_t(1), 6, &box, 0.0f, btTransform::getIdentity(), 0u));
  m_visualization.setWorld(1);
  const auto playLargestBox = [] {
    BitStream stream;
    PaintTool::writePaintEffect(stream, 6, Vec3i(0, 0, 0), Vec3i(64, 64, 64), 0xFF00FF00u);
    PaintTool::onPaintEffect(stream);
  };
  constexpr size_t kCap = ParticleSystemManager::kMaxQueuedPerFrame;
  ASSERT_GT(PaintEffectRecord::puffCount(Vec3i(0, 0, 0), Vec3i(64, 64, 64)), int64_t(kCap))
      << "one box asks past the cap";
  for (int i = 0; i < 3; ++i)
    playLargestBox();
  EXPECT_EQ(particles.getQueuedSystems().size(), kCap);
  EXPECT_FALSE(particles.queueParticleSystem("paint_smoke", 1, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), {}));
  EXPECT_EQ(m_log.errorOrWarningCount("particle systems past the frame's"), 0u)
      << "logged when the frame takes them";
  particles.takeQueue();
  EXPECT_EQ(m_log.errorOrWarningCount("particle systems past the frame's"), 1u);
  EXPECT_TRUE(particles.getQueuedSystems().empty());
  playLargestBox();
  EXPECT_EQ(particles.getQueuedSystems().size(), kCap) << "the next frame queues again";
  particles.takeQueue();
  particles.takeQueue();
  EXPECT_EQ(m_log.errorOrWarningCount("particle systems past the frame's"), 2u)
      << "one line a frame that dropped";
}

// A character of a paintable kind is painted at the press (request 38) with its kind's paint
// effect for every machine; a kind that is not paintable is left alone; the erase effect that no
// effect set defines is logged and not played.
TEST_F(PaintToolTest, ACharacterIsPaintedWithItsKindsEffect) {
  CharacterManager characters;
  EffectManager effects; // made before the messages: the test reads the effect records itself
  MessageManager messages;
  effects.addDefinition("paint_effect_test", 4);
  const Uuid kPaintable = Uuid::fromString("00000000-0000-0000-0000-0000000000d1");
  const Uuid kPlain = Uuid::fromString("00000000-0000-0000-0000-0000000000d2");
  CharacterDefinition paintable;
  paintable.uuid = kPaintable;
  paintable.bPaintEnable = true;
  paintable.uPaintEffect = hashEffectName("paint_effect_test");
  characters.addCharacterDefinition(paintable);
  CharacterDefinition plain;
  plain.uuid = kPlain;
  characters.addCharacterDefinition(plain);
  for (const auto& [iId, type] : {std::pair{21, kPaintable}, std::pair{22, kPlain}}) {
    auto pCharacter = std::make_shared<Character>(iId);
    pCharacter->m_uidCharacterType = type;
    pCharacter->m_uWorldId = 1;
    characters.addCharacter(pCharacter);
  }
  std::vector<uint64_t> vecPlayed;
  messages.registerReceiver(MessageManager::Effect, [&](BitStream& payload) {
    uint64_t uHash = 0;
    ASSERT_TRUE(payload.Read(uHash));
    vecPlayed.push_back(uHash);
  });
  const auto aimAt = [](int32_t iId) {
    RaycastResult hit;
    hit.valid = 1;
    hit.type = PhysicsProxyType::Character;
    hit.objectId = uint32_t(iId);
    return hit;
  };
  m_tool.step(0, 1, aimAt(21));
  m_tool.step(0, 1, aimAt(22));
  m_tool.step(1, 0, aimAt(21));
  const auto& requests = m_queues.getQueued<ID_R_PAINT_CHARACTER_CLIENT2SERVER>();
  ASSERT_EQ(requests.size(), 2u) << "the plain kind is not painted";
  EXPECT_EQ(m_tool.m_vecSent, (std::vector<std::string>{"paint", "erase"}));
  RecordingSend send;
  messages.setServerUser(1);
  messages.writeClientMessages(send);
  messages.dispatch(messages.getLocalStream());
  EXPECT_EQ(vecPlayed, std::vector<uint64_t>{hashEffectName("paint_effect_test")});
  EXPECT_TRUE(
      m_log.contains("Failed to network play effect with hash name: '8663552245713439630' does not exist"))
      << "the erase effect of no effect set";
}

// The window's swatch of a grid item: its colour (white without one, or for a value beyond 32
// bits) and its selected flag.
TEST(PaintToolGuiItems, ASwatchDrawsTheItemsColourAndSelection) {
  struct Case {
    const char* szJson;
    uint32_t uColor;
    bool bSelected;
  } const cases[] = {
      {"null", 0xFFFFFFFFu, false},
      {"{}", 0xFFFFFFFFu, false},
      {"{\"color\": 255, \"selected\": true}", 0x000000FFu, true},
      {"{\"color\": 16711680}", 0x00FF0000u, false},
      {"{\"color\": 4294967296}", 0xFFFFFFFFu, false},
      {"{\"color\": -3}", 0xFFFFFFFFu, false},
      {"{\"color\": \"red\", \"selected\": 1}", 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases) {
    Json::Value item;
    Json::Reader().parse(c.szJson, item);
    EXPECT_EQ(PaintToolGui::itemColor(item), c.uColor) << c.szJson;
    EXPECT_EQ(PaintToolGui::itemSelected(item), c.bSelected) << c.szJson;
  }
}

} // namespace

} // namespace paint_tool_test

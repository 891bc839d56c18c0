// A node's track as the editor shows it: the shipped "Track" template makes the stored JSON a
// tree of typed rows, the panel opens the track and binds its display to the node, the display
// follows the node, and the keyframes are drawn as lines in the 3D view where the node puts them
// (read back from the drawn frame); its keyframes and tangents stand in the scene as entities that
// write back where they are moved, and the selections of the rows and the scene follow each other.
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorGuiFixture.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/DynamicDataDisplay.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EntityParams.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TrackParam.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"
#include "core/input/InputManager.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "renderer/LineBatch.h"
#include "support/FrameReadBack.h"
#include "support/ShippedData.h"
#include "support/TempDir.h"
#include "support/TestEntityKind.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace track_display_test {

namespace {

using plotsmith::DynamicDataDisplay;
using plotsmith::TrackParam;

Json::Value parse(const std::string& sText) {
  Json::Value value;
  Json::Reader().parse(sText, value);
  return value;
}

const DynamicData::Value& member(const DynamicData::Value& value, const char* szName) {
  return value.getObject()->find(DynamicData::nameHash(szName));
}

// The shipped templates as the editor reads them.
class ShippedTrackTemplate {
public:
  ShippedTrackTemplate() : m_manager("$GAME_DATA/Templates/template_list.json") {
    m_pPrevious = g_rigworkDynamicDataManager;
    g_rigworkDynamicDataManager = &m_manager;
  }
  ~ShippedTrackTemplate() { g_rigworkDynamicDataManager = m_pPrevious; }
  ShippedTrackTemplate(const ShippedTrackTemplate&) = delete;
  ShippedTrackTemplate& operator=(const ShippedTrackTemplate&) = delete;

  DynamicDataManager m_manager;
  DynamicDataManager* m_pPrevious = nullptr;
};

// The stored JSON text of a track parameter.
std::string storedText(const TrackParam& track) {
  BitStream stream;
  track.serialize(stream, false);
  uint8_t uTag = 0;
  uint32_t uLength = 0;
  if (!stream.Read(uTag) || !stream.Read(uLength)) return {};
  stream.AlignReadToByteBoundary();
  std::string sText(uLength, '\0');
  if (!stream.ReadAlignedBytes(sText.data(), uLength)) return {};
  return sText;
}

std::shared_ptr<TrackParam> trackFrom(const std::string& sJson) {
  auto pTrack =
      std::dynamic_pointer_cast<TrackParam>(plotsmith::createParam("track", plotsmith::ParamType::Track, {}));
  if (!pTrack) return nullptr;
  pTrack->m_jsonTrack = parse(sJson);
  pTrack->reloadFromJson();
  return pTrack;
}

constexpr const char* kTwoKeyframes = R"({"track": {"track": [
    {"position": [0, 0, 0]}, {"position": [2, 0, 0], "tangents": [{"position": [1, 1, 0]}]},
    {"position": [2, 2, 0]}]}})";

class TrackPanel : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    if (HasFatalFailure()) return;
    m_pTemplates = std::make_unique<ShippedTrackTemplate>();
    m_pScroll = MyGUI::Gui::getInstance().createWidget<MyGUI::ScrollView>(
        "EditorRowsScrollView", MyGUI::IntCoord(100, 100, 420, 600), MyGUI::Align::Default, "Overlapped");
    m_pLayout.reset(WidgetLayout::create(m_pScroll, EditorCallbacks{}));
  }
  void TearDown() override {
    m_pLayout.reset();
    m_pTemplates.reset();
    EditorGuiFixture::TearDown();
  }
  void describe(TrackParam& track, const plotsmith::Entity& owner) {
    m_pLayout->begin();
    track.drawProperties(*m_pLayout, owner);
    m_pLayout->end();
  }

  std::unique_ptr<ShippedTrackTemplate> m_pTemplates;
  MyGUI::ScrollView* m_pScroll = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
};

// The stored JSON becomes typed rows: places are 3-vectors, the keyframes a list, and a new track
// is one element "track" of keyframes. Before the template was shipped the value stayed null.
TEST_F(TrackPanel, TheShippedTemplateMakesAStoredTrackATreeOfTypedRows) {
  auto pNew = trackFrom("{}");
  ASSERT_TRUE(pNew && pNew->m_pValue) << "the shipped templates name a \"Track\"";
  const DynamicData::Value& element = member(pNew->m_pValue->m_root, "track");
  ASSERT_NE(element.getObject(), nullptr);
  ASSERT_NE(member(element, "track").getArray(), nullptr);
  EXPECT_EQ(storedText(*pNew), "{\"track\":{\"track\":[{\"position\":[0.0,0.0,0.0]}]}}\n")
      << "one keyframe at the node, without tangents";

  auto pTrack = trackFrom(kTwoKeyframes);
  ASSERT_TRUE(pTrack && pTrack->m_pValue);
  const DynamicData::Array* pKeys = member(member(pTrack->m_pValue->m_root, "track"), "track").getArray();
  ASSERT_NE(pKeys, nullptr);
  ASSERT_EQ(pKeys->size(), 3u);
  const DynamicData::Value& second = pKeys->at(1);
  EXPECT_EQ(member(second, "position").tag(), DynamicData::ValueTag::Vec3);
  EXPECT_FLOAT_EQ(member(second, "position").getVec3().x, 2.0f);
  const DynamicData::Array* pTangents = member(second, "tangents").getArray();
  ASSERT_NE(pTangents, nullptr);
  EXPECT_EQ(member(pTangents->at(0), "position").tag(), DynamicData::ValueTag::Vec3);

  // And it is stored back as it came.
  const Json::Value stored = parse(storedText(*pTrack));
  ASSERT_EQ(stored["track"]["track"].size(), 3u);
  EXPECT_EQ(stored["track"]["track"][1]["position"][0].asFloat(), 2.0f);
  EXPECT_EQ(stored["track"]["track"][1]["tangents"][0]["position"][1].asFloat(), 1.0f);
}

// The panel opens the track, its display is bound to the node and the view, and every frame the
// display takes the node's place; the shown element names the display.
TEST_F(TrackPanel, ThePanelOpensTheTrackAndTheDisplayFollowsItsNode) {
  TestEntityKind nodes(plotsmith::EntityTypeId_Node);
  plotsmith::EntityCreateArgs args;
  args.id = 7;
  args.transform = Transform(Vec3(10.0f, 0.0f, 0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  ASSERT_TRUE(nodes.create(args, {}));
  const plotsmith::Entity node{7, &nodes};

  auto pTrack = trackFrom(kTwoKeyframes);
  ASSERT_TRUE(pTrack && pTrack->m_pDisplay);
  describe(*pTrack, node);
  DynamicDataDisplay& display = *pTrack->m_pDisplay;
  ASSERT_NE(display.m_pView, nullptr);
  ASSERT_EQ(display.m_pView->m_vecSelection.size(), 1u);
  const DynamicData::Object& root = *pTrack->m_pValue->m_root.getObject();
  EXPECT_EQ(display.m_pView->m_vecSelection[0],
            root.childPathHash(root.indexOfKey(DynamicData::nameHash("track"))));
  EXPECT_EQ(display.m_ownerEntity.id, 7u);
  EXPECT_TRUE(display.m_bDirty);

  pTrack->update(0.016f);
  EXPECT_FALSE(display.m_bDirty);
  EXPECT_EQ(display.m_displayTransform.getPosition(), Vec3(10.0f, 0.0f, 0.0f));
  EXPECT_EQ(display.m_strDisplayName, "track");

  nodes.setPivotWorldTransform(7,
                               Transform(Vec3(3.0f, 4.0f, 5.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)));
  pTrack->update(0.016f);
  EXPECT_EQ(display.m_displayTransform.getPosition(), Vec3(3.0f, 4.0f, 5.0f));

  // The panel showing something else lets the view go; the display then shows nothing.
  m_pLayout->begin();
  m_pLayout->end();
  EXPECT_EQ(display.m_pView, nullptr);
  pTrack->update(0.016f);
  EXPECT_EQ(display.m_pLineBatch, nullptr);

  // A clone has a display of its own, bound to nothing yet.
  auto pCopy = std::dynamic_pointer_cast<TrackParam>(pTrack->clone());
  ASSERT_TRUE(pCopy && pCopy->m_pDisplay);
  EXPECT_NE(pCopy->m_pDisplay.get(), pTrack->m_pDisplay.get());
  EXPECT_EQ(pCopy->m_pDisplay->m_pView, nullptr);
}

// A node with a track inside the editor: its keyframes and tangents are entities where the node
// puts them, a keyframe row selects its entity (a row without one, the node), moving the entity
// writes its place relative to the node into the stored track as one undo step, and an entity
// selected in the scene selects its row.
class TrackEntities : public TrackPanel {
protected:
  void SetUp() override {
    TrackPanel::SetUp();
    if (HasFatalFailure()) return;
    DirectoryManager::addKey("$TRACK_NODE_DATA", m_dir.str());
    std::ofstream(m_dir.path() / "nodes.json")
        << R"({"nodeList": [{"name": "Mover", "tags": ["MOVER"], "params": [{"name": "track", "type": "track"}]}]})";
    m_pCore = std::make_unique<plotsmith::Plotsmith>(m_camera, false, 0, nullptr);
    m_pCore->m_pInterface->destroyGui();
    m_pCore->m_pEntities->setKind(
        std::make_unique<plotsmith::NodeEntityType>(std::vector<std::string>{"$TRACK_NODE_DATA/nodes.json"}));
    m_pCore->newTile(1, 1);
    plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeNode(
        Transform(Vec3(10.0f, 0.0f, 0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), {"MOVER"}, {});
    m_node = m_pCore->m_pEntities->createEntity(args);
    ASSERT_TRUE(m_node.exists());
    TrackParam& track = *trackOf();
    track.m_jsonTrack = parse(kTwoKeyframes);
    track.reloadFromJson();
  }
  void TearDown() override {
    m_pCore.reset();
    DirectoryManager::removeKey("$TRACK_NODE_DATA");
    TrackPanel::TearDown();
  }
  plotsmith::NodeEntityType& kind() const {
    return *m_pCore->m_pEntities->getEntityType<plotsmith::NodeEntityType>();
  }
  TrackParam* trackOf() const {
    plotsmith::NodeEntityType::NodeInstance* pNode = kind().getNodeInstance(m_node.id);
    return pNode != nullptr ? pNode->pTrack.get() : nullptr;
  }
  // The panel described and a frame of the track.
  void frame() {
    m_pLayout->begin();
    kind().drawProperties(m_node.id, *m_pLayout);
    m_pLayout->end();
    trackOf()->update(0.016f);
  }
  DynamicDataDisplay& display() const { return *trackOf()->m_pDisplay; }
  const DynamicData::Array& keys() const {
    return *member(member(trackOf()->m_pValue->m_root, "track"), "track").getArray();
  }
  plotsmith::Entity entityOf(uint64_t uKey) const {
    const auto it = display().m_mapDisplayEntries.find(uKey);
    return it == display().m_mapDisplayEntries.end() ? plotsmith::Entity() : it->second.entity;
  }
  bool selected(const plotsmith::Entity& entity) const {
    return entity.exists() && m_pCore->m_pEntities->isSelected(entity.id);
  }

  TempDir m_dir;
  EditorCamera m_camera;
  std::unique_ptr<plotsmith::Plotsmith> m_pCore;
  plotsmith::Entity m_node;
};

TEST_F(TrackEntities, KeyframesAreEntitiesThatFollowTheRowsAndWriteBackTheirMoves) {
  ASSERT_NE(trackOf(), nullptr);
  frame();
  ASSERT_NE(display().m_pView, nullptr);
  // Three keyframes and the second one's tangent, where the node puts them.
  ASSERT_EQ(display().m_mapDisplayEntries.size(), 4u);
  const struct {
    size_t uKey;
    Vec3 place;
  } arrPlaces[] = {{0, {10, 0, 0}}, {1, {12, 0, 0}}, {2, {12, 2, 0}}};
  for (const auto& c : arrPlaces) {
    SCOPED_TRACE(c.uKey);
    const plotsmith::Entity entity = entityOf(keys().childPathHash(c.uKey));
    ASSERT_TRUE(entity.exists());
    EXPECT_EQ(entity.type->getPivotWorldTransform(entity.id).getPosition(), c.place);
  }
  const DynamicData::Array& tangents = *member(keys().at(1), "tangents").getArray();
  const plotsmith::Entity tangent = entityOf(tangents.childPathHash(0));
  ASSERT_TRUE(tangent.exists());
  EXPECT_EQ(tangent.type->getPivotWorldTransform(tangent.id).getPosition(), Vec3(11, 1, 0));
  // The opened element has no entity of its own: the node stands for it.
  EXPECT_TRUE(selected(m_node));

  // A keyframe row selects its entity, and the node leaves the selection.
  const uint64_t uSecond = keys().childPathHash(1);
  const plotsmith::Entity second = entityOf(uSecond);
  display().m_pView->select(uSecond, false, true);
  frame();
  EXPECT_TRUE(selected(second));
  EXPECT_FALSE(selected(m_node));
  EXPECT_FALSE(selected(tangent));

  // Moving the entity (as the gizmo does) writes its place relative to the node into the stored
  // track, as one undo step.
  plotsmith::Tile& tile = m_pCore->getTile();
  tile.pushUndoState(false);
  const size_t uStates = tile.getHistory().size();
  const std::string sBefore = storedText(*trackOf());
  second.setPivotWorldTransform(Transform(Vec3(13.0f, 1.0f, 0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)));
  const Json::Value moved = parse(storedText(*trackOf()));
  EXPECT_EQ(moved["track"]["track"][1]["position"][0].asFloat(), 3.0f);
  EXPECT_EQ(moved["track"]["track"][1]["position"][1].asFloat(), 1.0f);
  EXPECT_TRUE(display().m_bDirty);
  m_pCore->m_changes.fChangeTime = plotsmith::monotonicSeconds() - 0.2;
  m_pCore->update(0.016f, g_rigworkInputManager);
  ASSERT_EQ(tile.getHistory().size(), uStates + 1) << "the move is an undo state of its own";
  ASSERT_TRUE(m_pCore->undo());
  // The undo makes the node again from the tile's records.
  for (const plotsmith::Entity& entity : m_pCore->m_pEntities->getEntities())
    if (entity.type == &kind()) m_node = entity;
  ASSERT_NE(trackOf(), nullptr);
  EXPECT_EQ(storedText(*trackOf()), sBefore);

  // An entity selected in the scene selects its row.
  frame();
  const plotsmith::Entity third = entityOf(keys().childPathHash(2));
  ASSERT_TRUE(third.exists());
  m_pCore->m_pEntities->selectEntity(third, false);
  frame();
  EXPECT_TRUE(display().m_pView->isSelected(keys().childPathHash(2)));

  // The display let go takes its entities with it.
  trackOf()->m_pDisplay->clear();
  EXPECT_FALSE(third.exists() && m_pCore->m_pEntities->findEntity(third.id) >= 0);
}

// Delete on a keyframe entity removes its keyframe and opens its neighbour; the tile cleared
// leaves the track whole; duplicating a keyframe entity copies its keyframe.
TEST_F(TrackEntities, DeletingOrDuplicatingAKeyframeEntityEditsTheTrack) {
  ASSERT_NE(trackOf(), nullptr);
  frame();
  ASSERT_EQ(keys().size(), 3u);
  const uint64_t uLast = keys().childPathHash(2);
  const plotsmith::Entity last = entityOf(uLast);
  ASSERT_TRUE(last.exists());

  m_pCore->m_pEntities->selectEntity(last, false);
  frame();
  ASSERT_TRUE(display().m_pView->isSelected(uLast));
  m_pCore->m_pEntities->deleteSelection();
  ASSERT_EQ(keys().size(), 2u);
  EXPECT_EQ(member(keys().at(1), "position").getVec3(), Vec3(2, 0, 0)) << "the last keyframe went";
  EXPECT_FALSE(display().m_pView->isSelected(uLast));
  EXPECT_EQ(display().m_pView->m_vecSelection.size(), 1u) << "its neighbour, alone";
  frame();
  EXPECT_EQ(display().m_mapDisplayEntries.size(), 3u) << "two keyframes and a tangent";

  // Entities removed without the user (the display let go) leave the track alone.
  display().clear();
  EXPECT_EQ(keys().size(), 2u);
  frame();
  const plotsmith::Entity first = entityOf(keys().childPathHash(0));
  ASSERT_TRUE(first.exists());

  plotsmith::Entity copy;
  ASSERT_TRUE(first.type->duplicate(first.id, copy));
  ASSERT_EQ(keys().size(), 3u);
  EXPECT_EQ(member(keys().at(1), "position").getVec3(), Vec3(0, 0, 0)) << "the copy follows its original";
  ASSERT_TRUE(copy.exists());
  EXPECT_EQ(copy.type->getPivotWorldTransform(copy.id).getPosition(), Vec3(10, 0, 0));
}

// The lines of a track's keyframes: straight green between plain keyframes, a blue curve through
// the tangents (at most 64 pieces), one blue line for a curve too short to sample, none for a
// single keyframe; all placed by the matrix.
TEST(TrackLines, KeyframesBecomeStraightLinesOrCurvesPlacedByTheMatrix) {
  DirectoryManager directories;
  if (!addShippedDataRoots()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  ShippedTrackTemplate templates;
  const Mat4 moved = Mat4(glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f)));
  struct Case {
    const char* szName;
    std::string sKeys;
    size_t uLines;
    uint32_t uColour;
  };
  const Case arrCases[] = {
      {"one keyframe", R"([{"position": [0, 0, 0]}])", 0, 0},
      {"two plain keyframes", R"([{"position": [0, 0, 0]}, {"position": [0, 4, 0]}])", 1,
       DynamicDataDisplay::kStraightColour},
      {"a long curve",
       R"([{"position": [0, 0, 0], "tangents": [{"position": [0, 100, 0]}]}, {"position": [0, 4, 0]}])", 63,
       DynamicDataDisplay::kCurveColour},
      // About 4.06 long: two pieces a unit of its length, less one.
      {"a mid-length curve",
       R"([{"position": [0, 0, 0], "tangents": [{"position": [0.6, 2, 0]}]}, {"position": [0, 4, 0]}])", 7,
       DynamicDataDisplay::kCurveColour},
      {"a short curve",
       R"([{"position": [0, 0, 0], "tangents": [{"position": [0, 0.1, 0]}]}, {"position": [0, 0.2, 0]}])", 1,
       DynamicDataDisplay::kCurveColour},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    auto pTrack = trackFrom("{\"track\": {\"track\": " + c.sKeys + "}}");
    ASSERT_TRUE(pTrack && pTrack->m_pValue);
    const auto vecLines =
        DynamicDataDisplay::collectTrackLines(member(pTrack->m_pValue->m_root, "track"), moved);
    ASSERT_EQ(vecLines.size(), c.uLines);
    if (vecLines.empty()) continue;
    EXPECT_EQ(vecLines.front().uColour, c.uColour);
    EXPECT_NEAR(vecLines.front().start.x, 10.0f, 1e-4f);
    EXPECT_NEAR(vecLines.back().end.x, 10.0f, 1e-4f);
    EXPECT_NEAR(vecLines.back().end.y, c.szName[2] == 's' ? 0.2f : 4.0f, 1e-4f);
  }
}

// What a person sees: the track's line lies where the node puts it, and nowhere else.
class TrackDrawTest : public FrameReadBackFixture {
protected:
  TrackDrawTest() : FrameReadBackFixture(160, 120) {}
  void releaseScene() override { m_pDisplay.reset(); }
  // Keeps the frame as a PPM in the folder RIGWORK_TEST_SHOTS names, when it is set.
  void keepFrame(const std::vector<Rgba>& vecFrame, const std::string& sName) const {
    const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
    if (szDir == nullptr) return;
    std::ofstream out(std::filesystem::path(szDir) / (sName + ".ppm"), std::ios::binary);
    out << "P6\n" << m_uWidth << " " << m_uHeight << "\n255\n";
    for (const Rgba& p : vecFrame)
      out.write(reinterpret_cast<const char*>(p.data()), 3);
  }
  std::unique_ptr<DynamicDataDisplay> m_pDisplay;
};

TEST_F(TrackDrawTest, TheTrackIsDrawnWhereItsNodeStands) {
  look(Vec3(0.0f, -6.0f, 4.0f), Vec3(0.0f, 0.0f, 0.0f));
  renderFrame();
  const std::vector<Rgba> vecPlain = backBuffer();

  ShippedTrackTemplate templates;
  auto pTrack = trackFrom(R"({"track": {"track": [{"position": [-2, 0, 0]}, {"position": [2, 0, 0]}]}})");
  ASSERT_TRUE(pTrack && pTrack->m_pValue);
  const DynamicData::Value& element = member(pTrack->m_pValue->m_root, "track");
  m_pDisplay = std::make_unique<DynamicDataDisplay>();
  // The node stands 1.5 m behind the origin.
  m_pDisplay->m_displayTransform =
      Transform(Vec3(0.0f, 1.5f, 0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  ASSERT_TRUE(m_pDisplay->drawTrack(element));
  ASSERT_NE(m_pDisplay->m_pLineBatch, nullptr) << m_log.all();
  renderFrame();
  const std::vector<Rgba> vecTrack = backBuffer();

  const Vec3 a = project(Vec3(-1.5f, 1.5f, 0.0f)), b = project(Vec3(1.5f, 1.5f, 0.0f));
  const Vec3 origin = project(Vec3(0.0f, 0.0f, 0.0f));
  uint32_t uOnLine = 0, uChangedOnLine = 0, uChangedElsewhere = 0;
  for (uint32_t y = 0; y < m_uHeight; ++y)
    for (uint32_t x = 0; x < m_uWidth; ++x) {
      const bool bChanged = pixel(vecPlain, x, y) != pixel(vecTrack, x, y);
      const float fX = float(x) + 0.5f, fY = float(y) + 0.5f;
      const bool bBetween = fX > a.x && fX < b.x;
      const float fLineY = a.y + (b.y - a.y) * (fX - a.x) / (b.x - a.x);
      if (bBetween && std::abs(fY - fLineY) < 0.6f) {
        ++uOnLine;
        uChangedOnLine += bChanged;
      } else if (std::abs(fY - fLineY) > 4.0f || !bBetween) {
        uChangedElsewhere += bChanged && (fX < a.x - 4.0f || fX > b.x + 4.0f || std::abs(fY - fLineY) > 4.0f);
      }
    }
  ASSERT_GT(uOnLine, 20u);
  EXPECT_GT(uChangedOnLine * 2, uOnLine) << "most pixels on the track show it";
  EXPECT_EQ(uChangedElsewhere, 0u);
  EXPECT_GT(origin.y, a.y + 2.0f) << "the line stands behind the origin, higher on screen";
  keepFrame(vecTrack, "track-display");
}

} // namespace

} // namespace track_display_test

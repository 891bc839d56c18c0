// The data window inside the tile editor: the keyframes of an effect's camera track stand in the
// scene as entities that follow the rows and write back what is done to them, the preview has an
// entity of its own, a playing effect's camera drives the camera view, and F5 reads the file's
// template again.
#include "PlotsmithCommon/GenericDynamicDataWindow.h"

#include "MyGuiCommon/DataFolderGuiFixture.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "PlotsmithCommon/CameraWindow.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/SelectorEntityType.h"
#include "core/dd/DynamicDataManager.h"
#include "core/dd/DynamicDataResource.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <functional>

namespace data_window_entities_test {

namespace {

using plotsmith::Entity;
using plotsmith::EntityCreateArgs;

constexpr const char* kShotTemplate = R"({
   "template_meta" : { "name" : "Shot Set", "pattern" : [ "*.shot.json" ], "display" : "effectset",
                       "root_meta" : { "type" : "map" } },
   "shot" : {
      "effectList" : [ {
         "type" : "cameraTrack",
         "cameraTrack" : [ { "position" : [ 0, 0, 0 ], "rotation" : [ 0, 0, 0 ],
                             "position_meta" : { "type" : "vec3", "optional" : true },
                             "rotation_meta" : { "type" : "vec3", "optional" : true } } ],
         "cameraTrack_meta" : { "type" : "array", "value_meta" : { "type" : "object",
            "displayTransform" : { "position" : "position", "rotation" : "rotation",
                                   "color" : [ 1, 0, 0, 1 ] } } } } ],
      "effectList_meta" : { "type" : "array", "value_meta" : { "type" : "object" } } }
})";

constexpr const char* kRigTemplate = R"({
   "template_meta" : { "name" : "Rig Settings", "pattern" : [ "*.rig.json" ] },
   "seed" : 0,
   "seed_meta" : { "type" : "uint" }
})";

// Two keyframes with a place, one with only a turn, one with neither (no entity).
constexpr const char* kShotFile = R"({ "shot" : { "effectList" : [ { "type" : "cameraTrack",
   "duration" : 10, "cameraTrack" : [
      { "position" : [ 1, 2, 3 ], "rotation" : [ 0, 0, 0 ], "duration" : 5 },
      { "position" : [ 4, 5, 6 ], "rotation" : [ 0, 0, 90 ], "duration" : 5 },
      { "rotation" : [ 0, 0, 0 ] },
      { "fov" : 30 } ] } ] },
   "empty" : { "effectList" : [] } })";

class DataWindowEntitiesTest : public DataFolderGuiFixture {
protected:
  void SetUp() override {
    DataFolderGuiFixture::SetUp();
    writeFile("Templates/shot.json", kShotTemplate);
    writeFile("Templates/rig.json", kRigTemplate);
    writeFile("Templates/template_list.json", R"({ "template_list" : [ "$GAME_DATA/Templates/shot.json",
        "$GAME_DATA/Templates/rig.json" ] })");
    m_pManager = std::make_unique<DynamicDataManager>("$GAME_DATA/Templates/template_list.json");
    m_pPrevious = g_rigworkDynamicDataManager;
    g_rigworkDynamicDataManager = m_pManager.get();
  }
  void TearDown() override {
    GenericDynamicDataWindow::closeAll();
    g_rigworkDynamicDataManager = m_pPrevious;
    m_pManager.reset();
    DataFolderGuiFixture::TearDown();
  }

  // The shot file open with its effect "shot" selected, previews built.
  GenericDynamicDataWindow* openShot() {
    writeFile("pan.shot.json", kShotFile);
    GenericDynamicDataWindow* pWindow =
        GenericDynamicDataWindow::open(MyGUI::IntCoord(100, 100, 400, 420), "$GAME_DATA/pan.shot.json");
    frame();
    if (pWindow == nullptr || !pWindow->getResource()) return nullptr;
    pWindow->getView()->select(effectKey(*pWindow, "shot"), false, true);
    pWindow->update();
    return pWindow;
  }
  static DynamicData::Object& root(GenericDynamicDataWindow& window) {
    return *window.getResource()->getDocument()->m_root.getObject();
  }
  static uint64_t effectKey(GenericDynamicDataWindow& window, const char* szName) {
    DynamicData::Object& object = root(window);
    return object.childPathHash(object.indexOfKey(DynamicData::nameHash(szName)));
  }
  static DynamicData::Array& track(GenericDynamicDataWindow& window) {
    DynamicData::Object& shot = *root(window).find(DynamicData::nameHash("shot")).getObject();
    DynamicData::Object& part = *shot.find(DynamicData::nameHash("effectList")).getArray()->at(0).getObject();
    return *part.find(DynamicData::nameHash("cameraTrack")).getArray();
  }
  static DynamicData::Value& keyMember(GenericDynamicDataWindow& window, size_t uKey, const char* szName) {
    return track(window).at(uKey).getObject()->find(DynamicData::nameHash(szName));
  }
  static Entity entityOf(GenericDynamicDataWindow& window, size_t uKey) {
    const auto& entries = window.getDisplayEntries();
    const auto it = entries.find(track(window).childPathHash(uKey));
    return it == entries.end() ? Entity() : it->second.entity;
  }
  static Vec3 placeOf(const Entity& entity) {
    return entity.type->getPivotWorldTransform(entity.id).getPosition();
  }

  std::unique_ptr<DynamicDataManager> m_pManager;
  DynamicDataManager* m_pPrevious = nullptr;
  EditorCamera m_camera;
};

void expectNear(const Vec3& actual, const Vec3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
  EXPECT_NEAR(actual.z, expected.z, 1e-3f);
}

TEST_F(DataWindowEntitiesTest, KeyframesStandInTheSceneAndFollowTheirRows) {
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  GenericDynamicDataWindow* pWindow = openShot();
  ASSERT_NE(pWindow, nullptr);
  // A keyframe with a place or a turn gets an entity; one with neither does not.
  const struct {
    size_t uKey;
    bool bEntity;
    Vec3 place;
  } arrCases[] = {{0, true, {1, 2, 3}}, {1, true, {4, 5, 6}}, {2, true, {0, 0, 0}}, {3, false, {}}};
  for (const auto& testCase : arrCases) {
    SCOPED_TRACE(testCase.uKey);
    const Entity entity = entityOf(*pWindow, testCase.uKey);
    ASSERT_EQ(entity.exists(), testCase.bEntity);
    if (!testCase.bEntity) continue;
    expectNear(placeOf(entity), testCase.place);
    EXPECT_EQ(core.m_pEntities->isSelected(entity.id), false);
  }
  const Entity turned = entityOf(*pWindow, 1);
  expectNear(quatToEuler(turned.type->getPivotWorldTransform(turned.id).getRotation()), {0, 0, 90});
  EXPECT_EQ(turned.type->getIconTint(turned.id), Vec3(1, 0, 0)) << "the meta's colour";

  // An edit of the row moves its entity at the next rebuild, leaving the tile unmodified.
  core.m_bTileModified = false;
  const Entity first = entityOf(*pWindow, 0);
  keyMember(*pWindow, 0, "position") = DynamicData::Value::fromVec3({7, 8, 9});
  pWindow->onValueChanged();
  pWindow->update();
  EXPECT_EQ(entityOf(*pWindow, 0), first) << "the same entity";
  expectNear(placeOf(first), {7, 8, 9});
  EXPECT_FALSE(core.m_bTileModified);

  // Moving the entity writes its place and turn into the data and marks the file changed.
  pWindow->getResource()->pushUndoState(false);
  ASSERT_FALSE(pWindow->getResource()->isUndoPending());
  Transform moved(Vec3(10, 0, 0), eulerToQuat(Vec3(0, 0, 45)), Vec3(1));
  turned.setPivotWorldTransform(moved);
  expectNear(keyMember(*pWindow, 1, "position").getVec3(), {10, 0, 0});
  expectNear(keyMember(*pWindow, 1, "rotation").getVec3(), {0, 0, 45});
  EXPECT_TRUE(pWindow->getResource()->isUndoPending());
  pWindow->update();
  pWindow->getResource()->pushUndoState(false);
  // A move below the tolerance writes nothing.
  moved.setPosition(Vec3(10.00002f, 0, 0));
  turned.setPivotWorldTransform(moved);
  EXPECT_EQ(keyMember(*pWindow, 1, "position").getVec3().x, 10.0f);
  EXPECT_FALSE(pWindow->getResource()->isUndoPending());
}

TEST_F(DataWindowEntitiesTest, TheSelectionIsKeptInStepBetweenTheRowsAndTheScene) {
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  GenericDynamicDataWindow* pWindow = openShot();
  ASSERT_NE(pWindow, nullptr);
  EntityCreateArgs args = EntityCreateArgs::makeSelector(Transform(), EntityCreateArgs::Selector());
  const Entity other = core.m_pEntities->createEntity(args);
  core.m_pEntities->selectEntity(other, false);

  // A keyframe row selected in the view selects its entity, leaving the rest of the scene's selection.
  pWindow->getView()->select(track(*pWindow).childPathHash(1), false, true);
  pWindow->update();
  EXPECT_TRUE(core.m_pEntities->isSelected(entityOf(*pWindow, 1).id));
  EXPECT_TRUE(core.m_pEntities->isSelected(other.id));
  // A row inside the keyframe counts as the keyframe.
  DynamicData::Object& key0 = *track(*pWindow).at(0).getObject();
  pWindow->getView()->select(key0.childPathHash(key0.indexOfKey(DynamicData::nameHash("position"))), false,
                             true);
  pWindow->update();
  EXPECT_TRUE(core.m_pEntities->isSelected(entityOf(*pWindow, 0).id));
  EXPECT_FALSE(core.m_pEntities->isSelected(entityOf(*pWindow, 1).id)) << "no longer selected in the view";

  // An entity selected in the scene selects its row.
  core.m_pEntities->selectEntity(entityOf(*pWindow, 2), false);
  pWindow->update();
  EXPECT_TRUE(pWindow->getView()->isSelected(track(*pWindow).childPathHash(2)));
  EXPECT_FALSE(pWindow->getView()->isSelected(track(*pWindow).childPathHash(0)));
}

TEST_F(DataWindowEntitiesTest, DeletingAKeyframeEntityRemovesItsMemberButClearingTheTileDoesNot) {
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  GenericDynamicDataWindow* pWindow = openShot();
  ASSERT_NE(pWindow, nullptr);
  ASSERT_EQ(track(*pWindow).size(), 4u);
  // The whole tile cleared: the data stays and the entities come back.
  core.m_pEntities->clear();
  pWindow->refreshDisplay();
  EXPECT_EQ(track(*pWindow).size(), 4u);
  ASSERT_TRUE(entityOf(*pWindow, 1).exists());

  // Delete on a selected keyframe entity removes the keyframe and selects its neighbour.
  core.m_pEntities->selectEntity(entityOf(*pWindow, 1), false);
  pWindow->update();
  core.m_pEntities->deleteSelection();
  EXPECT_EQ(track(*pWindow).size(), 3u);
  // The keyframe after it moved up.
  expectNear(keyMember(*pWindow, 1, "rotation").getVec3(), {0, 0, 0});
  EXPECT_TRUE(pWindow->getResource()->isUndoPending());
  EXPECT_EQ(pWindow->getView()->m_vecSelection.size(), 1u);
  pWindow->update();
  size_t uAlive = 0;
  for (const auto& [uKey, entry] : pWindow->getDisplayEntries())
    uAlive += entry.entity.exists() ? 1 : 0;
  EXPECT_EQ(uAlive, 2u) << "one entity per keyframe with a place or a turn";

  // Duplicating a keyframe entity duplicates its keyframe; the copy's entity stands at its place.
  Entity copy;
  ASSERT_TRUE(entityOf(*pWindow, 0).type->duplicate(entityOf(*pWindow, 0).id, copy));
  EXPECT_EQ(track(*pWindow).size(), 4u);
  expectNear(keyMember(*pWindow, 1, "position").getVec3(), {1, 2, 3});
  ASSERT_TRUE(copy.exists());
  expectNear(placeOf(copy), {1, 2, 3});
}

TEST_F(DataWindowEntitiesTest, ThePreviewHasAnEntityThatMovesThePreviewAndClosesTheWindowWhenDeleted) {
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  EffectManager effects;
  GenericDynamicDataWindow* pWindow = openShot();
  ASSERT_NE(pWindow, nullptr);
  const Entity preview = pWindow->getPreviewEntity();
  ASSERT_TRUE(preview.exists());
  EXPECT_EQ(preview.type->getName(preview.id), "shot");
  EXPECT_FALSE(core.m_pEntities->isSelected(preview.id)) << "made unselected";

  // Moving the preview moves the keyframes and the track lines with it.
  preview.setPivotWorldTransform(Transform(Vec3(100, 0, 0), Quat(1, 0, 0, 0), Vec3(1)));
  pWindow->update();
  expectNear(pWindow->getDisplayTransform().getPosition(), {100, 0, 0});
  expectNear(placeOf(entityOf(*pWindow, 0)), {101, 2, 3});
  Transform display = pWindow->getDisplayTransform();
  const auto vecLines = GenericDynamicDataWindow::collectCameraTrackLines(
      root(*pWindow).find(DynamicData::nameHash("shot")), display.getMatrix());
  ASSERT_FALSE(vecLines.empty());
  EXPECT_NEAR(vecLines.front().arrStart[0], 101.0f, 1e-3f);
  // The keyframes' data stays.
  expectNear(keyMember(*pWindow, 0, "position").getVec3(), {1, 2, 3});

  // The focus on a window none of whose keyframes is selected selects the preview alone.
  MyGUI::InputManager::getInstance().setKeyFocusWidget(nullptr);
  frame();
  EXPECT_FALSE(core.m_pEntities->isSelected(preview.id));
  MyGUI::InputManager::getInstance().setKeyFocusWidget(pWindow);
  frame();
  EXPECT_TRUE(core.m_pEntities->isSelected(preview.id));

  // Selecting nothing removes the preview (and the keyframes) but keeps the window.
  pWindow->getView()->deselect(effectKey(*pWindow, "shot"), true);
  pWindow->update();
  EXPECT_FALSE(preview.exists());
  EXPECT_TRUE(pWindow->getDisplayEntries().empty());
  EXPECT_FALSE(entityOf(*pWindow, 0).exists());
  frame();
  ASSERT_NE(MyGUI::Gui::getInstance().findWidgetT("DataView", false), nullptr) << "the window stays";

  // Deleting the preview by hand closes the window.
  pWindow->getView()->select(effectKey(*pWindow, "shot"), false, true);
  pWindow->update();
  core.m_pEntities->selectEntity(pWindow->getPreviewEntity(), false);
  core.m_pEntities->deleteSelection();
  pWindow->update();
  frame();
  size_t uWindows = 0;
  MyGUI::EnumeratorWidgetPtr roots = MyGUI::Gui::getInstance().getEnumerator();
  while (roots.next())
    uWindows += roots->castType<GenericDynamicDataWindow>(false) != nullptr ? 1 : 0;
  EXPECT_EQ(uWindows, 0u);
}

TEST_F(DataWindowEntitiesTest, APlayingEffectsCameraDrivesTheCameraView) {
  plotsmith::Plotsmith core(m_camera, false, 0, nullptr);
  // The preview plays in the entity manager's own effect library.
  ASSERT_NE(core.m_pEntities->getEffectManager(), nullptr);
  EffectManager& effects = *core.m_pEntities->getEffectManager();
  std::vector<Vec3> vecSeen;
  plotsmith::CameraWindow::Renderer renderer;
  renderer.update = [&](const plotsmith::CameraWindow::View* pView) {
    if (pView != nullptr) vecSeen.push_back(pView->position);
  };
  // The shell's camera window, drawing through the test's renderer.
  ASSERT_NE(core.m_pInterface->m_pCameraWindow, nullptr);
  plotsmith::CameraWindow& cameraWindow = *core.m_pInterface->m_pCameraWindow;
  cameraWindow.setRenderer(renderer);
  GenericDynamicDataWindow* pWindow = openShot();
  ASSERT_NE(pWindow, nullptr);
  const std::shared_ptr<Effect> pEffect = pWindow->getPreviewEffect();
  ASSERT_NE(pEffect, nullptr);
  pWindow->update();
  cameraWindow.update();
  EXPECT_TRUE(vecSeen.empty()) << "a stopped effect leaves the camera view alone";

  pEffect->start(0.0f);
  for (int i = 0; i < 3; ++i) {
    effects.update();
    effects.updateInstances(0.5f);
    pWindow->update();
    cameraWindow.update();
  }
  ASSERT_FALSE(vecSeen.empty());
  EXPECT_TRUE(cameraWindow.isVisible());
  // Along the track from the first keyframe to the second.
  const Vec3 last = vecSeen.back();
  EXPECT_GT(last.x, 1.0f);
  EXPECT_LT(last.x, 4.0f);
  EXPECT_NEAR(last.y - last.x, 1.0f, 1e-3f);
  EXPECT_NEAR(last.z - last.x, 2.0f, 1e-3f);

  pEffect->stopImmediate();
  const size_t uSeen = vecSeen.size();
  pWindow->update();
  cameraWindow.update();
  EXPECT_EQ(vecSeen.size(), uSeen) << "a stopped effect no longer drives it";
}

TEST_F(DataWindowEntitiesTest, F5ReadsTheTemplateAgainAndTheOpenFilesUnderIt) {
  writeFile("a.rig.json", R"({ "seed" : 7 })");
  GenericDynamicDataWindow* pWindow =
      GenericDynamicDataWindow::open(MyGUI::IntCoord(100, 100, 400, 420), "$GAME_DATA/a.rig.json");
  frame();
  ASSERT_NE(pWindow, nullptr);
  ASSERT_TRUE(pWindow->getResource());
  const auto shownTexts = [&] {
    std::vector<std::string> vecTexts;
    std::function<void(MyGUI::Widget*)> visit = [&](MyGUI::Widget* pWidget) {
      if (auto* pText = pWidget->castType<MyGUI::TextBox>(false); pText != nullptr && pWidget->getVisible())
        vecTexts.push_back(pText->getCaption().asUTF8());
      for (size_t i = 0; i < pWidget->getChildCount(); ++i)
        visit(pWidget->getChildAt(i));
    };
    visit(pWindow->getView());
    return vecTexts;
  };
  const auto shows = [&](const std::string& sText) {
    const std::vector<std::string> vecTexts = shownTexts();
    return std::find(vecTexts.begin(), vecTexts.end(), sText) != vecTexts.end();
  };
  ASSERT_TRUE(shows("Seed"));
  // An edit not yet recorded, then the template gets a label for the member.
  DynamicData::Value& seed =
      pWindow->getResource()->getDocument()->m_root.getObject()->find(DynamicData::nameHash("seed"));
  seed = DynamicData::Value::fromUint(42);
  pWindow->onValueChanged();
  writeFile("Templates/rig.json", R"({
   "template_meta" : { "name" : "Rig Settings", "pattern" : [ "*.rig.json" ] },
   "seed" : 0,
   "seed_meta" : { "type" : "uint", "label" : "Random Seed" } })");
  MyGUI::InputManager::getInstance().setKeyFocusWidget(pWindow);
  frame();
  pressKey(MyGUI::KeyCode::F5);
  frame();
  frame();
  EXPECT_TRUE(shows("Random Seed"));
  EXPECT_FALSE(shows("Seed"));
  EXPECT_EQ(pWindow->getResource()
                ->getDocument()
                ->m_root.getObject()
                ->find(DynamicData::nameHash("seed"))
                .asUint(0),
            42u)
      << "the edit made before the reload stays";
}

} // namespace

} // namespace data_window_entities_test

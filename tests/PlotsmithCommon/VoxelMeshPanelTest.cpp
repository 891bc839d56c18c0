// The voxel mesh properties panel driven through the GUI: the subtractive box recolours every
// selected voxel mesh (only the shown one without a selection), the priority skips other kinds in
// a mixed selection, the material buttons and the blur modes; over a voxel terrain the material
// buttons show the bound material set's layers and the "Material Set" row binds another set.
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorCheckBox.h"
#include "MyGuiCommon/EditorGuiFixture.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/TextureSubSkin.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "VoxelMeshes.h"
#include "VoxelRuns.h"
#include "support/AssertCapture.h"
#include "world/VoxelTerrainManager.h"

#include <memory>
#include <optional>

namespace voxel_mesh_panel_test {

namespace {

using namespace plotsmith;

// Drives the voxel mesh properties panel as a user would: a test draws it for one mesh, finds a
// row by its label and key, clicks or types in it, and reads the result from the mesh instances,
// the kind or the terrain manager. An edit goes to the voxel meshes of the selection, or to the
// shown mesh when nothing is selected. What the panel displays is checked after it has been drawn
// again. The second fixture adds a voxel terrain, which turns the named material buttons into
// tiles of the bound material set and adds a row for choosing the set.
const Uuid kRock =
    Uuid::fromBytes(std::array<uint8_t, 16>{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1}.data());

// Holds four equal meshes and one selector, an entity of another kind for mixed selections. The
// panel is drawn into a layout inside a scroll view, without the rest of the editor.
class VoxelMeshPanel : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    // The global manager is replaced by the fixture's for the length of a test and put back in
    // TearDown, so that no later test finds a pointer to a destroyed one.
    m_pPreviousGui = g_rigworkGuiSystemManager;
    g_rigworkGuiSystemManager = &m_gui;
    m_pView = MyGUI::Gui::getInstance().createWidget<MyGUI::ScrollView>(
        "EditorRowsScrollView", MyGUI::IntCoord(100, 100, 420, 500), MyGUI::Align::Default, "Overlapped");
    m_pLayout.reset(WidgetLayout::create(m_pView, EditorCallbacks{}));
    // Built without the game's mesh list; the rock added below is the only mesh it knows.
    m_pEntities = std::make_unique<Entities>(false, false);
    m_pEntities->setOpenTile(OpenTile{});
    m_pKind = m_pEntities->getEntityType<VoxelMeshEntityType>();
    VoxelMeshEntityType::MeshAsset asset;
    asset.sName = "Rock";
    asset.pVertices =
        std::make_shared<const std::vector<float>>(voxeltest::box(glm::vec3(0.0f), glm::vec3(4.0f)));
    asset.localBounds = voxeltest::boundsOf(*asset.pVertices);
    m_pKind->addMeshAsset(kRock, asset);
    // The meshes stand at x = 0, 10, 20 and 30 with a size of 4, so they do not overlap. All start
    // additive with priority 0, material 1 and blur mode 0, the values that untouched meshes must
    // still have after an edit.
    for (int i = 0; i < 4; ++i) {
      EntityCreateArgs args = EntityCreateArgs::makeVoxelMesh(
          kRock, Transform(Vec3(float(10 * i), 0, 0), Quat(1, 0, 0, 0), Vec3(1.0f)), 0, 1, false, 0, false);
      m_vecMeshes.push_back(m_pEntities->createEntity(args));
    }
    EntityCreateArgs::Selector selector;
    EntityCreateArgs selectorArgs = EntityCreateArgs::makeSelector(Transform(), selector);
    m_selector = m_pEntities->createEntity(selectorArgs);
  }
  // Takes things down in the reverse order: the layout goes first, as its rows were drawn by a
  // kind that m_pEntities owns.
  void TearDown() override {
    m_pLayout.reset();
    m_pEntities.reset();
    g_rigworkGuiSystemManager = m_pPreviousGui;
    EditorGuiFixture::TearDown();
  }
  // One complete drawing of the panel. Rows exist only after it, and changes made since the last
  // one show up only when it is called again.
  void describe(const Entity& shown) {
    m_pLayout->begin();
    m_pKind->drawProperties(shown.id, *m_pLayout);
    m_pLayout->end();
  }
  // The id is made from the label and the key together, so a row that was drawn with a key is
  // found only when the same key is passed.
  WidgetLayout::Row& row(const std::string& sLabel, const void* pKey = nullptr) {
    WidgetLayout::Row* pRow = m_pLayout->findRow(m_pLayout->rowId(&sLabel, pKey));
    EXPECT_NE(pRow, nullptr) << sLabel;
    return *pRow;
  }
  // Aims at the middle of the widget in absolute coordinates, so the click goes through the normal
  // input path. The frame is ended before returning, and the tests read the changed values right
  // after it.
  void clickOn(MyGUI::Widget* pWidget) {
    const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
    m_gui.frameUpdate(0.5f);
    click(coord.left + coord.width / 2, coord.top + coord.height / 2);
    endFrame();
  }
  // Looks the instance up anew on each call, so a test sees the current values. The mesh has to
  // exist, as the result is dereferenced.
  const VoxelMeshEntityType::VoxelMeshInstance& mesh(size_t i) {
    return *m_pKind->findVoxelMesh(m_vecMeshes[i].id);
  }
  // The index counts from 0 and the label from 1: index 1 is the row "Material 2". The key is the
  // text's address moved on by the index, which gives each button a key of its own.
  EditorButton* materialButton(int i) {
    static const char* kKey = "texbuttn";
    return row("Material " + std::to_string(i + 1), kKey + i).get("button")->castType<EditorButton>();
  }

  GuiSystemManager* m_pPreviousGui = nullptr;
  MyGUI::ScrollView* m_pView = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
  std::unique_ptr<Entities> m_pEntities;
  // Owned by m_pEntities and invalid once that is reset.
  VoxelMeshEntityType* m_pKind = nullptr;
  std::vector<Entity> m_vecMeshes;
  Entity m_selector;
};

TEST_F(VoxelMeshPanel, SubtractiveRecoloursTheSelectedMeshesOrOnlyTheShownOne) {
  ASSERT_EQ(m_vecMeshes.size(), 4u);
  // The shown mesh is the last of the selection, so a change that reached only the shown one would
  // leave meshes 0 and 1 additive.
  m_pEntities->selectEntities({m_vecMeshes[0], m_vecMeshes[1], m_vecMeshes[2]});
  describe(m_vecMeshes[2]);
  clickOn(row("Subtractive").get("button"));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(mesh(i).bSubtractive) << i;
    EXPECT_EQ(mesh(i).uColour, VoxelMeshEntityType::kSubtractiveColour) << i;
  }
  // The fourth mesh is not selected and keeps both its flag and its colour.
  EXPECT_FALSE(mesh(3).bSubtractive);
  EXPECT_EQ(mesh(3).uColour, VoxelMeshEntityType::kAdditiveColour);
  EXPECT_TRUE(m_pKind->m_bVoxelisationWanted);

  // Without a selection the edit falls back to the mesh the panel was drawn for.
  m_pEntities->clearSelection();
  describe(m_vecMeshes[3]);
  // The box shows the value of mesh 3, still false, and not the true that the other meshes were
  // given before.
  EXPECT_FALSE(row("Subtractive").get("button")->castType<EditorCheckBox>()->getChecked());
  clickOn(row("Subtractive").get("button"));
  EXPECT_TRUE(mesh(3).bSubtractive);
  EXPECT_EQ(mesh(3).uColour, VoxelMeshEntityType::kSubtractiveColour);
}

TEST_F(VoxelMeshPanel, PriorityBlurAndMaterialApplyToTheVoxelMeshesOfAMixedSelection) {
  // The selector stands between the two meshes, so the edit has to step over it and go on to the
  // mesh behind it.
  m_pEntities->selectEntities({m_vecMeshes[0], m_selector, m_vecMeshes[1]});
  describe(m_vecMeshes[1]);
  EXPECT_TRUE(row("Priority").get("edit1")->castType<AdvanceEditBox>()->setValueFromText("250"));
  EXPECT_EQ(mesh(0).iPriority, 250);
  EXPECT_EQ(mesh(1).iPriority, 250);
  EXPECT_EQ(mesh(2).iPriority, 0);
  // Text above the range is accepted and the value limited, so the call still returns true.
  EXPECT_TRUE(row("Priority").get("edit1")->castType<AdvanceEditBox>()->setValueFromText("5000"));
  EXPECT_EQ(mesh(0).iPriority, 1000) << "limited to 1000";

  // The drop-down is set by the text of an item; "Gauss 5" stands for blur mode 5.
  EXPECT_TRUE(row("Blur mode").get("dropDown")->castType<AdvanceEditBox>()->setValueFromText("Gauss 5"));
  EXPECT_EQ(mesh(0).iBlurMode, 5);
  EXPECT_EQ(mesh(1).iBlurMode, 5);
  EXPECT_EQ(mesh(3).iBlurMode, 0);

  // Material 1 (the second button) is shown pressed; pressing the third sets material 2.
  describe(m_vecMeshes[1]);
  EXPECT_FALSE(materialButton(0)->mSelected);
  EXPECT_TRUE(materialButton(1)->mSelected);
  clickOn(materialButton(2));
  EXPECT_EQ(mesh(0).iMaterial, 2);
  EXPECT_EQ(mesh(1).iMaterial, 2);
  EXPECT_EQ(mesh(2).iMaterial, 1);
  // The pressed look belongs to the drawing, so the panel is drawn again before the buttons are
  // compared.
  describe(m_vecMeshes[1]);
  EXPECT_FALSE(materialButton(1)->mSelected);
  EXPECT_TRUE(materialButton(2)->mSelected);

  // The camera cut-out is the kind's own flag.
  clickOn(row("Camera Cutout").get("button"));
  // Kept once on the kind and not per mesh, so the selection plays no part in it.
  EXPECT_TRUE(m_pKind->m_bCameraCutout);
}

// Every drawing asks for a voxelisation, and the run that follows leaves unchanged meshes' voxels
// as they were computed and what a save writes as it was.
TEST_F(VoxelMeshPanel, EveryDrawingWantsAVoxelisationThatRedoesNothingUnchanged) {
  m_pKind->m_bVoxelisationOn = true;
  m_pKind->m_bVoxelisationWanted = true;
  stepUntilApplied(*m_pKind, 1);
  // A fatal failure inside the helper ends only the helper; without this check the test would go
  // on with a run that was never applied.
  if (HasFatalFailure()) return;
  // Applying the run has to clear the request, or the checks in the loop could not tell that a
  // drawing raised it.
  ASSERT_FALSE(m_pKind->m_bVoxelisationWanted);
  // Finds the cached samples by the mesh's entity id and returns an empty value when the cache has
  // no entry for it.
  const auto samplesOf = [this](size_t i) {
    const auto& cache = m_pKind->getVoxelCaches().m_mapVoxelCache;
    const auto it = cache.find(mesh(i).iEntityId);
    return it != cache.end() ? it->second.second : SharedSamples();
  };
  std::vector<SharedSamples> vecSamples;
  for (size_t i = 0; i < m_vecMeshes.size(); ++i) {
    vecSamples.push_back(samplesOf(i));
    // Two empty values would compare equal later, so each mesh must have samples before the loop
    // starts.
    ASSERT_TRUE(vecSamples.back()) << i;
  }
  const std::vector<terrain::CellVoxelChunk> vecSaved = m_pKind->getVoxelChunks();
  // An empty list would make the chunk comparison below pass without comparing anything.
  ASSERT_FALSE(vecSaved.empty());
  for (uint32_t uFrame = 0; uFrame < 3; ++uFrame) {
    describe(m_vecMeshes[1]);
    EXPECT_TRUE(m_pKind->m_bVoxelisationWanted) << uFrame;
    // The helper waits for a total, so the count so far plus one means exactly one more run, the
    // one this drawing asked for.
    stepUntilApplied(*m_pKind, m_pKind->getAppliedRuns() + 1);
    if (HasFatalFailure()) return;
    for (size_t i = 0; i < m_vecMeshes.size(); ++i)
      EXPECT_EQ(samplesOf(i), vecSamples[i]) << "mesh " << i << " voxelised again in frame " << uFrame;
    const std::vector<terrain::CellVoxelChunk> vecNow = m_pKind->getVoxelChunks();
    // Has to be fatal, since the loop below indexes both lists with the same number. The chunks
    // must also come back in the same order.
    ASSERT_EQ(vecNow.size(), vecSaved.size()) << uFrame;
    for (size_t u = 0; u < vecNow.size(); ++u)
      EXPECT_TRUE(vecNow[u].x == vecSaved[u].x && vecNow[u].y == vecSaved[u].y &&
                  vecNow[u].z == vecSaved[u].z && vecNow[u].voxels == vecSaved[u].voxels)
          << "chunk " << u << " in frame " << uFrame;
  }
}

// The panel over the editor's voxel terrain: a world drawn with the shipped voxel material set,
// the standard ground set registered beside it.
class VoxelMeshPanelOverTerrain : public VoxelMeshPanel {
protected:
  static constexpr uint16_t kWorld = 0xFF00;
  static constexpr const char* kStandard = "$GAME_DATA/Terrain/Materials/gnd_standard_materialset.json";
  // The base fixture comes first, because the last line here needs its kind.
  void SetUp() override {
    VoxelMeshPanel::SetUp();
    m_manager.emplace();
    VoxelTerrainDescription description;
    description.max = Vec3(64.0f, 64.0f, 64.0f);
    description.groundMaterialSetPath = VoxelMeshEntityType::kGameVoxelMaterialSet;
    description.flags = 0x2;
    m_manager->addWorld(kWorld, nullptr, description);
    // Registering the set only makes it available for choosing; the world stays bound to the voxel
    // set named in its description.
    m_uStandard = m_manager->registerGroundMaterialSet(kStandard);
    m_uVoxel = m_manager->findWorld(kWorld)->uGroundMaterialSet;
    // Ties the kind to the world. From here on the panel takes its material buttons and the
    // "Material Set" row from the set bound there.
    m_pKind->m_uVoxelWorldId = kWorld;
  }
  void TearDown() override {
    m_manager.reset();
    VoxelMeshPanel::TearDown();
  }
  // The tiles are drawn without a label, so the key alone finds them. The result is null when the
  // tile was not drawn, which one test relies on.
  WidgetLayout::Row* tileRow(int i) {
    static const char* kKey = "texbuttn";
    return m_pLayout->findRow(m_pLayout->rowId(nullptr, kKey + i));
  }
  // Gives null both for a missing row and for a skin of another type, so callers check it before
  // use.
  TextureSubSkin* tileSkin(int i) {
    WidgetLayout::Row* pRow = tileRow(i);
    return pRow != nullptr ? dynamic_cast<TextureSubSkin*>(pRow->get("tbox")->getSubWidgetMain()) : nullptr;
  }
  AdvanceEditBox* setBox() { return row("Material Set").get("dropDown")->castType<AdvanceEditBox>(); }

  std::optional<VoxelTerrainManager> m_manager;
  uint32_t m_uStandard = 0, m_uVoxel = 0;
};

TEST_F(VoxelMeshPanelOverTerrain, MaterialButtonsShowTheBoundSetsLayersAndTheSetRowBindsTheChosenSet) {
  ASSERT_NE(m_uVoxel, 0u) << "the shipped voxel material set loads";
  ASSERT_NE(m_uStandard, 0u);
  // With equal ids the checks after each switch could not tell one set from the other.
  ASSERT_NE(m_uVoxel, m_uStandard);
  EXPECT_EQ(m_manager->getGroundMaterialSet(m_uVoxel).m_vecNames,
            (std::vector<std::string>{"Clay", "Moss", "Slate"}));
  describe(m_vecMeshes[1]);
  // Three tiles of the set's colour maps, layer by layer, the mesh's material (1) framed; no named
  // buttons.
  const TerrainGroundMaterialSet& voxelSet = m_manager->getGroundMaterialSet(m_uVoxel);
  for (int i = 0; i < 3; ++i) {
    TextureSubSkin* pSkin = tileSkin(i);
    ASSERT_NE(pSkin, nullptr) << i;
    // All tiles use the set's one array texture and differ only in the slice, which is the layer's
    // index.
    EXPECT_EQ(pSkin->mSlice, i);
    EXPECT_EQ(pSkin->mTexture, voxelSet.m_pDiffuseArray);
    EXPECT_EQ(tileRow(i)->get("tboxSelection")->getVisible(), i == 1) << i;
    EXPECT_EQ(tileRow(i)->toolTip, " " + voxelSet.m_vecNames[size_t(i)] + " ");
    static const char* kKey = "texbuttn";
    const std::string sLabel = "Material " + std::to_string(i + 1);
    // Looks for the button as it is drawn without a terrain, by label and key, and expects none:
    // the tiles replace these buttons.
    EXPECT_EQ(m_pLayout->findRow(m_pLayout->rowId(&sLabel, kKey + i)), nullptr) << sLabel;
  }
  // Nothing is selected, so the click changes only mesh 1, the one shown, from material 1 to 2.
  clickOn(tileRow(2)->get("tbox"));
  EXPECT_EQ(mesh(1).iMaterial, 2);
  EXPECT_TRUE(m_pKind->m_bVoxelisationWanted);

  // The row names the manager's sets and shows the bound one; each choice binds its set, a name
  // that is none of them falls back to the first item.
  EXPECT_EQ(setBox()->getValueText(), "Voxel Earth");
  struct Choice {
    const char* szText;
    uint32_t uBound;
  };
  // Goes to the other set and back, so each known name has to cause a real change at least once.
  const Choice arrChoices[] = {{"Standard", m_uStandard},
                               {"Voxel Earth", m_uVoxel},
                               {"Standard", m_uStandard},
                               {"No such set", m_uStandard}};
  for (const Choice& choice : arrChoices) {
    setBox()->setValueFromText(choice.szText);
    EXPECT_EQ(m_manager->findWorld(kWorld)->uGroundMaterialSet, choice.uBound) << choice.szText;
    // The set is recorded in two places, the manager's entry and the world's octree, and a switch
    // has to update both.
    EXPECT_EQ(m_manager->findWorld(kWorld)->pWorld->getOctree().getMaterialSet(), choice.uBound)
        << choice.szText;
  }
  describe(m_vecMeshes[1]);
  EXPECT_EQ(setBox()->getValueText(), "Standard");
  EXPECT_EQ(tileRow(0)->toolTip, " Grass ");
}

// With nothing selected the panel shows the mesh it showed last; after each switch of the "Material
// Set" row and the redraw it brings, the row reads the set now bound and the buttons are its layers.
TEST_F(VoxelMeshPanelOverTerrain, AfterASwitchWithNothingSelectedTheSetRowShowsTheSetNowBound) {
  ASSERT_TRUE(m_pEntities->getSelection().empty());
  describe(m_vecMeshes[1]);
  // Reads the caption, the text on screen, where the test above asks for the box's value.
  EXPECT_EQ(setBox()->getCaption().asUTF8(), "Voxel Earth");
  const struct {
    const char* szPicked;
    const char* szShown;
    uint32_t uBound;
  } arrSwitches[] = {{"Standard", "Standard", m_uStandard},
                     {"Voxel Earth", "Voxel Earth", m_uVoxel},
                     {"No such set", "Standard", m_uStandard}};
  for (const auto& test : arrSwitches) {
    SCOPED_TRACE(test.szPicked);
    setBox()->setValueFromText(test.szPicked);
    // Stands for the redraw after a switch; the caption and the tiles are compared only after it.
    describe(m_vecMeshes[1]);
    EXPECT_EQ(m_manager->findWorld(kWorld)->uGroundMaterialSet, test.uBound);
    EXPECT_EQ(setBox()->getCaption().asUTF8(), test.szShown) << "what the row shows";
    ASSERT_NE(tileSkin(0), nullptr);
    // The tile's texture has to come from the newly bound set, so a tile left over from the
    // drawing before would fail.
    EXPECT_EQ(tileSkin(0)->mTexture, m_manager->getGroundMaterialSet(test.uBound).m_pDiffuseArray);
  }
}

TEST_F(VoxelMeshPanelOverTerrain, AnUnknownBoundSetIsReportedAndDrawsNoMaterialButtons) {
  // Collects the assertion the panel raises, so the test can go on and look at what was drawn.
  AssertCapture asserts;
  // Writes an id that no registration returned straight into the world's entry, going round the
  // row that only offers known sets.
  m_manager->findWorld(kWorld)->uGroundMaterialSet = 777;
  describe(m_vecMeshes[0]);
  // The text is the asserted condition together with its message, so rewording either in the panel
  // needs the same change here.
  EXPECT_TRUE(asserts.saw("materialSetItr != materialSets.end() && \"Unknown material set bound\""));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(tileRow(i), nullptr) << i;
  // The rest of the panel is drawn.
  row("Camera Cutout");
  // These calls are checks in themselves, as row() reports a failure when the row is missing. The
  // unknown set costs the tiles but not the rows after them.
  row("Material Set");
}

TEST_F(VoxelMeshPanel, AnIdWithoutAMeshDrawsNothing) {
  AssertCapture asserts;
  // The handle is put together by hand with the right kind and an id that no entity has.
  describe(Entity{999, m_pKind});
  // The lookup fails before the first row is added, so the layout stays empty and is not left half
  // drawn.
  EXPECT_TRUE(m_pLayout->getRows().empty());
  EXPECT_TRUE(asserts.saw("pSelected"));
}

} // namespace

} // namespace voxel_mesh_panel_test

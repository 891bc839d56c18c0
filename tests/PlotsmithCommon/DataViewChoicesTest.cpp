// The names a data view offers for a string member by its "optionsCategory": each of the six
// sources with its manager present (names and order) and absent (nothing), and the choices a data
// view row opens in its menu for a physics material.
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DataFolderGuiFixture.h"
#include "MyGuiCommon/DynamicDataEdit.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorMenu.h"
#include "PlotsmithCommon/ShapeOptionSources.h"
#include "core/Util.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"
#include "effect/AudioManager.h"
#include "effect/EffectManager.h"
#include "effect/ParticleSystemManager.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeManager.h"

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

namespace data_view_choices_test {

namespace {

// Each plain member pairs with a "_meta" sibling whose optionsCategory names the source its
// choices come from. The members sit directly under the root, which optionsOf relies on when it
// builds a key.
constexpr const char* kTemplate = R"({
  "template_meta": {"name": "Choices", "pattern": ["*.choices.json"]},
  "sound": "", "sound_meta": {"type": "string", "optionsCategory": "audio"},
  "burst": "", "burst_meta": {"type": "string", "optionsCategory": "particle"},
  "surface": "", "surface_meta": {"type": "string", "optionsCategory": "physicsMaterial"},
  "turns": "", "turns_meta": {"type": "string", "optionsCategory": "rotationSet"},
  "impact": "", "impact_meta": {"type": "string", "optionsCategory": "effect"},
  "curve": "", "curve_meta": {"type": "string", "optionsCategory": "easing"}
})";

class DataViewChoicesTest : public DataFolderGuiFixture {
protected:
  // The order matters: the base fixture is set up before the first writeFile, and both template
  // files are written before the manager is constructed from the list's path.
  void SetUp() override {
    DataFolderGuiFixture::SetUp();
    writeFile("Templates/choices.json", kTemplate);
    writeFile("Templates/template_list.json",
              R"({ "template_list" : [ "$GAME_DATA/Templates/choices.json" ] })");
    m_pManager = std::make_unique<DynamicDataManager>("$GAME_DATA/Templates/template_list.json");
    ASSERT_FALSE(m_pManager->getTemplates().empty());
    m_pDocument = std::make_unique<DynamicData::Document>(m_pManager->getTemplates().front().get());
    // An empty JSON object stands in for a file, so no value in the document comes from disk.
    m_pManager->readDocument(*m_pDocument, Json::Value(Json::objectValue), nullptr);
    plotsmith::registerShapeOptionSources();
  }
  void TearDown() override {
    // The view was handed a raw pointer to the document, so it goes first. It is null in a test
    // that opens no view.
    if (m_pView != nullptr) MyGUI::WidgetManager::getInstance().destroyWidget(m_pView);
    // Sources are registered through static calls and not held by the fixture, so these two are
    // replaced with an empty one before the next test.
    DynamicDataEdit::registerOptionSource("physicsMaterial", {});
    DynamicDataEdit::registerOptionSource("rotationSet", {});
    // The document was built on a template pointer obtained from the manager, so it is released
    // before the manager.
    m_pDocument.reset();
    m_pManager.reset();
    DataFolderGuiFixture::TearDown();
  }

  // The key is the member's name hash chained onto the root hash, so this reaches top-level
  // members; a nested one would need its parent's path hash instead.
  std::vector<std::string> optionsOf(const char* szMember) const {
    const uint64_t uKey = DynamicData::chainHash(DynamicData::nameHash(szMember), DynamicData::rootHash());
    return DynamicDataEdit::valueOptions(*m_pDocument, uKey);
  }

  // Every manager the sources read, filled with names out of order.
  void startManagers() {
    m_pAudio = std::make_unique<AudioManager>();
    Json::Value events(Json::arrayValue);
    for (const char* szEvent : {"thud", "Alarm", "beep"}) {
      Json::Value event(Json::objectValue);
      event["audio event"] = std::string("event:/") + szEvent;
      event["game event"] = szEvent;
      events.append(event);
    }
    m_pAudio->readEvents(events);

    m_pParticles = std::make_unique<ParticleSystemManager>();
    m_pParticles->init();
    ParticleScene* pScene = m_pParticles->getParticleScene(0);
    ASSERT_NE(pScene, nullptr);
    // "smoke" is added twice, while the expected list holds it once: equal names must collapse
    // into one choice.
    for (const char* szSystem : {"smoke", "Sparks", "dust", "smoke"}) {
      auto pDefinition = std::make_unique<ParticleSystemDefinition>();
      pDefinition->sName = szSystem;
      pScene->m_vecDefinitions.push_back(std::move(pDefinition));
    }

    m_pEffects = std::make_unique<EffectManager>();
    for (const char* szEffect : {"zap", "Boom", "air"})
      m_pEffects->addDefinition(szEffect, 4);

    // The ids disagree with the alphabet and span two objects. Sorting by id would give Default,
    // Wood, Metal, glass; the test expects Default, Metal, Wood, glass, so names decide the order.
    writeFile("Objects/Database/material_ids.json",
              R"({"idList": [{"Wood": 2, "Default": 1}, {"Metal": 3, "glass": 4}]})");
    m_pMaterials = std::make_unique<MaterialIdManager>();

    writeFile("Objects/Database/rotationsets.json", R"({"rotationSet": [
        {"name": "SquareBlock", "rotation": [{"up": "Z", "east": "X"}]},
        {"name": "PropY", "rotation": [{"up": "Z", "east": "Y"}]},
        {"name": "Pipe", "rotation": [{"up": "-Z", "east": "X"}]}]})");
    m_pShapes = std::make_unique<ShapeManager>();
  }
  // Releases the managers in the reverse of the order startManagers creates them.
  void stopManagers() {
    m_pShapes.reset();
    m_pMaterials.reset();
    m_pEffects.reset();
    m_pParticles.reset();
    m_pAudio.reset();
  }

  std::unique_ptr<DynamicDataManager> m_pManager;
  std::unique_ptr<DynamicData::Document> m_pDocument;
  std::unique_ptr<AudioManager> m_pAudio;
  std::unique_ptr<ParticleSystemManager> m_pParticles;
  std::unique_ptr<EffectManager> m_pEffects;
  std::unique_ptr<MaterialIdManager> m_pMaterials;
  std::unique_ptr<ShapeManager> m_pShapes;
  DynamicDataView* m_pView = nullptr;
};

TEST_F(DataViewChoicesTest, EachCategoryOffersItsManagersNamesAndNothingWithoutIt) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* szMember;
    Names vecNames; // with the managers
  };
  // Expected order is case-sensitive, capitals ahead of small letters: "Sparks" precedes "dust",
  // where a case-blind sort would give dust, smoke, Sparks.
  const Case arrCases[] = {
      {"sound", {"Alarm", "beep", "thud"}},
      {"burst", {"Sparks", "dust", "smoke"}},
      {"surface", {"Default", "Metal", "Wood", "glass"}},
      {"turns", {"Pipe", "PropY", "SquareBlock"}},
      {"impact", {"Boom", "air", "zap"}},
  };
  startManagers();
  for (const Case& c : arrCases)
    EXPECT_EQ(optionsOf(c.szMember), c.vecNames) << c.szMember;
  // The easing names are checked apart from the table because they must survive stopManagers; the
  // size and both ends pin the list without spelling it out.
  const Names vecCurve = optionsOf("curve");
  ASSERT_EQ(vecCurve.size(), 41u);
  EXPECT_EQ(vecCurve.front(), "linear");
  EXPECT_EQ(vecCurve.back(), "easeInOutBounce");

  stopManagers();
  // The same document and keys are queried again, so a list cached during the first round would
  // fail here.
  for (const Case& c : arrCases)
    EXPECT_TRUE(optionsOf(c.szMember).empty()) << c.szMember << " without its manager";
  EXPECT_EQ(optionsOf("curve").size(), 41u) << "the easing names need no manager";
  // Registration is independent of the managers' lifetime: the sources stay registered and simply
  // offer nothing.
  EXPECT_TRUE(plotsmith::hasShapeOptionSources());
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(DataViewChoicesTest, APhysicsMaterialRowOpensTheMaterialNamesInItsMenu) {
  startManagers();
  m_pView = MyGUI::Gui::getInstance()
                .createWidgetT("DynamicDataView", "WhiteSkin", MyGUI::IntCoord(100, 60, 600, 600),
                               MyGUI::Align::Default, "Overlapped")
                ->castType<DynamicDataView>();
  m_pView->setData(m_pDocument.get(), nullptr, DynamicData::rootHash(), UidNil);
  frame();
  const uint64_t uKey = DynamicData::chainHash(DynamicData::nameHash("surface"), DynamicData::rootHash());
  AdvanceEditBox* pBox = nullptr;
  MyGUI::Widget* pPanel = m_pView->getContentPanel();
  // A row's label can carry the same key as its value, so the key alone is not enough: isKeyLabel
  // and the widget type pick out the edit box. Passing false makes getUserData return null for a
  // child with other user data instead of throwing.
  for (size_t i = 0; i < pPanel->getChildCount() && pBox == nullptr; ++i) {
    MyGUI::Widget* pChild = pPanel->getChildAt(i);
    const auto* pData = pChild->getUserData<DynamicDataView::WidgetUserData>(false);
    if (pData != nullptr && pData->key == uKey && pData->isKeyLabel == 0 && pChild->isType<AdvanceEditBox>())
      pBox = pChild->castType<AdvanceEditBox>();
  }
  ASSERT_NE(pBox, nullptr);
  EXPECT_TRUE(pBox->hasChoices());
  clickWidget(pBox);
  frame();
  EditorContextMenu* pMenu = EditorContextMenu::getInstance();
  ASSERT_NE(pMenu, nullptr);
  EXPECT_TRUE(pMenu->getVisible());
  EXPECT_EQ(pMenu->mOwner, pBox);
  for (const char* szName : {"Default", "Metal", "Wood", "glass"})
    EXPECT_NE(pMenu->findButton(szName), nullptr) << szName;
  // "Sparks" is loaded in the particle manager at this point, so its absence shows the menu is
  // limited to the member's own category.
  EXPECT_EQ(pMenu->findButton("Sparks"), nullptr);
  clickWidget(pMenu->findButton("Metal"));
  frame();
  EXPECT_EQ(pBox->getValueText(), "Metal");
  // Without this call the managers would live until the fixture's destructor, which runs after
  // TearDown.
  stopManagers();
}

} // namespace

} // namespace data_view_choices_test

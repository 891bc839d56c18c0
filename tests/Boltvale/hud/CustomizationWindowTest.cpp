// The character customisation window on the shipped layouts and garment pictures: the tabs show
// their category's garments (the current one marked, its title beside the category), the swatches
// of the face and the hair above the garments, which move down to make room; the separators next
// to the current tab stretch across it; a garment, a swatch or the other body changes the record
// and is reported; the pictures follow the body for the face and hair only; and a rebuild keeps
// the grid's place.
#include "Boltvale/hud/CharacterCustomizationGui.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CustomizationDescriptions.h"
#include "character/GarmentUnlocks.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace customization_window_test {

namespace {

const Uuid kShirt = Uuid::fromString("47ee844c-0028-404d-9293-1b4f3df8a4ea");
const Uuid kJacket = Uuid::fromString("6413e3f6-1eb9-4bf4-8c17-88f32e31f458");
const Uuid kCap = Uuid::fromString("420ea3ba-f09b-44ce-9e4c-7040ef057a0c");

class GuiData : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
    vecOut.push_back({"$GAME_DATA/Textures/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut = {"$GAME_DATA/Gui/GuiConfig.xml"};
  }
};

class Window : public CharacterCustomizationGui {
public:
  void onBack() override { ++m_iBacks; }
  void onCustomizationChanged(const CharacterCustomization& customization) override {
    m_vecReported.push_back(customization);
  }
  int m_iBacks = 0;
  std::vector<CharacterCustomization> m_vecReported;
};

class CustomizationWindow : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    m_sSavedUserPath = g_sUserPath;
    m_sSavedCharacterPath = g_sCharacterPath;
    g_sUserPath = m_dir.str();
    g_sCharacterPath = (m_dir.path() / "character").string();
    GarmentUnlocks::setUserIdSource([] { return uint64_t(0x0123456789abcdefull); });
    m_pCatalogue =
        std::make_unique<CharacterCustomizationManager>(CharacterCustomizationManager::kCataloguePath);
    // The user has earned the jacket (the cap stays locked).
    ASSERT_TRUE(GarmentUnlocks::grantItem(kJacket)) << m_log.all();
    m_descriptions.load("English");
    ASSERT_EQ(m_device.createHeadless(1280, 720), rend::DeviceResult::Ok);
    m_pGui = std::make_unique<GuiSystemManager>(&m_additions, true);
    m_pGui->setGraphicsDevice(m_device.getGpuDevice());
    ASSERT_TRUE(m_pGui->createPlatform(1280, 720));
    // The English texts of the category tags.
    for (const auto& [szTag, szText] : {std::pair{"CHARACTER_CUSTOMIZATION_CATEGORY_FACE", "Face"},
                                        {"CHARACTER_CUSTOMIZATION_CATEGORY_HAIR", "Hair"},
                                        {"CHARACTER_CUSTOMIZATION_CATEGORY_HAIR_FACIAL", "Facial hair"},
                                        {"CHARACTER_CUSTOMIZATION_CATEGORY_HATS", "Hats"},
                                        {"CHARACTER_CUSTOMIZATION_CATEGORY_TORSO", "Torso"}})
      MyGUI::LanguageManager::getInstance().addUserTag(szTag, szText);
  }
  void TearDown() override {
    if (m_pGui) m_pGui->shutdown();
    GarmentUnlocks::setUserIdSource({});
    g_sUserPath = m_sSavedUserPath;
    g_sCharacterPath = m_sSavedCharacterPath;
  }

  MyGUI::Widget* find(Window& window, const char* szName) {
    return window.getMainPanel()->findWidget(szName);
  }
  void click(Window& window, const char* szName) {
    MyGUI::Widget* p = find(window, szName);
    ASSERT_NE(p, nullptr) << szName;
    p->_riseMouseButtonClick();
  }
  std::vector<Uuid> garmentsShown(Window& window) {
    std::vector<Uuid> vec;
    MyGUI::ItemBox* pGrid = window.getFeatureGrid();
    for (size_t u = 0; u < pGrid->getItemCount(); ++u)
      vec.push_back(pGrid->getItemDataAt<CharacterCustomizationGuiItem>(u)->uuid);
    return vec;
  }
  std::string caption(Window& window, const char* szName) {
    auto* p = find(window, szName)->castType<MyGUI::TextBox>();
    return p->getCaption().asUTF8();
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_dir;
  std::string m_sSavedUserPath, m_sSavedCharacterPath;
  DirectoryManager m_directories;
  std::unique_ptr<CharacterCustomizationManager> m_pCatalogue;
  CustomizationDescriptions m_descriptions;
  rend::D3D11Device m_device;
  GuiData m_additions;
  std::unique_ptr<GuiSystemManager> m_pGui;
};

TEST_F(CustomizationWindow,
       EachTabShowsItsGarmentsWithTheWornOneMarkedAndTitledAndTheSwatchesWhereTheCategoryHasThem) {
  Window window;
  window.initialize();
  ASSERT_NE(window.getMainPanel(), nullptr);
  ASSERT_NE(window.getFeatureGrid(), nullptr);
  window.open();
  const double dScale = m_pGui->getGuiHeight() / 1080.0;
  const int32_t iReferenceTop = window.getFeatureGrid()->getTop() - int32_t(std::lround(55.0 * dScale));
  struct Row {
    const char* szTab;
    std::vector<Uuid> vecGarments;
    bool bSwatches;
    int32_t iStep;
    std::string sType, sName;
  } const rows[] = {
      // Face first: its grid sits one swatch row down.
      {"Face", {CharacterCustomization::defaultGarment(0)}, true, 1, "Face: ", "Classic Face"},
      {"Hair", {CharacterCustomization::defaultGarment(1)}, true, 2, "Hair: ", "Classic Hair"},
      // Facial hair has no garment: "Empty" alone.
      {"FacialHair", {Uuid{}}, false, 0, "Facial hair: ", "None"},
      // The locked cap is not offered.
      {"Hats", {Uuid{}}, false, 0, "Hats: ", "None"},
      {"Torso", {kShirt, kJacket}, false, 0, "Torso: ", "Classic Shirt"},
  };
  for (const Row& row : rows) {
    click(window, row.szTab);
    EXPECT_EQ(garmentsShown(window), row.vecGarments) << row.szTab;
    EXPECT_EQ(window.getColorGrid()->getVisible(), row.bSwatches) << row.szTab;
    EXPECT_EQ(window.getFeatureGrid()->getTop(),
              iReferenceTop + int32_t(std::lround(row.iStep * 55.0 * dScale)))
        << row.szTab << " at a GUI height of " << m_pGui->getGuiHeight();
    EXPECT_EQ(caption(window, "FeatureType"), row.sType);
    EXPECT_EQ(caption(window, "FeatureName"), row.sName) << row.szTab;
    // The worn garment is the grid's selection, its cell marked.
    const size_t uSelected = window.getFeatureGrid()->getIndexSelected();
    ASSERT_LT(uSelected, row.vecGarments.size()) << row.szTab;
    EXPECT_EQ(row.vecGarments[uSelected],
              window.getCustomization().garments[size_t(window.getCurrentCategory())]);
  }
  // The separators next to the current tab (Torso) stretch across it, the others keep their layout.
  MyGUI::Widget* pTorso = find(window, "Torso");
  for (const char* szLine : {"Line5", "Line6"}) {
    EXPECT_EQ(find(window, szLine)->getLeft(), 0) << szLine;
    EXPECT_EQ(find(window, szLine)->getWidth(), pTorso->getWidth()) << szLine;
  }
  EXPECT_GT(find(window, "Line1")->getLeft(), 0);
  EXPECT_LT(find(window, "Line1")->getWidth(), pTorso->getWidth());
  // The vertical rule is broken at the tab.
  EXPECT_EQ(find(window, "UpperLine")->getBottom(), pTorso->getTop());
  EXPECT_EQ(find(window, "LowerLine")->getTop(), pTorso->getBottom());
  EXPECT_TRUE(window.m_vecReported.empty()) << "showing a category changes nothing";
}

TEST_F(CustomizationWindow, AGarmentASwatchAndTheBodyChangeTheRecordAndAreReported) {
  Window window;
  window.initialize();
  window.open();
  click(window, "Torso");
  MyGUI::ItemBox* pGrid = window.getFeatureGrid();
  pGrid->setIndexSelected(1);
  pGrid->eventMouseItemActivate(pGrid, 1);
  ASSERT_EQ(window.m_vecReported.size(), 1u);
  EXPECT_EQ(window.m_vecReported.back().garments[CustomizationCategory_Torso], kJacket);
  EXPECT_EQ(caption(window, "FeatureName"), "Trial Jacket");
  // A press beside the cells changes nothing.
  pGrid->eventMouseItemActivate(pGrid, MyGUI::ITEM_NONE);
  EXPECT_EQ(window.m_vecReported.size(), 1u);

  click(window, "Hair");
  MyGUI::ItemBox* pSwatches = window.getColorGrid();
  ASSERT_GE(pSwatches->getItemCount(), 2u);
  MyGUI::IBNotifyItemData press(1, MyGUI::IBNotifyItemData::MousePressed, 0, 0, MyGUI::MouseButton::Left);
  pSwatches->eventNotifyItem(pSwatches, press);
  EXPECT_EQ(window.getCustomization().colourIndex[CustomizationCategory_Hair], 1u);
  EXPECT_EQ(pSwatches->getIndexSelected(), 1u);
  // A press on the empty part of the grid keeps the swatch and reports it again.
  MyGUI::IBNotifyItemData beside(MyGUI::ITEM_NONE, MyGUI::IBNotifyItemData::MousePressed, 0, 0,
                                 MyGUI::MouseButton::Left);
  pSwatches->setIndexSelected(MyGUI::ITEM_NONE);
  pSwatches->eventNotifyItem(pSwatches, beside);
  EXPECT_EQ(pSwatches->getIndexSelected(), 1u);
  ASSERT_EQ(window.m_vecReported.size(), 3u);
  EXPECT_EQ(window.m_vecReported.back().colourIndex[CustomizationCategory_Hair], 1u);

  click(window, "Female");
  ASSERT_EQ(window.m_vecReported.size(), 4u);
  EXPECT_EQ(window.m_vecReported.back().characterType, 1);
  EXPECT_EQ(window.m_vecReported.back().garments[CustomizationCategory_Torso], kJacket) << "garments stay";
  click(window, "Back");
  EXPECT_EQ(window.m_iBacks, 1);
}

TEST_F(CustomizationWindow, PicturesFollowTheBodyForTheFaceAndHairOnlyAndEveryShownGarmentHasOne) {
  struct Row {
    Uuid garment;
    int32_t iCategory;
    uint8_t uGender;
    std::string sIcon;
  } const rows[] = {
      {CharacterCustomization::defaultGarment(0), CustomizationCategory_Face, 1,
       CharacterCustomization::defaultGarment(0).toString() + "_female"},
      {CharacterCustomization::defaultGarment(1), CustomizationCategory_Hair, 1,
       CharacterCustomization::defaultGarment(1).toString() + "_female"},
      {CharacterCustomization::defaultGarment(1), CustomizationCategory_Hair, 0,
       CharacterCustomization::defaultGarment(1).toString() + "_male"},
      {kShirt, CustomizationCategory_Torso, 1, kShirt.toString() + "_male"},
      {Uuid{}, CustomizationCategory_FacialHair, 1, "4fd6672e-27b6-42c6-8ba6-60837087a641_male"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(CharacterCustomizationGui::iconName(row.garment, row.iCategory, row.uGender), row.sIcon);
  // Every garment the window offers, for either body, finds its picture in the shipped image set.
  GarmentUnlocks::grantItem(kCap);
  Window window;
  window.initialize();
  window.open();
  for (const char* szGender : {"Male", "Female"}) {
    click(window, szGender);
    for (const char* szTab : CharacterCustomizationGui::kTabNames) {
      click(window, szTab);
      MyGUI::ItemBox* pGrid = window.getFeatureGrid();
      for (size_t u = 0; u < pGrid->getItemCount(); ++u) {
        MyGUI::Widget* pCell = pGrid->getWidgetByIndex(u);
        ASSERT_NE(pCell, nullptr);
        auto* pIcon = pCell->findWidget("ItemIcon")->castType<MyGUI::ImageBox>();
        EXPECT_GT(pIcon->getItemCount(), 0u) << szGender << " " << szTab << " cell " << u;
      }
    }
  }
}

TEST_F(CustomizationWindow, ASavedColourPastThePaletteBecomesTheFirstAndARebuildKeepsTheGridsPlace) {
  Window window;
  // A record whose colour the palette no longer holds (a palette made shorter since).
  window.getCustomization().colourIndex[CustomizationCategory_Face] = 40;
  window.initialize();
  EXPECT_EQ(window.getCustomization().colourIndex[CustomizationCategory_Face], 0u);
  EXPECT_EQ(window.getCurrentColorIndex(), 0u);
  EXPECT_TRUE(window.m_vecReported.empty());
  click(window, "Backpack");
  const MyGUI::IntCoord place = window.getFeatureGrid()->getCoord();
  // The last tab stretches the last two separators only.
  EXPECT_EQ(find(window, "Line10")->getLeft(), 0);
  EXPECT_EQ(find(window, "Line9")->getLeft(), 0);
  EXPECT_GT(find(window, "Line8")->getLeft(), 0);
  // Taken down with the pointer over a button, which is told it lost the pointer as it goes.
  window.open();
  const MyGUI::IntCoord female = find(window, "Female")->getAbsoluteCoord();
  MyGUI::InputManager::getInstance().injectMouseMove(female.left + female.width / 2,
                                                     female.top + female.height / 2, 0);
  ASSERT_EQ(MyGUI::InputManager::getInstance().getMouseFocusWidget(), find(window, "Female"));
  window.shutdown();
  window.initialize();
  click(window, "Backpack");
  EXPECT_EQ(window.getFeatureGrid()->getCoord(), place);
  window.shutdown();
}

} // namespace

} // namespace customization_window_test

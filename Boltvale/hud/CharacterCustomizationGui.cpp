/*
 * Drives the window from one working record: the constructor loads it, clicks on the gender
 * buttons and in the grids edit it, and the handlers pass it to onCustomizationChanged. initialize
 * loads the layouts, connects the handlers and ends in selectCategory, which refills the grids for
 * a tab. The draw handlers read the current category and the record afresh for each cell, so state
 * has to change before a redraw. Lengths are scaled from a 1080-line GUI. shutdown drops widgets
 * and wrappers but keeps the record, and a new initialize builds the window around it again.
 */
#include "Boltvale/hud/CharacterCustomizationGui.h"

#include "Boltvale/options/KeyBindings.h"
#include "character/CustomizationDescriptions.h"
#include "character/CustomizationTables.h"
#include "character/GarmentUnlocks.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/input/InputEvent.h"
#include "core/io/BitStream.h"
#include "core/io/PathGlobals.h"
#include "core/io/ReplaceFile.h"
#include "gui/CompoundButton.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/RadioButtonSet.h"

#include <MyGUI.h>

#include <cmath>
#include <cstdio>

namespace {

namespace H = GuiHelpersCommon;

// The separators of the tab column and the tabs each one touches.
struct LineTabs {
  const char* szLine;
  // A null entry marks an outer end of the column, where the separator touches one tab instead of
  // two; buildTabs skips it.
  std::array<const char*, 2> arrTabs;
};
constexpr LineTabs kLineTabs[] = {
    {"Line1", {"Face", nullptr}},      {"Line2", {"Face", "Hair"}},  {"Line3", {"Hair", "FacialHair"}},
    {"Line4", {"FacialHair", "Hats"}}, {"Line5", {"Hats", "Torso"}}, {"Line6", {"Torso", "Gloves"}},
    {"Line7", {"Gloves", "Legs"}},     {"Line8", {"Legs", "Shoes"}}, {"Line9", {"Shoes", "Backpack"}},
    {"Line10", {"Backpack", nullptr}},
};

// Without a GUI manager the height counts as 1080, which makes every scale factor 1.
float guiHeight() {
  return g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 1080.0f;
}

// A length given for a 1080-line GUI, in pixels of this one.
int32_t scaled(float fLength) { return int32_t(std::lround(fLength * guiHeight() / 1080.0f)); }

MyGUI::Colour myguiColour(const Color& c) { return MyGUI::Colour(c.r, c.g, c.b, 1.0f); }

// The false argument makes castType return null for a widget of another type instead of throwing,
// so callers need just one null test.
MyGUI::Button* asButton(MyGUI::Widget* p) {
  return p != nullptr ? p->castType<MyGUI::Button>(false) : nullptr;
}

// Reaches direct children only. They do not take the mouse themselves once makeCell has run, so
// this forwarded event is how they learn of the pointer.
void raiseFocusOnChildren(MyGUI::Widget* pSender, MyGUI::Widget* pOld) {
  for (size_t u = 0; u < pSender->getChildCount(); ++u)
    pSender->getChildAt(u)->_riseMouseSetFocus(pOld);
}

void raiseLostFocusOnChildren(MyGUI::Widget* pSender, MyGUI::Widget* pNew) {
  for (size_t u = 0; u < pSender->getChildCount(); ++u)
    pSender->getChildAt(u)->_riseMouseLostFocus(pNew);
}

// The item takes the pointer for its children, which show its hover state with it; it never takes
// the keyboard.
void makeCell(MyGUI::Widget* pItem) {
  // Has to run after the item's layout is loaded, because the loop below handles the children that
  // exist at this moment. The focus delegates are added, not assigned, so it runs once per created
  // item.
  pItem->setNeedKeyFocus(false);
  for (size_t u = 0; u < pItem->getChildCount(); ++u)
    pItem->getChildAt(u)->setNeedMouseFocus(false);
  pItem->eventMouseSetFocus += MyGUI::newDelegate(&raiseFocusOnChildren);
  pItem->eventMouseLostFocus += MyGUI::newDelegate(&raiseLostFocusOnChildren);
}

} // namespace

// Each name serves both as the widget name looked up in the layout and as the key from which the
// category index and label are found.
const std::array<const char*, CustomizationCategory_COUNT> CharacterCustomizationGui::kTabNames = {
    "Face", "Hair", "FacialHair", "Hats", "Torso", "Gloves", "Legs", "Shoes", "Backpack"};

CharacterCustomizationGui::CharacterCustomizationGui() : m_customization(loadUserCustomization()) {}

CharacterCustomizationGui::~CharacterCustomizationGui() = default;

CharacterCustomization CharacterCustomizationGui::loadUserCustomization() {
  // The default record is the result of every early return below, so callers get a usable
  // character even with no path, an empty file or a failed parse.
  CharacterCustomization customization = CharacterCustomization::makeDefault();
  if (g_sCharacterPath.empty()) return customization;
  const std::string sBytes = readFileToString(g_sCharacterPath);
  if (sBytes.empty()) return customization;
  BitStream stream(sBytes.data(), uint32_t(sBytes.size()), false);
  // Parsing goes into a second record, so that a parse failing halfway leaves the default in
  // customization untouched.
  CharacterCustomization read = customization;
  if (!read.deserialize(stream)) {
    RW_LOG_ERROR("The character file '", g_sCharacterPath,
                 "' could not be read; the default character is used");
    return customization;
  }
  // Without the manager the record is taken as it was read, with no replacement of garments.
  if (g_rigworkCharacterCustomizationManager != nullptr)
    g_rigworkCharacterCustomizationManager->copyCustomization(customization, read, true);
  else
    customization = read;
  return customization;
}

bool CharacterCustomizationGui::saveUserCustomization(const CharacterCustomization& customization) {
  if (g_sCharacterPath.empty()) return false;
  BitStream stream;
  // A record that cannot be serialized returns here, before the file is touched, so the earlier
  // save stays in place.
  if (!customization.serialize(stream)) return false;
  // Written whole or not at all, so that a failed write never leaves half a record.
  return bool(FileUtil::replaceFile(
      g_sCharacterPath,
      std::string_view(reinterpret_cast<const char*>(stream.GetData()), stream.GetNumberOfBytesUsed())));
}

std::string CharacterCustomizationGui::categoryText(const std::string& sTabName) {
  return customization_tables::categoryLabel(sTabName);
}

std::string CharacterCustomizationGui::iconName(const Uuid& garment, int32_t iCategory, uint8_t uGender) {
  // The nil test comes before the gender, so an empty slot on a female body also gets the "_male"
  // picture. For a real garment only face, hair and facial hair differ by body: gloves on gender 1
  // still end in "_male".
  if (garment.isNil()) return std::string(kEmptyGarment) + "_male";
  const bool bFemale =
      uGender == 1 && (iCategory == CustomizationCategory_Face || iCategory == CustomizationCategory_Hair ||
                       iCategory == CustomizationCategory_FacialHair);
  return garment.toString() + (bFemale ? "_female" : "_male");
}

void CharacterCustomizationGui::initialize() {
  // Returning here leaves all widget pointers null; the other methods test for that.
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated()) return;
  if (m_pMainPanel != nullptr) {
    RW_ASSERT_TEXT("m_pMainPanel == nullptr");
    return;
  }
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord((view.width - gui.getGuiWidth()) / 2, (view.height - gui.getGuiHeight()) / 2,
                      gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Left | MyGUI::Align::Top, "Back", "CharacterCustomization");
  // The holder of the layouts lets the pointer through to what lies beneath it (the menu's
  // character, which turns when dragged).
  m_pMainPanel->setInheritsPick(true);
  gui.loadLayout(kLayoutPath, m_pMainPanel);
  gui.loadLayout("$GAME_DATA/Gui/Layouts/Common/MenuBackButton.layout", m_pMainPanel);

  m_pBack = H::findWidget(m_pMainPanel, "Back");
  if (m_pBack != nullptr) {
    m_pBack->eventMouseButtonClick += MyGUI::newDelegate(this, &CharacterCustomizationGui::onBackClicked);
    // The vector shares ownership of the wrapper and so keeps it alive until shutdown clears it.
    // The same holds for the gender buttons and the tabs.
    if (auto pWrapper = makeCompoundButton(__FILE__, __LINE__, m_pBack))
      m_vecOtherButtons.push_back(pWrapper);
  }
  m_pFeatureType = H::findWidget<MyGUI::TextBox>(m_pMainPanel, "FeatureType");
  m_pFeatureName = H::findWidget<MyGUI::TextBox>(m_pMainPanel, "FeatureName");
  m_pColorGrid = H::findWidget<MyGUI::ItemBox>(m_pMainPanel, "ColorGrid");
  // Neither grid keeps the keyboard: the window's keys (Cancel, and in play Use, Inventory and
  // Handbook) work after a click in them.
  if (m_pColorGrid != nullptr) {
    m_pColorGrid->setNeedKeyFocus(false);
    m_pColorGrid->requestCoordItem = MyGUI::newDelegate(this, &CharacterCustomizationGui::onColorCoord);
    m_pColorGrid->requestCreateWidgetItem =
        MyGUI::newDelegate(this, &CharacterCustomizationGui::onColorCreate);
    m_pColorGrid->requestDrawItem = MyGUI::newDelegate(this, &CharacterCustomizationGui::onColorDraw);
    m_pColorGrid->eventNotifyItem += MyGUI::newDelegate(this, &CharacterCustomizationGui::onColorNotify);
  }
  m_pFeatureGrid = H::findWidget<MyGUI::ItemBox>(m_pMainPanel, "FeatureGrid");
  if (m_pFeatureGrid != nullptr) {
    m_pFeatureGrid->setNeedKeyFocus(false);
    // The request delegates hold a single handler and are assigned. They have to be in place
    // before the first addItem below, which already asks for the cell's size and creates its
    // widget.
    m_pFeatureGrid->requestCoordItem = MyGUI::newDelegate(this, &CharacterCustomizationGui::onFeatureCoord);
    m_pFeatureGrid->requestCreateWidgetItem =
        MyGUI::newDelegate(this, &CharacterCustomizationGui::onFeatureCreate);
    m_pFeatureGrid->requestDrawItem = MyGUI::newDelegate(this, &CharacterCustomizationGui::onFeatureDraw);
    m_pFeatureGrid->eventMouseItemActivate +=
        MyGUI::newDelegate(this, &CharacterCustomizationGui::onFeatureActivate);
    // The first cell's creation records where the grid was laid out, before any category moves it.
    m_pFeatureGrid->addItem(MyGUI::Any::Null);
    // The probe cell carries no garment, so onFeatureDraw finds no item data and returns early. It
    // is removed so that the grid starts empty for selectCategory.
    m_pFeatureGrid->removeAllItems();
  }
  m_pUpperLine = H::findWidget(m_pMainPanel, "UpperLine");
  m_pLowerLine = H::findWidget(m_pMainPanel, "LowerLine");

  MyGUI::Button* pMale = H::findWidget<MyGUI::Button>(m_pMainPanel, "Male");
  MyGUI::Button* pFemale = H::findWidget<MyGUI::Button>(m_pMainPanel, "Female");
  // The gender in the record is marked before the radio set is made, because a set with nothing
  // selected picks its first button, which would show "Male" for a female character. Setting the
  // state here raises no click and reports no change.
  if (MyGUI::Button* pWorn = m_customization.characterType != 0 ? pFemale : pMale)
    pWorn->setStateSelected(true);
  std::vector<MyGUI::Button*> vecGenders;
  for (MyGUI::Button* p : {pMale, pFemale})
    if (p != nullptr) vecGenders.push_back(p);
  m_pGenderSet = makeRadioButtonSet(__FILE__, __LINE__, vecGenders);
  for (MyGUI::Button* p : vecGenders) {
    p->eventMouseButtonClick += MyGUI::newDelegate(this, &CharacterCustomizationGui::onGenderClicked);
    if (auto pWrapper = makeCompoundButton(__FILE__, __LINE__, p)) m_vecOtherButtons.push_back(pWrapper);
  }
  buildTabs();
  // The tab handlers were connected after the set made its first selection, so nothing has filled
  // the grids yet; this call does. If there is no set, null leads to an empty garment grid.
  selectCategory(m_pCategorySet ? m_pCategorySet->getSelected() : nullptr);
  m_pMainPanel->setVisible(false);
}

void CharacterCustomizationGui::buildTabs() {
  std::vector<MyGUI::Button*> vecTabs;
  for (const char* szTab : kTabNames)
    if (MyGUI::Button* p = H::findWidget<MyGUI::Button>(m_pMainPanel, szTab)) vecTabs.push_back(p);
  for (const LineTabs& entry : kLineTabs) {
    TabLine line;
    line.pLine = H::findWidget(m_pMainPanel, entry.szLine);
    if (line.pLine == nullptr) continue;
    // The layout's coordinates are saved before the first selectCategory stretches any separator.
    // They are the only source for putting it back when another tab is chosen.
    const MyGUI::IntCoord coord = line.pLine->getCoord();
    line.iLeft = coord.left;
    line.iTop = coord.top;
    line.iWidth = coord.width;
    line.iHeight = coord.height;
    // Tabs are matched by name among those actually found, so a tab absent from the layout leaves
    // its separator with fewer neighbours rather than a null pointer.
    for (const char* szTab : entry.arrTabs)
      for (MyGUI::Button* p : vecTabs)
        if (szTab != nullptr && p->getName() == szTab) line.vecTabs.push_back(p);
    m_vecTabLines.push_back(std::move(line));
  }
  // The set selects the first tab when the layout selects none (a click, before the window's own
  // handlers are added: the window shows its category once below).
  m_pCategorySet = makeRadioButtonSet(__FILE__, __LINE__, vecTabs);
  for (MyGUI::Button* p : vecTabs) {
    if (auto pWrapper = makeCompoundButton(__FILE__, __LINE__, p)) m_vecTabButtons.push_back(pWrapper);
    p->eventMouseButtonClick += MyGUI::newDelegate(this, &CharacterCustomizationGui::onTabClicked);
  }
}

void CharacterCustomizationGui::shutdown() {
  // The widgets go first: while they are destroyed, the one under the pointer still tells its
  // button wrapper that it lost the pointer.
  GuiBase::shutdown();
  m_vecTabButtons.clear();
  m_vecOtherButtons.clear();
  m_pCategorySet.reset();
  m_pGenderSet.reset();
  m_vecTabLines.clear();
  // These pointers belong to widgets that are gone by now. Null makes the checks elsewhere skip
  // them until initialize looks the widgets up again.
  m_pUpperLine = m_pLowerLine = m_pBack = nullptr;
  m_pFeatureType = m_pFeatureName = nullptr;
  m_pColorGrid = m_pFeatureGrid = nullptr;
}

bool CharacterCustomizationGui::onKeyEvent(const InputEvent& event) {
  if (g_rigworkKeyBindings == nullptr || event.eKind != InputEventKind::Key) return false;
  // The modifiers take part in the lookup, so only the exact combination bound to Cancel triggers
  // onBack; any other key returns false and has no effect here.
  if (g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers) !=
      KeyBindings::kActionCancel)
    return false;
  onBack();
  return true;
}

void CharacterCustomizationGui::onBackClicked(MyGUI::Widget* /*pSender*/) { onBack(); }

void CharacterCustomizationGui::onTabClicked(MyGUI::Widget* pSender) { selectCategory(pSender); }

void CharacterCustomizationGui::onGenderClicked(MyGUI::Widget* pSender) {
  if (pSender == nullptr) return;
  // Garments and colours stay; the pictures of the face and hair follow the body.
  m_customization.characterType = pSender->getName() == "Male" ? 0 : 1;
  onCustomizationChanged(m_customization);
  // The cells keep their item data, as the garments on offer do not depend on the body. Only the
  // icon name computed in onFeatureDraw changes, so a redraw is enough.
  if (m_pFeatureGrid != nullptr) m_pFeatureGrid->redrawAllItems();
}

void CharacterCustomizationGui::selectCategory(MyGUI::Widget* pTab) {
  // The separators next to the current tab stretch across it; the others keep their layout.
  for (const TabLine& line : m_vecTabLines) {
    MyGUI::IntCoord coord(line.iLeft, line.iTop, line.iWidth, line.iHeight);
    // With "Hats" selected, Line4 and Line5 both list it and take its width, while the other lines
    // get their saved coordinates back.
    for (MyGUI::Button* p : line.vecTabs)
      if (p->getStateSelected()) {
        coord.left = 0;
        coord.width = p->getWidth();
      }
    line.pLine->setCoord(coord);
  }
  // The vertical rule is broken where the current tab is.
  if (pTab != nullptr && m_pUpperLine != nullptr && m_pLowerLine != nullptr) {
    const int32_t iTop = pTab->getTop(), iBottom = pTab->getTop() + pTab->getHeight();
    // The lower line's end is read before the line is moved and stays the same for every tab. For
    // a tab at top 200 with height 80 and an end at 900, the upper line stops at 200 and the lower
    // one runs from 280 with height 620.
    const int32_t iLowerEnd = m_pLowerLine->getBottom();
    m_pUpperLine->setCoord(m_pUpperLine->getLeft(), m_pUpperLine->getTop(), m_pUpperLine->getWidth(),
                           iTop - m_pUpperLine->getTop());
    m_pLowerLine->setCoord(m_pLowerLine->getLeft(), iBottom, m_pLowerLine->getWidth(), iLowerEnd - iBottom);
  }
  const std::string sName = pTab != nullptr ? pTab->getName() : std::string();
  const int32_t iCategory = customization_tables::categoryIndex(sName);
  if (m_pFeatureGrid != nullptr) {
    m_pFeatureGrid->removeAllItems();
    // CustomizationCategory_COUNT stands for "no category"; it is one past the last slot, so it
    // must not index the garments or colours.
    if (iCategory != CustomizationCategory_COUNT) {
      const Uuid& worn = m_customization.garments[size_t(iCategory)];
      for (const CustomizationOption& option : GarmentUnlocks::getOptions(iCategory)) {
        m_pFeatureGrid->addItem(CharacterCustomizationGuiItem{option.uuid, option.sName});
        if (option.uuid == worn) m_pFeatureGrid->setIndexSelected(m_pFeatureGrid->getItemCount() - 1);
      }
    }
  }
  // onFeatureDraw picks the icon and the worn mark by this field, so cells drawn while the grid
  // was being filled may have used the previous category. The redraw after the assignment brings
  // them up to date.
  m_iCurrentCategory = iCategory;
  if (m_pFeatureGrid != nullptr) m_pFeatureGrid->redrawAllItems();
  refillColorGrid(iCategory);
  // The garment title is written when the selected cell is drawn. An empty grid draws no cell, so
  // the title of the previous category has to be cleared here.
  if (m_pFeatureName != nullptr && (m_pFeatureGrid == nullptr || m_pFeatureGrid->getItemCount() == 0))
    m_pFeatureName->setCaption("");
  updateFeatureType(sName);
}

void CharacterCustomizationGui::refillColorGrid(int32_t iCategory) {
  uint32_t uColor =
      iCategory != CustomizationCategory_COUNT ? m_customization.colourIndex[size_t(iCategory)] : 0;
  const bool bFace = iCategory == CustomizationCategory_Face, bHair = iCategory == CustomizationCategory_Hair;
  // The face moves the garment grid down by one step and the hair by two, to make room for the
  // swatches; the other categories return it to its laid-out place.
  placeFeatureGrid(bFace ? 1 : bHair ? 2 : 0);
  if (m_pColorGrid != nullptr) m_pColorGrid->setVisible(bFace || bHair);
  if ((bFace || bHair) && g_rigworkCharacterCustomizationManager != nullptr) {
    const CharacterCustomizationManager& manager = *g_rigworkCharacterCustomizationManager;
    // Only the first uCount entries of a palette's array are in use, so the list and the range
    // check below depend on that count and not on the array's size.
    std::vector<Color> vecSwatches;
    if (bFace)
      vecSwatches.assign(manager.getSkinPalette().arrSwatches.begin(),
                         manager.getSkinPalette().arrSwatches.begin() + manager.getSkinPalette().uCount);
    else
      vecSwatches.assign(manager.getHairPalette().arrSwatches.begin(),
                         manager.getHairPalette().arrSwatches.begin() + manager.getHairPalette().uCount);
    if (m_pColorGrid != nullptr) {
      m_pColorGrid->removeAllItems();
      for (const Color& swatch : vecSwatches)
        m_pColorGrid->addItem(swatch);
    }
    // A saved index past the palette falls back to its first colour (not reported as a change).
    if (uColor >= vecSwatches.size()) {
      uColor = 0;
      m_customization.colourIndex[size_t(iCategory)] = 0;
    }
    // With an empty palette the index 0 is not below the item count 0, so nothing gets selected.
    if (m_pColorGrid != nullptr && uColor < m_pColorGrid->getItemCount())
      m_pColorGrid->setIndexSelected(uColor);
  }
  // Categories without swatches also store their saved index here, although their colour grid is
  // hidden.
  m_uCurrentColorIndex = uColor;
}

void CharacterCustomizationGui::updateFeatureType(const std::string& sTabName) {
  if (m_pFeatureType == nullptr) return;
  const std::string sText = categoryText(sTabName);
  m_pFeatureType->setCaptionWithReplacing(sText.empty() ? std::string() : sText + ": ");
  // The label shrinks to its text so that the garment title can follow directly. The caption must
  // be set first, since the width is measured from it. On a 1440-line GUI a label at 100 with
  // width 120 puts the title at 100 + 120 + 8 = 228.
  m_pFeatureType->setSize(m_pFeatureType->getTextSize().width, m_pFeatureType->getHeight());
  if (m_pFeatureName != nullptr)
    m_pFeatureName->setPosition(m_pFeatureType->getLeft() + m_pFeatureType->getWidth() + scaled(6.0f),
                                m_pFeatureType->getTop());
}

void CharacterCustomizationGui::placeFeatureGrid(int32_t iStep) {
  if (m_pFeatureGrid == nullptr) return;
  // The position is computed from the stored reference, never from the current one, so repeated
  // calls do not add up. One step is 55 units: 55 pixels at 1080 lines, 73 at 1440, where two
  // steps give 147.
  const float fScale = guiHeight() / 1080.0f;
  m_pFeatureGrid->setPosition(int32_t(std::lround(float(m_iReferenceLeft) * fScale)),
                              int32_t(std::lround(float(m_iReferenceTop) * fScale)) +
                                  int32_t(std::lround(float(iStep) * 55.0f * fScale)));
}

void CharacterCustomizationGui::onColorCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  coord = MyGUI::IntCoord(0, 0, scaled(50.0f), scaled(50.0f));
}

void CharacterCustomizationGui::onColorCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->loadLayout(kColorItemPath, pItem);
  makeCell(pItem);
}

void CharacterCustomizationGui::onColorDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                            const MyGUI::IBDrawItemInfo& info) {
  // The false argument gives null when the item holds no colour, and the cell is then left as it
  // is.
  const Color* pSwatch = pSender->getItemDataAt<Color>(info.index, false);
  if (pSwatch == nullptr) return;
  if (MyGUI::Widget* pColour = pItem->findWidget("Color")) pColour->setColour(myguiColour(*pSwatch));
  if (MyGUI::Button* pBackground = asButton(pItem->findWidget("Background")))
    pBackground->setStateSelected(info.index == pSender->getIndexSelected());
}

void CharacterCustomizationGui::onColorNotify(MyGUI::ItemBox* pSender, const MyGUI::IBNotifyItemData& info) {
  if (info.index != MyGUI::ITEM_NONE) m_uCurrentColorIndex = uint32_t(info.index);
  // A press beside the swatches keeps the one chosen before, and reports it again.
  if (m_uCurrentColorIndex < pSender->getItemCount()) pSender->setIndexSelected(m_uCurrentColorIndex);
  // Before a category is chosen the field equals CustomizationCategory_COUNT, so this range test
  // keeps the write inside the colour array.
  if (m_iCurrentCategory >= 0 && m_iCurrentCategory < CustomizationCategory_COUNT)
    m_customization.colourIndex[size_t(m_iCurrentCategory)] = m_uCurrentColorIndex;
  onCustomizationChanged(m_customization);
}

void CharacterCustomizationGui::onFeatureCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  coord = MyGUI::IntCoord(0, 0, scaled(110.0f), scaled(110.0f));
}

void CharacterCustomizationGui::onFeatureCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->loadLayout(kFeatureItemPath, pItem);
  makeCell(pItem);
  // Recorded once for the object's lifetime: a rebuild does not measure again but scales the first
  // values. A left of 200 on a 720-line GUI is stored as 200 * 1.5 = 300 and becomes 400 at 1440
  // lines.
  if (m_bReferencePending) {
    const float fUnits = 1080.0f / guiHeight();
    m_iReferenceLeft = int32_t(std::lround(float(pSender->getLeft()) * fUnits));
    m_iReferenceTop = int32_t(std::lround(float(pSender->getTop()) * fUnits));
    m_bReferencePending = false;
  }
}

void CharacterCustomizationGui::onFeatureDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                              const MyGUI::IBDrawItemInfo& info) {
  const auto* pData = pSender->getItemDataAt<CharacterCustomizationGuiItem>(info.index, false);
  if (pData == nullptr) return;
  const bool bKnownCategory = m_iCurrentCategory >= 0 && m_iCurrentCategory < CustomizationCategory_COUNT;
  // The mark follows the garment in the record, not the grid's own selection, unlike the swatches,
  // which compare with the selected index.
  if (MyGUI::Button* pPanel = asButton(pItem->findWidget("MainPanel")))
    pPanel->setStateSelected(bKnownCategory &&
                             pData->uuid == m_customization.garments[size_t(m_iCurrentCategory)]);
  if (auto* pIcon = H::findWidget<MyGUI::ImageBox>(pItem, "ItemIcon")) {
    pIcon->setItemResource(kIconResource);
    pIcon->setItemGroup(kIconResource);
    pIcon->setItemName(iconName(pData->uuid, m_iCurrentCategory, m_customization.characterType));
  }
  // Only the selected cell writes the title, so drawing the others does not overwrite it. A nil
  // garment is looked up under kEmptyGarment, the id that stands for it in the descriptions.
  if (info.select && m_pFeatureName != nullptr) {
    const Uuid titled = pData->uuid.isNil() ? Uuid::fromString(kEmptyGarment) : pData->uuid;
    m_pFeatureName->setCaption(g_rigworkCustomizationDescriptions != nullptr
                                   ? g_rigworkCustomizationDescriptions->getTitle(titled)
                                   : std::string());
    m_pFeatureName->setSize(m_pFeatureName->getTextSize().width, m_pFeatureName->getHeight());
  }
}

void CharacterCustomizationGui::onFeatureActivate(MyGUI::ItemBox* pSender, size_t uIndex) {
  if (uIndex == MyGUI::ITEM_NONE || m_iCurrentCategory < 0 ||
      m_iCurrentCategory >= CustomizationCategory_COUNT)
    return;
  const auto* pData = pSender->getItemDataAt<CharacterCustomizationGuiItem>(uIndex, false);
  if (pData == nullptr) return;
  // The record is updated before the redraw, because onFeatureDraw compares each cell with it; the
  // mark thus moves from the old garment to the new one. pData points to the grid's item data and
  // is not used after the callback.
  m_customization.garments[size_t(m_iCurrentCategory)] = pData->uuid;
  onCustomizationChanged(m_customization);
  pSender->redrawAllItems();
}

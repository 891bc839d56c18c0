/*
 * Runs a crafting window whose tabs each stand for one bot item, with a side panel showing the
 * chosen entry's preview, name, description and materials. Entries loaded from JSON files are kept
 * in a list, and each tab carries the list index of its entry as widget user data; selecting,
 * drawing and crafting all go through that index. Loading entries and building the widgets may
 * happen in either order, since both bind the tabs. Craft only hands the entry to the script's
 * callback. The material counts come from the container the script names, and update redraws them
 * when that container's revision changes.
 */
#include "Boltvale/items/WrencherStationGui.h"

#include "Boltvale/game/TimeTexts.h"
#include "Boltvale/items/CraftingCells.h"
#include "Boltvale/items/ItemFilter.h"
#include "Boltvale/items/WorkbenchGui.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/Util.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/InventoryItemDescriptions.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>

using namespace crafting;

namespace {

constexpr const char* kMaterialCell =
    "$GAME_DATA/Gui/Layouts/Interactable/Interactable_CraftBot_IngredientItem.layout";

// Null when there is no button, no user data or user data of another type, because false asks
// MyGUI not to throw. The index must therefore be stored as exactly size_t. The pointer leads into
// the button's own user data, so it must not be held across a new setUserData.
const size_t* boundIndex(MyGUI::Widget* pButton) {
  return pButton != nullptr ? pButton->getUserData<size_t>(false) : nullptr;
}

} // namespace

WrencherStationGui::WrencherStationGui() = default;
WrencherStationGui::~WrencherStationGui() = default;

void WrencherStationGui::initialize() {
  // A second call on a built window stops here; otherwise the click handlers, which are added with
  // +=, would be added again.
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      !g_rigworkGuiSystemManager->isCreated() || MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  if (!buildFrame("WrencherStationGui", "Interactable_WrencherStation.layout", "BackPanel")) return;
  m_vecBotButtons.clear();
  for (const char* szBot : kBotButtons)
    if (auto* pButton = GuiHelpersCommon::findWidget<MyGUI::Button>(m_pMainPanel, szBot)) {
      m_vecBotButtons.push_back(pButton);
      pButton->eventMouseButtonClick += MyGUI::newDelegate(this, &WrencherStationGui::selectBot);
    }
  // A window built again binds its tabs again.
  for (size_t u = 0; u < m_vecBotItems.size(); ++u)
    bindEntry(u);
  m_pSideMainPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "SideMainPanel");
  if (m_pSideMainPanel != nullptr) {
    m_pMaterialGrid = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pSideMainPanel, "MaterialGrid");
    if (m_pMaterialGrid != nullptr) {
      // A grid given the key focus by a press would keep Use and Cancel from the window.
      m_pMaterialGrid->setNeedKeyFocus(false);
      m_pMaterialGrid->requestCoordItem = MyGUI::newDelegate(this, &WrencherStationGui::onMaterialCoord);
      m_pMaterialGrid->requestCreateWidgetItem =
          MyGUI::newDelegate(this, &WrencherStationGui::onMaterialCreate);
      m_pMaterialGrid->requestDrawItem = MyGUI::newDelegate(this, &WrencherStationGui::onMaterialDraw);
    }
    m_pItemName = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pSideMainPanel, "ItemName");
    m_pItemDescription = GuiHelpersCommon::findWidget<MyGUI::EditBox>(m_pSideMainPanel, "ItemDescription");
    m_pCraftButton = GuiHelpersCommon::findWidget(m_pSideMainPanel, "Craft");
    if (m_pCraftButton != nullptr)
      m_pCraftButton->eventMouseButtonClick += MyGUI::newDelegate(this, &WrencherStationGui::onCraftClicked);
    if (auto* pCanvas = GuiHelpersCommon::findWidget<MyGUI::Canvas>(m_pSideMainPanel, "Preview"))
      m_itemPreview.setCanvas(pCanvas);
    m_pSideMainPanel->setVisible(false);
  }
  m_pMainPanel->setVisible(false);
}

// Drops the cached widget pointers but leaves the loaded entries and the container id alone, which
// is what lets initialize bind the same entries to newly built tabs.
void WrencherStationGui::shutdown() {
  m_itemPreview.release();
  m_vecBotButtons.clear();
  m_pSideMainPanel = nullptr;
  m_pMaterialGrid = nullptr;
  m_pItemName = nullptr;
  m_pItemDescription = nullptr;
  m_pCraftButton = nullptr;
  GuiBase::shutdown();
}

// Returns -1 for a tab without a binding. The index is not checked against the entry list, so
// after clearGrid it can lie past the end.
int64_t WrencherStationGui::getBoundEntry(size_t uBot) const {
  const size_t* pIndex = boundIndex(getBotButton(uBot));
  return pIndex != nullptr ? int64_t(*pIndex) : -1;
}

bool WrencherStationGui::open() {
  // Only a downed character keeps it shut.
  if (g_rigworkMyPlayer != nullptr && g_rigworkMyPlayer->isCharacterDowned()) return false;
  GuiBase::open();
  if (m_pSideMainPanel != nullptr) m_pSideMainPanel->setVisible(false);
  // The tab still marked from the last time wins, else the first one. Going through selectBot even
  // for an unchanged tab refills the panel hidden just above; with no tabs it gets null and the
  // panel stays hidden.
  MyGUI::Button* pSelected = nullptr;
  for (MyGUI::Button* pButton : m_vecBotButtons)
    if (pSelected == nullptr && pButton->getStateSelected()) pSelected = pButton;
  if (pSelected == nullptr && !m_vecBotButtons.empty()) pSelected = m_vecBotButtons.front();
  selectBot(pSelected);
  return true;
}

bool WrencherStationGui::close() {
  m_itemPreview.hide();
  return InteractableGuiBase::close();
}

void WrencherStationGui::update(float fDt) {
  // Inherited visibility also covers the parents, so a closed window neither turns the preview nor
  // checks the container.
  if (m_pSideMainPanel == nullptr || !m_pSideMainPanel->getInheritedVisible()) return;
  m_itemPreview.m_fAngle += fDt * ItemPreview::kTurnSpeed;
  m_itemPreview.applyTransform(m_itemPreview.m_fAngle);
  m_itemPreview.updateCamera();
  // The have counts follow the container.
  const Container* pContainer = m_iContainerId >= 0 && g_rigworkContainerManager2 != nullptr
                                    ? g_rigworkContainerManager2->getContainer(m_iContainerId)
                                    : nullptr;
  // The revision is compared so that the cells are redrawn only after a change, not on every
  // frame.
  if (pContainer == nullptr || pContainer->getRevision() == m_uContainerRevision) return;
  m_uContainerRevision = pContainer->getRevision();
  if (m_pMaterialGrid != nullptr) m_pMaterialGrid->redrawAllItems();
}

// Empties the list whatever the grid name. The tabs keep their old indexes, so every use of one
// has to be compared with the list size first.
void WrencherStationGui::clearGrid(const std::string&) { m_vecBotItems.clear(); }

// Matches by item id: the tab at the same position as the id in kBotItems gets the index. An entry
// with a missing or unlisted id stays in the list without a tab, and of two entries with the same
// id the one bound last takes the tab.
void WrencherStationGui::bindEntry(size_t uIndex) {
  const Json::Value& itemId = member(m_vecBotItems[uIndex], "itemId");
  const std::string sItem = itemId.isString() ? itemId.asString() : std::string();
  for (size_t b = 0; b < std::size(kBotItems) && b < m_vecBotButtons.size(); ++b)
    if (sItem == kBotItems[b]) m_vecBotButtons[b]->setUserData(MyGUI::Any(uIndex));
}

void WrencherStationGui::addGridItemsFromFile(const std::string&, const std::string& sPath,
                                              const Json::Value& data) {
  Json::Value root;
  if (!loadJsonFile(sPath, root)) return;
  if (!root.isArray() && !root.isObject()) return;
  // Entries are appended, so with three already loaded the first new one gets index 3. Members of
  // the extra data replace those of the same name in the copy, and this happens before binding, so
  // an itemId given there decides the tab.
  for (const Json::Value& entry : root) {
    Json::Value copy = entry;
    if (!data.empty() && data.isObject() && copy.isObject())
      for (const std::string& sKey : data.getMemberNames())
        copy[sKey] = data[sKey];
    m_vecBotItems.push_back(std::move(copy));
    bindEntry(m_vecBotItems.size() - 1);
  }
}

void WrencherStationGui::setContainer(const std::string&, uint32_t uContainerId) {
  const Container* pContainer = g_rigworkContainerManager2 != nullptr
                                    ? g_rigworkContainerManager2->getContainer(int32_t(uContainerId))
                                    : nullptr;
  if (pContainer == nullptr) return;
  m_iContainerId = int32_t(uContainerId);
  // Storing the revision along with the redraw keeps the next update from drawing the same counts
  // again.
  m_uContainerRevision = pContainer->getRevision();
  if (m_pMaterialGrid != nullptr) m_pMaterialGrid->redrawAllItems();
}

void WrencherStationGui::selectBot(MyGUI::Widget* pClicked) {
  for (MyGUI::Button* pButton : m_vecBotButtons)
    pButton->setStateSelected(pButton == pClicked);
  if (m_pSideMainPanel == nullptr || pClicked == nullptr) return;
  // A tab no entry was bound to, or one whose entry a clear took away, shows nothing.
  const size_t* pIndex = boundIndex(pClicked);
  if (pIndex == nullptr || *pIndex >= m_vecBotItems.size()) {
    m_pSideMainPanel->setVisible(false);
    m_itemPreview.hide();
    return;
  }
  const Json::Value& entry = m_vecBotItems[*pIndex];
  // A locked entry keeps its tab selected but shows no panel. getVisible reads back the panel's
  // own flag, just set, regardless of its parents.
  m_pSideMainPanel->setVisible(!boolOf(entry, "locked", false));
  if (!m_pSideMainPanel->getVisible()) {
    m_itemPreview.hide();
    return;
  }
  const Uuid item = uuidOf(entry, "itemId");
  // Each entry shown starts its turn from the front.
  m_itemPreview.setItem(item);
  m_itemPreview.m_fAngle = 0.0f;
  const Json::Value& ingredients = member(entry, "ingredientList");
  std::vector<Json::Value> vecMaterials;
  // Ingredients may be an array or an object, whose member values are then taken; anything else
  // leaves the grid empty.
  if (ingredients.isArray() || ingredients.isObject())
    for (const Json::Value& material : ingredients)
      vecMaterials.push_back(material);
  setCells(m_pMaterialGrid, vecMaterials);
  if (m_pItemName != nullptr)
    m_pItemName->setCaptionWithReplacing(
        WorkbenchGui::recipeNameText(itemTitle(item), numberOf(entry, "quantity", 1.0)));
  if (m_pItemDescription != nullptr)
    m_pItemDescription->setCaptionWithReplacing(g_rigworkInventoryItemDescriptions != nullptr
                                                    ? g_rigworkInventoryItemDescriptions->getDescription(item)
                                                    : std::string());
}

// Takes the entry from the selected tab, not from the panel. A selected tab without a binding
// yields the list size, which the range check below turns away just like an index left over from a
// clear. The script gets an empty grid name, the button's name, the index and the entry's JSON.
void WrencherStationGui::onCraftClicked(MyGUI::Widget* pSender) {
  size_t uIndex = 0;
  for (MyGUI::Button* pButton : m_vecBotButtons)
    if (pButton->getStateSelected()) {
      const size_t* pIndex = boundIndex(pButton);
      uIndex = pIndex != nullptr ? *pIndex : m_vecBotItems.size();
      break;
    }
  if (uIndex >= m_vecBotItems.size() || m_pGuiInterface == nullptr) return;
  m_pGuiInterface->fireGridButtonCallback("", pSender != nullptr ? pSender->getName() : "Craft",
                                          int32_t(uIndex), m_vecBotItems[uIndex]);
}

uint64_t WrencherStationGui::heldQuantity(const Json::Value& material) const {
  const Uuid item = uuidOf(material, "itemId");
  const Container* pContainer = m_iContainerId >= 0 && g_rigworkContainerManager2 != nullptr
                                    ? g_rigworkContainerManager2->getContainer(m_iContainerId)
                                    : nullptr;
  // A negative count is raised to 0 before the cast, since as an unsigned number it would become
  // enormous. No container or a nil item also gives 0.
  return pContainer != nullptr && !item.isNil() ? uint64_t(std::max<int64_t>(pContainer->count(item), 0)) : 0;
}

void WrencherStationGui::onMaterialCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  const float fHeight =
      g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 720.0f;
  // The cell is 44 by 60 at a height of 720 and scales with it: at 1080 the factor is 1.5, giving
  // 66 by 90.
  coord = MyGUI::IntCoord(0, 0, int(44.0f * (fHeight / 720.0f)), int(60.0f * (fHeight / 720.0f)));
}

void WrencherStationGui::onMaterialCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->loadLayout(kMaterialCell, pItem);
  pItem->eventToolTip += MyGUI::newDelegate(&GuiHelpersCommon::showItemToolTip);
}

void WrencherStationGui::onMaterialDraw(MyGUI::ItemBox* pBox, MyGUI::Widget* pItem,
                                        const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pMaterial = cellData(pBox, info.index);
  // A cell without data is drawn from a null value, so the calls below need no separate case.
  const Json::Value& material = pMaterial != nullptr ? *pMaterial : Json::Value::nullSingleton();
  showItem(pItem, "Icon", "IconName", uuidOf(material, "itemId"), true);
  if (MyGUI::Widget* p = pItem->findWidget("Quantity"))
    if (auto* pText = p->castType<MyGUI::TextBox>(false))
      pText->setCaption(formatItemCountText(heldQuantity(material), WorkbenchGui::neededQuantity(material)));
}

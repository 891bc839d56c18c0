/*
 * Runs the window in which a player drags a mystery box into a single slot, pays for opening it,
 * waits, and unboxes a random garment. Two JSON values hold the state: the placed recipe and the
 * last progress report; both empty means an idle station, a recipe alone means ready to craft, and
 * both mean crafting or finished. Drags and the script's calls change them, and the widgets are
 * shown or hidden to match. Craft only notifies the script, whose progress reports then drive the
 * window, while Unbox grants the reward here. Collecting clears both values, which allows dragging
 * again.
 */
#include "Boltvale/items/DressbotGui.h"

#include "Boltvale/game/TimeTexts.h"
#include "Boltvale/items/UpgradePanel.h"
#include "Boltvale/player/MyPlayer.h"
#include "MyGuiCommon/EffectWidget.h"
#include "character/CharacterCustomizationManager.h"
#include "character/GarmentUnlocks.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "gameplay/ContainerManager2.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "request/RequestRules.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kNilUuid = "00000000-0000-0000-0000-000000000000";
constexpr const char* kBoxCellLayout =
    "$GAME_DATA/Gui/Layouts/Interactable/Interactable_DressBot_GridItem.layout";
constexpr const char* kUnboxEffects[] = {"Gui - DressbotUnboxCommon", "Gui - DressbotUnboxRare",
                                         "Gui - DressbotUnboxEpic"};

float viewScale() {
  const float fHeight =
      g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 1080.0f;
  return fHeight * 0.0009259259f;
}

std::string textOf(const Json::Value& value, const char* szKey, const char* szDefault) {
  if (!value.isObject()) return szDefault;
  const Json::Value& member = value[szKey];
  return member.isString() ? member.asString() : std::string(szDefault);
}

// Missing, non-numeric and non-finite values read as 0, and fractions are cut towards zero. The
// clamp to 9e15 keeps the cast defined and stays within the whole numbers a double holds exactly
// (2^53 is about 9.007e15).
int64_t numberOf(const Json::Value& value, const char* szKey) {
  if (!value.isObject() || !value[szKey].isNumeric()) return 0;
  const double d = value[szKey].asDouble();
  return std::isfinite(d) ? int64_t(std::clamp(d, -9.0e15, 9.0e15)) : 0;
}

// Null, {} and [] all count as empty. The recipe and progress members are tested this way, so
// storing a null value in one is how it is cleared.
bool isEmpty(const Json::Value& value) { return value.isNull() || value.empty(); }

void show(MyGUI::Widget* pWidget, bool bVisible) {
  if (pWidget != nullptr) pWidget->setVisible(bVisible);
}

// The player's container is looked up again by its id, so the result is the container manager's
// current entry. Callers must handle null, which also comes back before a player or manager
// exists.
const Container* inventoryContainer() {
  if (g_rigworkMyPlayer == nullptr || g_rigworkContainerManager2 == nullptr) return nullptr;
  const Container* pContainer = g_rigworkMyPlayer->getInventory().getContainer();
  return pContainer != nullptr ? g_rigworkContainerManager2->getContainer(pContainer->getId()) : nullptr;
}

// The tier of a recipe's reward: 0-2, or 3 for a missing or unknown one.
int32_t rewardTier(const Json::Value& recipe) {
  const Json::Value& reward = recipe.isObject() ? recipe["reward"] : Json::Value::nullSingleton();
  return CharacterCustomizationManager::tierFromName(textOf(reward, "tier", ""));
}

template <typename T> T* find(MyGUI::Widget* pParent, const char* szName) {
  return GuiHelpersCommon::findWidget<T>(pParent, szName);
}

} // namespace

DressbotGui::DressbotGui() = default;
DressbotGui::~DressbotGui() = default;

// Does nothing once the panel exists, so the delegates are not added twice. Widgets the layout
// lacks stay null, which is why the rest of the class tests them before use.
void DressbotGui::initialize() {
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      !g_rigworkGuiSystemManager->isCreated() || MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  if (!buildFrame("Dressbot", "Interactable_DressBot.layout", "BackPanel")) return;
  MyGUI::Widget* pRoot = m_pMainPanel;
  m_pBoxGrid = find<MyGUI::ItemBox>(pRoot, "BoxGrid");
  m_pProcessGrid = find<MyGUI::ItemBox>(pRoot, "ProcessGrid");
  for (MyGUI::ItemBox* pGrid : {m_pBoxGrid, m_pProcessGrid}) {
    if (pGrid == nullptr) continue;
    // A grid given the key focus by a press would keep Use and Cancel from the window.
    pGrid->setNeedKeyFocus(false);
    pGrid->setNeedDragDrop(true);
    pGrid->eventStartDrag += MyGUI::newDelegate(this, &DressbotGui::onStartDrag);
    pGrid->eventRequestDrop += MyGUI::newDelegate(this, &DressbotGui::onRequestDrop);
    pGrid->eventDropResult += MyGUI::newDelegate(this, &DressbotGui::onDropResult);
  }
  if (m_pBoxGrid != nullptr) {
    m_pBoxGrid->requestCoordItem = MyGUI::newDelegate(this, &DressbotGui::requestBoxCoord);
    m_pBoxGrid->requestCreateWidgetItem = MyGUI::newDelegate(this, &DressbotGui::createBoxItem);
    m_pBoxGrid->requestDrawItem = MyGUI::newDelegate(this, &DressbotGui::drawBoxItem);
    // Setting the unchanged size makes the box measure its cells again, now through the coordinate
    // request assigned above.
    m_pBoxGrid->setSize(m_pBoxGrid->getSize());
  }
  if (m_pProcessGrid != nullptr) {
    m_pProcessGrid->requestCoordItem = MyGUI::newDelegate(this, &DressbotGui::requestProcessCoord);
    m_pProcessGrid->requestCreateWidgetItem = MyGUI::newDelegate(this, &DressbotGui::createProcessItem);
    m_pProcessGrid->requestDrawItem = MyGUI::newDelegate(this, &DressbotGui::drawProcessItem);
    // The slot is a grid with one permanent cell. Its data stays null, because drawProcessItem
    // takes what it shows from m_jsonRecipe.
    m_pProcessGrid->removeAllItems();
    m_pProcessGrid->addItem(Json::Value());
  }
  if (MyGUI::Widget* p = find<MyGUI::Widget>(pRoot, "Left"))
    p->eventMouseButtonClick += MyGUI::newDelegate(this, &DressbotGui::scrollBoxesLeft);
  if (MyGUI::Widget* p = find<MyGUI::Widget>(pRoot, "Right"))
    p->eventMouseButtonClick += MyGUI::newDelegate(this, &DressbotGui::scrollBoxesRight);
  m_pMakeButton = find<MyGUI::Widget>(pRoot, "MakeButton");
  m_pCraftButton = find<MyGUI::Button>(pRoot, "CraftButton");
  if (m_pCraftButton != nullptr)
    m_pCraftButton->eventMouseButtonClick += MyGUI::newDelegate(this, &DressbotGui::onCraftClicked);
  m_pMaterialCost = find<MyGUI::TextBox>(pRoot, "MaterialCost");
  m_pUnboxButton = find<MyGUI::Button>(pRoot, "UnboxButton");
  if (m_pUnboxButton != nullptr)
    m_pUnboxButton->eventMouseButtonClick += MyGUI::newDelegate(this, &DressbotGui::onUnboxClicked);
  m_pCollectButton = find<MyGUI::Button>(pRoot, "CollectButton");
  if (m_pCollectButton != nullptr)
    m_pCollectButton->eventMouseButtonClick += MyGUI::newDelegate(this, &DressbotGui::onCollectClicked);
  m_pProgress = find<MyGUI::Widget>(pRoot, "Progress");
  m_pProgressBar = find<MyGUI::ProgressBar>(pRoot, "ProgressBar");
  m_pProgressTime = find<MyGUI::TextBox>(pRoot, "ProgressTime");
  m_pTimePreview = find<MyGUI::TextBox>(pRoot, "TimePreview");
  m_pNewItem = find<EffectWidget>(pRoot, "NewItem");
  m_pSlotBackground = find<MyGUI::Widget>(pRoot, "SlotBackground");
  m_pInstructionText = find<MyGUI::Widget>(pRoot, "InstructionText");
  m_pRewardText = find<MyGUI::Widget>(pRoot, "RewardText");
  m_pItemName = find<MyGUI::TextBox>(pRoot, "ItemName");
  m_pBoxCountPanel = find<MyGUI::Widget>(pRoot, "BoxCountPanel");
  if (m_pBoxCountPanel != nullptr) {
    m_pPartOne = find<MyGUI::TextBox>(m_pBoxCountPanel, "PartOne");
    m_pBoxCount = find<MyGUI::TextBox>(m_pBoxCountPanel, "BoxCount");
    m_pPartTwo = find<MyGUI::TextBox>(m_pBoxCountPanel, "PartTwo");
  }
  m_pEffectBackground = find<MyGUI::Widget>(pRoot, "EffectBackground");
  if (m_pItemName != nullptr) m_pItemName->setCaption("");
  m_pMainPanel->setVisible(false);
}

// The widget pointers are dropped before the base tears the window down. Recipes, the placed box
// and the progress are not cleared here. Resetting the revision makes the next inventory check
// fill a newly built row even if the inventory has not changed since.
void DressbotGui::shutdown() {
  m_pBoxGrid = m_pProcessGrid = nullptr;
  m_pMakeButton = m_pProgress = m_pEffectBackground = m_pSlotBackground = nullptr;
  m_pInstructionText = m_pRewardText = m_pBoxCountPanel = nullptr;
  m_pCraftButton = m_pUnboxButton = m_pCollectButton = nullptr;
  m_pMaterialCost = m_pProgressTime = m_pTimePreview = m_pItemName = nullptr;
  m_pPartOne = m_pBoxCount = m_pPartTwo = nullptr;
  m_pProgressBar = nullptr;
  m_pNewItem = nullptr;
  m_pDragSource = nullptr;
  m_iInventoryRevision = -1;
  GuiBase::shutdown();
}

bool DressbotGui::open() {
  if (g_rigworkMyPlayer == nullptr || g_rigworkMyPlayer->isCharacterDowned()) return false;
  GuiBase::open();
  // Everything that depends on the state is hidden first, since showStation mostly turns on what
  // its state needs and would otherwise leave widgets of an earlier state visible.
  for (MyGUI::Widget* p :
       {m_pRewardText, m_pInstructionText, static_cast<MyGUI::Widget*>(m_pTimePreview), m_pMakeButton,
        m_pProgress, static_cast<MyGUI::Widget*>(m_pCraftButton), static_cast<MyGUI::Widget*>(m_pUnboxButton),
        static_cast<MyGUI::Widget*>(m_pCollectButton), static_cast<MyGUI::Widget*>(m_pNewItem)})
    show(p, false);
  setBackgroundState("normal");
  const Container* pInventory = inventoryContainer();
  // Without an inventory the window still counts as opened, but showStation is skipped and the
  // widgets hidden above stay hidden.
  if (pInventory == nullptr) return true;
  checkInventory();
  showStation();
  return true;
}

// A visible Collect button means the reward was already granted by Unbox, so closing only has to
// reset the station. The silent form leaves out the collect effect. A craft that is running or
// waiting for Unbox keeps its state and is shown again by open.
bool DressbotGui::close() {
  if (m_pCollectButton != nullptr && m_pCollectButton->getVisible()) collect(true);
  return InteractableGuiBase::close();
}

void DressbotGui::update(float) {
  if (isActive()) checkInventory();
}

// Called each update, so the row is rebuilt only when the container's revision differs from the
// last one seen. The value -1 stands for "not looked yet" and forces a rebuild.
void DressbotGui::checkInventory() {
  const Container* pInventory = inventoryContainer();
  if (pInventory == nullptr || int32_t(pInventory->getRevision()) == m_iInventoryRevision) return;
  refreshBoxes(*pInventory);
  m_iInventoryRevision = int32_t(pInventory->getRevision());
}

// Builds one cell per box held, grouped by recipe in the map's order. With two boxes of kind A and
// one of kind B, the total is 3 and the cells are A, A, B. The grid is resized before the cells
// are written, and the loop also stops at the grid's real cell count.
void DressbotGui::refreshBoxes(const Container& inventory) {
  if (m_pBoxGrid == nullptr) return;
  std::vector<std::pair<std::string, int64_t>> vecCounts;
  int64_t iTotal = 0;
  for (const auto& [sKey, recipe] : m_mapRecipes) {
    const Uuid box = Uuid::fromString(sKey);
    // A key that names no item holds no box.
    const int64_t iCount = box.isNil() ? 0 : std::max<int64_t>(inventory.count(box), 0);
    vecCounts.emplace_back(sKey, iCount);
    iTotal += iCount;
  }
  GuiHelpersCommon::setItemBoxCount(m_pBoxGrid, size_t(iTotal), std::string());
  size_t uCell = 0;
  for (const auto& [sKey, iCount] : vecCounts)
    for (int64_t i = 0; i < iCount && uCell < m_pBoxGrid->getItemCount(); ++i, ++uCell) {
      Json::Value cell(Json::objectValue);
      cell["type"] = sKey;
      m_pBoxGrid->setItemDataAt(uCell, cell);
    }
  m_pBoxGrid->redrawAllItems();
  if (m_pBoxCount != nullptr) m_pBoxCount->setCaption(std::to_string(iTotal));
  layOutBoxCount();
}

// Sets the three texts side by side, each as wide as its own caption, and centres the group in the
// window. It has to run after the count caption changes, because the widths come from the measured
// text. A group 200 wide in a window of 1000 lands at left 400.
void DressbotGui::layOutBoxCount() {
  if (m_pBoxCountPanel == nullptr || m_pPartOne == nullptr || m_pBoxCount == nullptr || m_pPartTwo == nullptr)
    return;
  const MyGUI::IntSize count = m_pBoxCount->getTextSize();
  m_pBoxCount->setSize(count);
  m_pPartOne->setSize(m_pPartOne->getTextSize().width, count.height);
  m_pPartTwo->setSize(m_pPartTwo->getTextSize().width, count.height);
  m_pBoxCount->setPosition(m_pPartOne->getLeft() + m_pPartOne->getWidth(), m_pPartOne->getTop());
  m_pPartTwo->setPosition(m_pBoxCount->getLeft() + m_pBoxCount->getWidth(), m_pBoxCount->getTop());
  const int iWidth = m_pPartTwo->getLeft() + m_pPartTwo->getWidth();
  m_pBoxCountPanel->setSize(iWidth, m_pPartTwo->getHeight());
  const int iRootWidth = m_pMainPanel != nullptr ? m_pMainPanel->getWidth() : iWidth;
  m_pBoxCountPanel->setPosition((iRootWidth - iWidth) / 2, m_pBoxCountPanel->getTop());
}

// Both the grid name and the extra data are ignored. Recipes are keyed by their box's item id, so
// a later recipe for the same box replaces the earlier one, and repeated calls add to the map. The
// pointers gathered here refer into the local root, hence the copy into the map.
void DressbotGui::addGridItemsFromFile(const std::string&, const std::string& sPath, const Json::Value&) {
  Json::Value root;
  if (!loadJsonFile(sPath, root)) return;
  if (!root.isArray() && !root.isObject()) return;
  // Object members come in their keys' byte order.
  std::vector<const Json::Value*> vecRecipes;
  if (root.isArray()) {
    for (const Json::Value& recipe : root)
      vecRecipes.push_back(&recipe);
  } else {
    std::vector<std::string> vecKeys = root.getMemberNames();
    std::sort(vecKeys.begin(), vecKeys.end());
    for (const std::string& sKey : vecKeys)
      vecRecipes.push_back(&root[sKey]);
  }
  for (const Json::Value* pRecipe : vecRecipes)
    m_mapRecipes[textOf(*pRecipe, "itemId", kNilUuid)] = *pRecipe;
  // Boxes of a kind just learnt show at the next look at the inventory.
  m_iInventoryRevision = -1;
}

// Puts a known box into the slot for the script, for instance to restore a craft. The item only
// supplies the id; the recipe itself comes from the loaded map, so the recipe files must be added
// first. An occupied slot is left alone, and while the window is hidden the drawing is left to
// later.
void DressbotGui::setGridItem(const std::string& sGrid, int32_t, const Json::Value& item) {
  if (m_pProcessGrid == nullptr || sGrid != m_pProcessGrid->getName() || !isEmpty(m_jsonRecipe)) return;
  const auto it = m_mapRecipes.find(textOf(item, "itemId", kNilUuid));
  if (it == m_mapRecipes.end()) return;
  m_jsonRecipe = it->second;
  if (m_pMainPanel != nullptr && m_pMainPanel->getVisible()) redrawProcess();
}

// Takes the script's progress reports, whose times are already in ticks. The slot is disabled from
// the first report until collect enables it again. While elapsed is below the craft time the bar
// and the remaining time show; from then on Unbox replaces them.
void DressbotGui::setData(const std::string& sName, const Json::Value& data) {
  if (sName != "Progress") return;
  if (m_pProcessGrid != nullptr) m_pProcessGrid->setEnabled(false);
  show(m_pSlotBackground, false);
  show(m_pInstructionText, false);
  // This test must come before the new report is stored, as an empty m_jsonProgress is what marks
  // the first one.
  if (isEmpty(m_jsonProgress)) {
    // The first report of this craft: the box has left the row.
    m_uPlacedIndex = kNone;
    redrawBoxes();
    show(m_pTimePreview, false);
  }
  m_jsonProgress = data;
  const int64_t iCraft = numberOf(data, "craftTime");
  const int64_t iElapsed = numberOf(data, "elapsedTime");
  if (iElapsed < iCraft) {
    if (m_pProgressBar != nullptr) {
      // The range is one more than the craft time, so a craft of 100 ticks with 99 elapsed stands
      // at 99 of 101. The remaining time below is positive in this branch, so its unsigned cast
      // cannot wrap.
      m_pProgressBar->setProgressRange(size_t(iCraft + 1));
      m_pProgressBar->setProgressPosition(size_t(std::max<int64_t>(iElapsed, 0)));
    }
    if (m_pProgressTime != nullptr)
      m_pProgressTime->setCaption(formatTicksAsTime(uint64_t(iCraft - iElapsed)));
    show(m_pProgress, true);
    show(m_pMakeButton, false);
    show(m_pCraftButton, false);
    show(m_pUnboxButton, false);
    setBackgroundState("normal");
    return;
  }
  const bool bReward = canUnlockReward(m_jsonRecipe);
  show(m_pProgress, false);
  show(m_pMakeButton, false);
  show(m_pUnboxButton, true);
  if (m_pUnboxButton != nullptr) m_pUnboxButton->setEnabled(bReward);
  setBackgroundState(bReward ? "active" : "normal");
  // This redraw has to follow showing the Unbox button, because drawProcessItem chooses the
  // floating state from that button's visibility.
  if (bReward) redrawProcess();
}

// Resets the station only while Unbox is showing. Once the player has unboxed, that button is
// hidden, so a clear from the script leaves the reward on display until Collect or closing.
void DressbotGui::clearGrid(const std::string& sGrid) {
  if (m_pProcessGrid == nullptr || sGrid != m_pProcessGrid->getName()) return;
  if (m_pUnboxButton != nullptr && m_pUnboxButton->getVisible()) collect(false);
}

// True when the recipe names a reward of a known tier and that tier still has something to grant.
// A missing reward or a bad tier is logged and counts as no. The item id is worked out only for
// those messages.
bool DressbotGui::canUnlockReward(const Json::Value& recipe) const {
  const std::string sItem = Uuid::fromString(textOf(recipe, "itemId", kNilUuid)).toString();
  if (!recipe.isObject() || !recipe["reward"].isObject()) {
    RW_LOG_ERROR("DressbotGui:", __LINE__, " No reward associated for ", sItem);
    return false;
  }
  const int32_t iTier = rewardTier(recipe);
  if (iTier < 0 || iTier >= CustomizationTier_COUNT) {
    RW_LOG_ERROR("DressbotGui:", __LINE__, " Invalid tier/category info ", sItem);
    return false;
  }
  return GarmentUnlocks::hasItemsToGrant(iTier);
}

// Updates the Craft button, the cost text and the time preview for a recipe. With bAskReward the
// reward check is made here, and only if the material suffices; otherwise the caller passes its
// own answer in bReward. Craft needs both: 5 held of 8 needed disables it whatever the reward.
void DressbotGui::applyCost(const Json::Value& recipe, bool bAskReward, bool bReward) {
  int64_t iHave = 0, iNeed = 0;
  // When inventories are not limited both amounts stay 0, so the cost is met and only the reward
  // decides.
  if (RequestRules::limitedInventory()) {
    const Container* pInventory = inventoryContainer();
    iHave = pInventory != nullptr ? std::max<int64_t>(pInventory->count(Uuid::fromString(kMaterial)), 0) : 0;
    const Json::Value& list = recipe.isObject() ? recipe["ingredientList"] : Json::Value::nullSingleton();
    if (list.empty() || !list.isArray()) {
      RW_ASSERT_TEXT("!jIngredientList.empty() && jIngredientList.isArray()");
    } else {
      // Only the first ingredient entry for kMaterial counts; other ingredients do not affect the
      // button. A negative quantity counts as 0.
      for (const Json::Value& entry : list)
        if (textOf(entry, "itemId", "") == kMaterial) {
          iNeed = std::max<int64_t>(numberOf(entry, "quantity"), 0);
          break;
        }
    }
  }
  if (iHave >= iNeed && bAskReward) bReward = canUnlockReward(recipe);
  if (m_pCraftButton != nullptr) m_pCraftButton->setEnabled(iHave >= iNeed && bReward);
  if (m_pMaterialCost != nullptr)
    m_pMaterialCost->setCaption(formatItemCountText(uint64_t(iHave), uint64_t(iNeed)));
  if (m_pTimePreview != nullptr) {
    const double dTime =
        recipe.isObject() && recipe["craftTime"].isNumeric() ? recipe["craftTime"].asDouble() : 0.0;
    // A recipe's craftTime is multiplied by 40 to get ticks, unlike the one in progress reports.
    // Rounding up keeps a tiny time from showing as none: 2.5 gives 100 ticks and 0.01 gives 1.
    // The clamp keeps the unsigned cast in range.
    const double dTicks = std::isfinite(dTime) ? std::clamp(std::ceil(dTime * 40.0), 0.0, 1.0e15) : 0.0;
    m_pTimePreview->setCaptionWithReplacing("#{TIME}: " + formatTicksAsTime(uint64_t(dTicks)));
  }
}

// Picks the view for the stored state when the window opens, relying on open having hidden the
// state's widgets. No recipe gives the empty slot, a recipe without progress gives the cost and
// Craft, and progress gives the bar or Unbox. A report of 400 elapsed out of 1200 shows the bar.
void DressbotGui::showStation() {
  if (isEmpty(m_jsonRecipe)) {
    show(m_pMakeButton, true);
    show(m_pInstructionText, true);
    show(m_pSlotBackground, true);
    return;
  }
  if (isEmpty(m_jsonProgress)) {
    applyCost(m_jsonRecipe, true, false);
    show(m_pTimePreview, true);
    show(m_pCraftButton, true);
    show(m_pInstructionText, true);
    return;
  }
  const int64_t iCraft = numberOf(m_jsonProgress, "craftTime");
  const int64_t iElapsed = numberOf(m_jsonProgress, "elapsedTime");
  if (iElapsed != iCraft) {
    show(m_pProgress, true);
    redrawProcess();
    return;
  }
  const bool bReward = canUnlockReward(m_jsonRecipe);
  show(m_pUnboxButton, true);
  if (m_pUnboxButton != nullptr) m_pUnboxButton->setEnabled(true);
  setBackgroundState(bReward ? "active" : "normal");
  show(m_pSlotBackground, false);
}

void DressbotGui::setBackgroundState(const std::string& sState) {
  m_sBackgroundState = sState;
  if (m_pEffectBackground != nullptr) m_pEffectBackground->_setWidgetState(sState);
}

void DressbotGui::redrawProcess() {
  if (m_pProcessGrid != nullptr) m_pProcessGrid->redrawAllItems();
}

void DressbotGui::redrawBoxes() {
  if (m_pBoxGrid != nullptr) m_pBoxGrid->redrawAllItems();
}

// The size is cut to whole pixels exactly as in the scroll handlers, so one press of Left or Right
// moves by one cell width. Change both together.
void DressbotGui::requestBoxCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  const float s = viewScale();
  coord.set(0, 0, int(float(kBoxCellWidth) * s), int(float(kBoxCellHeight) * s));
}

void DressbotGui::requestProcessCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool) {
  coord.set(0, 0, pSender->getWidth(), pSender->getHeight());
}

void DressbotGui::createBoxItem(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->loadLayout(kBoxCellLayout, pItem);
  pItem->setUserString("Draggable", "Yes");
  // The cell takes the pointer (its parts would hide it from the box's drags).
  for (size_t u = 0; u < pItem->getChildCount(); ++u)
    pItem->getChildAt(u)->setNeedMouseFocus(false);
}

void DressbotGui::createProcessItem(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  // MyGUI also creates a cell for the picture that follows the pointer, on its drag layer; that
  // one gets a skin of its own.
  const bool bDragged = pItem->getLayer() != nullptr && pItem->getLayer()->getName() == "DragAndDrop";
  auto* pEffect =
      pItem->createWidget<EffectWidget>(bDragged ? "DressbotDragProcessItem" : "DressbotProcessItem",
                                        MyGUI::IntCoord(0, 0, pItem->getWidth(), pItem->getHeight()),
                                        MyGUI::Align::Left | MyGUI::Align::Top, "Effect");
  pEffect->setNeedKeyFocus(false);
  pEffect->setNeedMouseFocus(false);
  pItem->setUserString("Draggable", "Yes");
}

// A cell is drawn in one of three ways: at rest with its background and Effect, as the picture
// under the pointer with DragEffect alone, or blank while its box is being dragged or lies in the
// slot. The box being away is known only from the two indices, so they must be updated before a
// redraw.
void DressbotGui::drawBoxItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                              const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pData = pSender->getItemDataAt<Json::Value>(info.index, false);
  if (pData == nullptr || isEmpty(*pData)) return;
  const Uuid box = Uuid::fromString(textOf(*pData, "type", kNilUuid));
  auto* pBackground = pItem->findWidget("Background");
  auto* pEffect = pItem->findWidget("Effect");
  auto* pDragEffect = pItem->findWidget("DragEffect");
  auto* pButton = pBackground != nullptr ? pBackground->castType<MyGUI::Button>(false) : nullptr;
  EffectWidget* pShown = nullptr;
  if (info.index == m_uDragIndex || info.index == m_uPlacedIndex) {
    if (!info.drag) {
      // The box is away (under the pointer or in the slot): its cell looks empty.
      if (pButton != nullptr) pButton->setStateSelected(false);
      show(pEffect, false);
      show(pDragEffect, false);
      return;
    }
    pShown = pDragEffect != nullptr ? pDragEffect->castType<EffectWidget>(false) : nullptr;
    show(pBackground, false);
  } else {
    pShown = pEffect != nullptr ? pEffect->castType<EffectWidget>(false) : nullptr;
    show(pDragEffect, false);
    if (pButton != nullptr) pButton->setStateSelected(info.active);
  }
  if (pShown == nullptr) return;
  pShown->setVisible(true);
  if (!box.isNil()) {
    pShown->setUuid(box);
    pShown->updateEffect();
  }
}

void DressbotGui::drawProcessItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                  const MyGUI::IBDrawItemInfo& info) {
  MyGUI::Widget* pChild = pItem->findWidget("Effect");
  auto* pEffect = pChild != nullptr ? pChild->castType<EffectWidget>(false) : nullptr;
  if (pEffect == nullptr) return;
  const Uuid box = Uuid::fromString(textOf(m_jsonRecipe, "itemId", kNilUuid));
  // The resting cell shows nothing when no box is placed, while its box is being dragged out, or
  // after Unbox has hidden the grid. The drag picture skips these tests, as m_pDragSource is this
  // very grid during its own drag.
  if (!info.drag && (box.isNil() || m_pDragSource == pSender || !pSender->getVisible())) {
    pEffect->setVisible(false);
    return;
  }
  pEffect->setEffectState(m_pUnboxButton != nullptr && m_pUnboxButton->getVisible() ? "floating" : "normal");
  pEffect->setVisible(true);
  pEffect->setUuid(box);
  pEffect->updateEffect();
}

void DressbotGui::scrollBoxesLeft(MyGUI::Widget*) {
  if (m_pBoxGrid == nullptr) return;
  const int iStep = int(float(kBoxCellWidth) * viewScale());
  MyGUI::IntPoint offset = m_pBoxGrid->getViewOffset();
  offset.left = std::max(0, offset.left - iStep);
  m_pBoxGrid->setViewOffset(offset);
}

void DressbotGui::scrollBoxesRight(MyGUI::Widget*) {
  if (m_pBoxGrid == nullptr) return;
  const int iStep = int(float(kBoxCellWidth) * viewScale());
  int32_t iContentWidth = 0, iContentHeight = 0;
  GuiHelpersCommon::getItemBoxContentSize(m_pBoxGrid, iContentWidth, iContentHeight);
  MyGUI::IntPoint offset = m_pBoxGrid->getViewOffset();
  // The offset stops where the last cell meets the right edge: with content 1000 wide, a grid of
  // 600 and a step of 150, pressing at 300 gives 400, not 450. Content narrower than the grid
  // gives 0.
  offset.left = std::min(offset.left + iStep, std::max(0, iContentWidth - m_pBoxGrid->getWidth()));
  m_pBoxGrid->setViewOffset(offset);
}

// Dragging is refused from the first progress report until collect, so the box cannot be swapped
// during a craft. The cell whose box already lies in the slot is refused too. An allowed drag
// records its source and index for the draw and drop handlers.
void DressbotGui::onStartDrag(MyGUI::DDContainer* pSender, const MyGUI::DDItemInfo& info, bool& bAllow) {
  bAllow = false;
  if (!isEmpty(m_jsonProgress)) return;
  if ((pSender == m_pBoxGrid && info.sender_index != m_uPlacedIndex) ||
      (pSender == m_pProcessGrid && m_pProcessGrid != nullptr)) {
    bAllow = true;
    m_uDragIndex = info.sender_index;
    m_pDragSource = static_cast<MyGUI::ItemBox*>(pSender);
  }
}

// The slot is the only place that accepts a drop, so releasing a box anywhere else counts as a
// failed drop.
void DressbotGui::onRequestDrop(MyGUI::DDContainer*, const MyGUI::DDItemInfo& info, bool& bAccept) {
  bAccept = info.receiver != nullptr && info.receiver == m_pProcessGrid;
}

// Three outcomes change something: a box dropped on the slot becomes the placed recipe, replacing
// any earlier one; the slot's box dropped back on the slot stays; and the slot's box released
// elsewhere is taken out, which empties the recipe. No inventory is touched here.
void DressbotGui::onDropResult(MyGUI::DDContainer* pSender, const MyGUI::DDItemInfo& info, bool bSuccess) {
  if (bSuccess && pSender == m_pBoxGrid) {
    const Json::Value* pData = m_uDragIndex < m_pBoxGrid->getItemCount()
                                   ? m_pBoxGrid->getItemDataAt<Json::Value>(m_uDragIndex, false)
                                   : nullptr;
    const auto it =
        pData != nullptr ? m_mapRecipes.find(textOf(*pData, "type", kNilUuid)) : m_mapRecipes.end();
    if (it != m_mapRecipes.end()) {
      m_jsonRecipe = it->second;
      const bool bReward = canUnlockReward(m_jsonRecipe);
      m_uPlacedIndex = m_uDragIndex;
      redrawProcess();
      applyCost(m_jsonRecipe, false, bReward);
      show(m_pTimePreview, true);
      show(m_pMakeButton, false);
      show(m_pCraftButton, true);
    }
  } else if (bSuccess && pSender == m_pProcessGrid) {
    // Cleared before the redraw, because drawProcessItem hides the box while m_pDragSource is the
    // slot's own grid.
    m_pDragSource = nullptr;
    redrawProcess();
  } else if (!bSuccess && pSender == m_pProcessGrid) {
    m_jsonRecipe = Json::Value();
    m_uPlacedIndex = kNone;
    m_pDragSource = nullptr;
    redrawProcess();
    show(m_pMakeButton, true);
    show(m_pCraftButton, false);
    show(m_pTimePreview, false);
  }
  (void)info;
  // With the drag index cleared before this redraw, a box that was not placed reappears in its
  // cell. A placed one stays blank through m_uPlacedIndex.
  m_uDragIndex = kNone;
  m_pDragSource = nullptr;
  redrawBoxes();
}

// Hands the whole placed recipe to the script and changes nothing in the window. The switch to the
// progress view comes with the first "Progress" data.
void DressbotGui::onCraftClicked(MyGUI::Widget* pSender) {
  if (m_pGuiInterface == nullptr) return;
  m_pGuiInterface->fireGridButtonCallback("", pSender != nullptr ? pSender->getName() : "CraftButton", 0,
                                          m_jsonRecipe);
}

// Grants the garment at this click and then tells the script. The box is hidden and the reward
// shown in its place, with the name and an effect chosen by tier. The recipe stays until collect,
// since the tier is read from it here.
void DressbotGui::onUnboxClicked(MyGUI::Widget*) {
  show(m_pCollectButton, true);
  show(m_pUnboxButton, false);
  show(m_pProcessGrid, false);
  redrawProcess();
  const int32_t iTier = rewardTier(m_jsonRecipe);
  // The customisation accepts the three tiers only: an unknown one unlocks nothing.
  const CustomizationOption reward = iTier >= 0 && iTier < CustomizationTier_COUNT
                                         ? GarmentUnlocks::grantRandomItem(iTier)
                                         : CustomizationOption{};
  if (!reward.uuid.isNil()) {
    show(m_pRewardText, true);
    if (m_pItemName != nullptr) m_pItemName->setCaption(reward.sName);
    if (m_pNewItem != nullptr) {
      m_pNewItem->setVisible(true);
      m_pNewItem->setUuid(reward.uuid);
      m_pNewItem->updateEffect();
    }
    // A reward that is not nil means the tier passed the range check above, so it can serve as the
    // index.
    UpgradePanel::playEffect(m_pNewItem, kUnboxEffects[iTier]);
  }
  if (m_pGuiInterface != nullptr) m_pGuiInterface->fireButtonCallback("UnboxButton");
}

void DressbotGui::onCollectClicked(MyGUI::Widget*) { collect(false); }

// Returns the station to idle after Unbox. Both state values and the placed index are cleared
// before the redraws at the end, which read them. An empty progress also lets drags start again
// and makes the next report count as the first of a new craft.
void DressbotGui::collect(bool bSilent) {
  m_jsonProgress = Json::Value();
  m_jsonRecipe = Json::Value();
  m_uPlacedIndex = kNone;
  show(m_pUnboxButton, false);
  show(m_pCollectButton, false);
  show(m_pNewItem, false);
  if (!bSilent) {
    setBackgroundState("normal");
    UpgradePanel::playEffect(m_pNewItem, "Gui - DressbotCollect");
  }
  show(m_pMakeButton, true);
  show(m_pProcessGrid, true);
  show(m_pSlotBackground, true);
  show(m_pRewardText, false);
  show(m_pInstructionText, true);
  if (m_pItemName != nullptr) m_pItemName->setCaption("");
  // Undoes the disabling done by setData, without which the slot would stay disabled after the
  // first craft.
  if (m_pProcessGrid != nullptr) m_pProcessGrid->setEnabled(true);
  redrawProcess();
  redrawBoxes();
}

// The dress bot's window in the whole program, made and fed by a client script as the station's
// script would, in a survival game: the row shows the garment boxes the player's inventory holds
// (counted by kind, in the recipes' order), a box dragged into the slot is drawn there and shows
// what its craft costs in fabric against what the player holds (the box dragged out again empties the
// slot, a script can place one in the empty slot only); Craft calls the script back with
// the box's recipe, the reported progress fills the bar and counts down, the finished box glows in
// its slot (the effect its skin names), Unbox unlocks a garment
// of the box's tier for the player (the unlock file lists it) and shows it, drawn by its widget's
// effect in its own shape, and Collect empties the station.
#include "BuildingDriver.h"
#include "FrameReadBack.h"
#include "PlayerScript.h"

#include "Boltvale/items/DressbotGui.h"
#include "MyGuiCommon/EffectSkin.h"
#include "MyGuiCommon/EffectWidget.h"
#include "character/CharacterCustomizationManager.h"
#include "character/GarmentUnlocks.h"
#include "effect/Effect.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace dressbot_program_test {

namespace {

using namespace building_driver;
using namespace frame_readback;
using namespace player_script;

const Uuid kFabric = Uuid::fromString(DressbotGui::kMaterial);
// The epic jacket of the shipped garment catalogue.
const Uuid kJacket = Uuid::fromString("6413e3f6-1eb9-4bf4-8c17-88f32e31f458");

GuiBase* exclusive() {
  return g_rigworkInGameGuiManager != nullptr ? g_rigworkInGameGuiManager->getExclusiveGui() : nullptr;
}

Container* hostInventory(MyPlayer& player) {
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(player.getPlayerId()) : nullptr;
  return pPlayer && g_rigworkContainerManager2
             ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId)
             : nullptr;
}

// The host puts a stack into a slot of the player's inventory (what a trade or a harvest would).
bool give(MyPlayer& player, uint16_t uSlot, const Uuid& item, int64_t iCount) {
  Container* pInventory = hostInventory(player);
  if (pInventory == nullptr) return false;
  ContainerTransactionScope transaction(*g_rigworkContainerManager2);
  return transaction.isOpen() &&
         g_rigworkContainerManager2->setItem(pInventory->getId(), uSlot, item, iCount) &&
         transaction.commit();
}

Uuid itemNamed(const std::string& sName) {
  for (const auto& [uuid, definition] : g_rigworkShapeManager->m_shapeMap)
    if (g_rigworkShapeManager->getShapeName(uuid) == sName) return uuid;
  return Uuid();
}

std::string typeOf(MyGUI::ItemBox* pGrid, size_t uIndex) {
  const Json::Value* pData =
      uIndex < pGrid->getItemCount() ? pGrid->getItemDataAt<Json::Value>(uIndex, false) : nullptr;
  return pData != nullptr && pData->isObject() ? (*pData)["type"].asString() : std::string();
}

bool shownOn(MyGUI::Widget* pWidget) { return pWidget != nullptr && pWidget->getInheritedVisible(); }

bool effectPlaying(MyGUI::Widget* pWidget) {
  const EffectSkin* pSkin = findEffectSkin(pWidget);
  return pSkin != nullptr && pSkin->getEffect() != nullptr && pSkin->getEffect()->isPlaying();
}

EffectWidget* cellEffect(MyGUI::ItemBox* pGrid, size_t uIndex) {
  MyGUI::Widget* pCell = uIndex < pGrid->getItemCount() ? pGrid->getWidgetByIndex(uIndex) : nullptr;
  MyGUI::Widget* pEffect = pCell != nullptr ? pCell->findWidget("Effect") : nullptr;
  return pEffect != nullptr ? pEffect->castType<EffectWidget>(false) : nullptr;
}

// What an item's widget shows of the item in its rectangle: the share of its pixels that pass the
// test, and where they lie (their mean, as a share of the rectangle from its left and top).
struct ItemPixels {
  double fShare = 0.0, fX = 0.0, fY = 0.0;
};
template <typename F>
ItemPixels itemPixels(const frame_readback::Frame& frame, const MyGUI::IntCoord& c, F&& is) {
  ItemPixels out;
  double fCount = 0.0;
  for (int y = c.top; y < c.bottom(); ++y)
    for (int x = c.left; x < c.right(); ++x)
      if (is(frame.at(x, y))) {
        ++fCount;
        out.fX += double(x - c.left) / c.width;
        out.fY += double(y - c.top) / c.height;
      }
  if (fCount > 0.0) out = {fCount / (double(c.width) * c.height), out.fX / fCount, out.fY / fCount};
  return out;
}

bool purple(const std::array<int, 3>& rgb) {
  return rgb[2] > 60 && rgb[0] > rgb[1] + 30 && rgb[2] > rgb[1] + 40;
}
bool grey(const std::array<int, 3>& rgb) {
  return rgb[0] > 40 && std::abs(rgb[0] - rgb[1]) < 20 && std::abs(rgb[1] - rgb[2]) < 20;
}

// Its steps run Lua in the player's script: they play at the frame's end.
class DressbotProgram : public BuildingProgram {
protected:
  DressbotProgram() { m_bPlayAtFrameEnd = true; }
};

TEST_F(DressbotProgram, AScriptsDressBotCraftsADraggedBoxAndUnboxesAGarmentOfItsTier) {
  int iWait = 0;
  int32_t iRef = -2;
  std::string sFailed, sState;
  DressbotGui* pWindow = nullptr;
  Uuid epic, common;
  Frame before, withBox;
  std::function<std::string(const Uuid&)> pictures;
  auto script = [&](MyPlayer& player, const std::string& sCode) {
    EXPECT_EQ(runInPlayerScript(player, sCode, iRef), "") << sCode;
  };
  auto clickOn = [&](MyGUI::Widget* pWidget) {
    ++iWait;
    const MyGUI::IntPoint at = centreOf(pWidget);
    if (iWait == 1) pointTo(at.left, at.top);
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    if (iWait == 4) button(SDL_BUTTON_LEFT, false);
    return iWait > 4;
  };
  // A left-drag from one point to another, a frame for each event.
  auto drag = [&](const MyGUI::IntPoint& a, const MyGUI::IntPoint& b) {
    ++iWait;
    if (iWait == 1) pointTo(a.left, a.top);
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    if (iWait > 3 && iWait <= 11)
      pointTo(a.left + (b.left - a.left) * (iWait - 3) / 8, a.top + (b.top - a.top) * (iWait - 3) / 8);
    if (iWait == 13) button(SDL_BUTTON_LEFT, false);
    return iWait > 14;
  };
  // The boxes' purple in the slot's middle, as drawn.
  auto purpleInSlot = [&](const Frame& frame) {
    const MyGUI::IntCoord c = pWindow->getProcessGrid()->getAbsoluteCoord();
    int iPurple = 0, iAll = 0;
    for (int y = c.top + c.height / 4; y < c.top + 3 * c.height / 4; ++y)
      for (int x = c.left + c.width / 4; x < c.left + 3 * c.width / 4; ++x, ++iAll) {
        const std::array<int, 3> rgb = frame.at(x, y);
        if (rgb[2] > 60 && rgb[0] > rgb[1] + 30 && rgb[2] > rgb[1] + 40) ++iPurple;
      }
    return iAll > 0 ? double(iPurple) / iAll : 0.0;
  };
  // The share of the slot's middle drawn greener than it was with the box alone: the finished
  // box's glow.
  auto glowInSlot = [&](const Frame& frame) {
    const MyGUI::IntCoord c = pWindow->getProcessGrid()->getAbsoluteCoord();
    int iGlow = 0, iAll = 0;
    for (int y = c.top + c.height / 4; y < c.top + 3 * c.height / 4; ++y)
      for (int x = c.left + c.width / 4; x < c.left + 3 * c.width / 4; ++x, ++iAll)
        if (frame.at(x, y)[1] > withBox.at(x, y)[1] + 30) ++iGlow;
    return iAll > 0 ? double(iGlow) / iAll : 0.0;
  };
  MyGUI::IntPoint from, to;
  const std::vector<Step> vecSteps = {
      {"the host gives the player two epic boxes, a common one and three fabric",
       [&](MyPlayer& player) {
         epic = itemNamed("Epic garment box");
         common = itemNamed("Common garment box");
         ASSERT_FALSE(epic.isNil());
         ASSERT_FALSE(common.isNil());
         ASSERT_TRUE(give(player, 5, epic, 2));
         ASSERT_TRUE(give(player, 6, common, 1));
         ASSERT_TRUE(give(player, 7, kFabric, 3));
       },
       [&](MyPlayer& player) {
         const Container* pMine = player.getInventory().getContainer();
         return pMine != nullptr && pMine->count(epic) == 2 && pMine->count(kFabric) == 3;
       }},
      {"a script opens the dress bot over the shipped recipes: the row holds the three boxes by kind",
       [&](MyPlayer& player) {
         script(player,
                "self.heard = ''\n"
                "self.onCraft = function(self, button, index, data)\n"
                "  self.heard = self.heard .. button .. ' ' .. tostring(index) .. ' ' ..\n"
                "    tostring(data.itemId) .. ';' end\n"
                "self.onUnbox = function(self, button) self.heard = self.heard .. button .. ';' end\n"
                "self.dress = bv.gui.createDressBotGui()\n"
                "self.dress:addGridItemsFromFile('', '$SURVIVAL_DATA/CraftingRecipes/dressbot.json')\n"
                "self.dress:setGridButtonCallback('CraftButton', 'onCraft')\n"
                "self.dress:setButtonCallback('UnboxButton', 'onUnbox')\n"
                "self.dress:open()");
       },
       [&](MyPlayer&) {
         pWindow = dynamic_cast<DressbotGui*>(exclusive());
         if (pWindow == nullptr || !pWindow->isActive() || pWindow->getBoxGrid()->getItemCount() != 3)
           return false;
         // Kinds in their keys' byte order, each kind's boxes together.
         const std::string sEpic = epic.toString(), sCommon = common.toString();
         const std::vector<std::string> vecExpected = sEpic < sCommon
                                                          ? std::vector<std::string>{sEpic, sEpic, sCommon}
                                                          : std::vector<std::string>{sCommon, sEpic, sEpic};
         for (size_t u = 0; u < 3; ++u)
           EXPECT_EQ(typeOf(pWindow->getBoxGrid(), u), vecExpected[u]) << u;
         EXPECT_EQ(pWindow->getBoxCount()->getCaption(), "3");
         EXPECT_EQ(pWindow->getRecipeCount(), 3u);
         return shownOn(pWindow->getMakeButton()) && !shownOn(pWindow->getCraftButton()) && ++iWait > 3;
       }},
      {"the empty slot is drawn without a box", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (++iWait < 4) return false;
         before = readFrame(*g_rigwork);
         return before.valid();
       }},
      // The boxes of the row drawn by their cells' effects alone (their pictures taken away): each
      // box's shape in its own colour, purple for the epic boxes and grey for the common one, in
      // the middle of its cell.
      {"the row's boxes are drawn by their cells' effects in their colours",
       [&](MyPlayer&) {
         iWait = 0;
         pictures = EffectWidget::pictureSource();
         EffectWidget::pictureSource() = nullptr;
         for (size_t u = 0; u < pWindow->getBoxGrid()->getItemCount(); ++u)
           if (EffectWidget* pEffect = cellEffect(pWindow->getBoxGrid(), u)) pEffect->updateEffect();
       },
       [&](MyPlayer&) {
         MyGUI::ItemBox* pGrid = pWindow->getBoxGrid();
         for (size_t u = 0; u < pGrid->getItemCount(); ++u) {
           EffectWidget* pEffect = cellEffect(pGrid, u);
           if (pEffect == nullptr || !effectPlaying(pEffect) || pEffect->getPicture()->getVisible()) {
             sState = "cell " + std::to_string(u) + " plays no effect of its own";
             return false;
           }
         }
         if (++iWait < 4) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h233-dressbot-boxes");
         for (size_t u = 0; u < pGrid->getItemCount(); ++u) {
           const bool bEpic = typeOf(pGrid, u) == epic.toString();
           const ItemPixels box =
               itemPixels(frame, cellEffect(pGrid, u)->getAbsoluteCoord(), bEpic ? purple : grey);
           const ItemPixels other =
               itemPixels(frame, cellEffect(pGrid, u)->getAbsoluteCoord(), bEpic ? grey : purple);
           EXPECT_GT(box.fShare, 0.2) << "cell " << u << (bEpic ? " (epic)" : " (common)");
           EXPECT_LT(other.fShare, 0.02) << "cell " << u;
           EXPECT_NEAR(box.fX, 0.5, 0.15) << "cell " << u;
           EXPECT_NEAR(box.fY, 0.5, 0.15) << "cell " << u;
         }
         EffectWidget::pictureSource() = pictures;
         for (size_t u = 0; u < pGrid->getItemCount(); ++u)
           cellEffect(pGrid, u)->updateEffect();
         return true;
       }},
      // The scroll arrows beside the row: each a glyph of some size in the window's light ink.
      {"the row's scroll arrows are drawn large enough to see", [](MyPlayer&) {},
       [&](MyPlayer&) {
         for (const char* szArrow : {"Left", "Right"}) {
           MyGUI::Widget* pArrow = pWindow->getMainPanel()->findWidget(szArrow);
           EXPECT_NE(pArrow, nullptr) << szArrow;
           if (pArrow == nullptr) return true;
           const MyGUI::IntCoord c = pArrow->getAbsoluteCoord();
           int iInk = 0, iLeft = c.right(), iRight = c.left, iTop = c.bottom(), iBottom = c.top;
           for (int y = c.top; y < c.bottom(); ++y)
             for (int x = c.left; x < c.right(); ++x) {
               const std::array<int, 3> rgb = before.at(x, y);
               if (rgb[0] < 180 || rgb[1] < 180 || rgb[2] < 180) continue;
               ++iInk;
               iLeft = std::min(iLeft, x), iRight = std::max(iRight, x);
               iTop = std::min(iTop, y), iBottom = std::max(iBottom, y);
             }
           EXPECT_GT(iInk, 25) << szArrow << " arrow's light pixels";
           EXPECT_GE(iRight - iLeft, 7) << szArrow << " arrow's width";
           EXPECT_GE(iBottom - iTop, 10) << szArrow << " arrow's height";
         }
         return true;
       }},
      {"an epic box dragged into the slot is drawn there and costs more fabric than the player holds",
       [&](MyPlayer&) {
         iWait = 0;
         const std::string sEpic = epic.toString();
         size_t uCell = 0;
         while (typeOf(pWindow->getBoxGrid(), uCell) != sEpic)
           ++uCell;
         from = centreOf(pWindow->getBoxGrid()->getWidgetByIndex(uCell));
         to = centreOf(pWindow->getProcessGrid());
       },
       [&](MyPlayer&) {
         if (!drag(from, to)) return false;
         sState = "recipe " + pWindow->getRecipe().toStyledString();
         return pWindow->getRecipe()["itemId"].asString() == epic.toString() &&
                pWindow->getMaterialCost()->getCaption() == "#f42b2b3#9f9e9e/8" &&
                shownOn(pWindow->getCraftButton()) && !pWindow->getCraftButton()->getEnabled() &&
                pWindow->getTimePreview()->getCaption() == "Time: 00:30" &&
                !shownOn(pWindow->getMakeButton());
       }},
      {"the slot now shows the box's purple", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (++iWait < 4) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h52-dressbot");
         withBox = frame;
         EXPECT_LT(purpleInSlot(before), 0.05) << "the empty slot";
         EXPECT_GT(purpleInSlot(frame), 0.2) << "the box's picture fills the slot's middle";
         return true;
       }},
      {"the slot's box dragged out of the slot empties it; a script's box for another grid or in lower case "
       "does "
       "nothing",
       [&](MyPlayer& player) {
         iWait = 0;
         from = centreOf(pWindow->getProcessGrid());
         const MyGUI::IntCoord c = pWindow->getMainPanel()->getAbsoluteCoord();
         to = MyGUI::IntPoint(c.left + c.width - 40, c.top + 40);
         script(player, "self.dress:setData('progress', { craftTime = 400, elapsedTime = 100 })\n"
                        "self.dress:setGridItem('BoxGrid', 0, { itemId = '" +
                            common.toString() + "' })");
       },
       [&](MyPlayer&) {
         EXPECT_TRUE(pWindow->getProgressData().isNull()) << "only \"Progress\" reports a craft";
         if (!drag(from, to)) return false;
         return pWindow->getRecipe().isNull() && pWindow->getPlacedIndex() == DressbotGui::kNone &&
                shownOn(pWindow->getMakeButton()) && !shownOn(pWindow->getCraftButton()) &&
                !shownOn(pWindow->getTimePreview());
       }},
      {"the script places the epic box in the empty slot",
       [&](MyPlayer& player) {
         script(player, "self.dress:setGridItem('ProcessGrid', 0, { itemId = '" + epic.toString() +
                            "' })\n"
                            "self.dress:setGridItem('ProcessGrid', 0, { itemId = '" +
                            common.toString() + "' })");
       },
       [&](MyPlayer&) {
         sState = "recipe " + pWindow->getRecipe().toStyledString();
         return pWindow->getRecipe()["itemId"].asString() == epic.toString();
       }},
      {"with eight more fabric the window opened again enables Craft, whose click reaches the script",
       [&](MyPlayer& player) {
         iWait = 0;
         ASSERT_TRUE(give(player, 8, kFabric, 8));
       },
       [&](MyPlayer& player) {
         if (iWait == 0) {
           const Container* pMine = player.getInventory().getContainer();
           if (pMine == nullptr || pMine->count(kFabric) != 11) return false;
           script(player, "self.dress:close()\nself.dress:open()");
         }
         if (pWindow->getMaterialCost()->getCaption() != "#cff42b11#9f9e9e/8" ||
             !pWindow->getCraftButton()->getEnabled())
           return false;
         return clickOn(pWindow->getCraftButton()) &&
                instanceField(iRef, "heard") == "CraftButton 0 " + epic.toString() + ";";
       }},
      {"the script's progress fills the bar and counts the time left down",
       [&](MyPlayer& player) {
         script(player, "self.dress:setData('Progress', { craftTime = 400, elapsedTime = 100 })");
       },
       [&](MyPlayer&) {
         return shownOn(pWindow->getProgress()) && pWindow->getProgressBar()->getProgressRange() == 401 &&
                pWindow->getProgressBar()->getProgressPosition() == 100 &&
                pWindow->getProgressTime()->getCaption() == "00:07" && !shownOn(pWindow->getCraftButton()) &&
                !pWindow->getProcessGrid()->getEnabled();
       }},
      {"the craft done shows Unbox, and the box floats in its slot",
       [&](MyPlayer& player) {
         iWait = 0;
         script(player, "self.dress:setData('Progress', { craftTime = 400, elapsedTime = 400 })");
       },
       [&](MyPlayer&) {
         MyGUI::Widget* pCell = pWindow->getProcessGrid()->getWidgetByIndex(0);
         MyGUI::Widget* pEffect = pCell != nullptr ? pCell->findWidget("Effect") : nullptr;
         auto* pBox = pEffect != nullptr ? pEffect->castType<EffectWidget>(false) : nullptr;
         return !shownOn(pWindow->getProgress()) && shownOn(pWindow->getUnboxButton()) &&
                pWindow->getUnboxButton()->getEnabled() && pWindow->getBackgroundState() == "active" &&
                pBox != nullptr && pBox->getEffectState() == "floating";
       }},
      {"the floating box glows in its slot, played by the slot's skin", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         MyGUI::Widget* pCell = pWindow->getProcessGrid()->getWidgetByIndex(0);
         EffectSkin* pSkin = findEffectSkin(pCell != nullptr ? pCell->findWidget("Effect") : nullptr);
         const bool bPlaying =
             pSkin != nullptr && pSkin->getEffect() != nullptr && pSkin->getEffect()->isPlaying();
         sState = bPlaying ? "glow playing" : "no glow playing";
         // The glow breathes in over a few frames.
         if (!bPlaying || ++iWait < 20) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h227-effect-skin");
         const double fGlow = glowInSlot(frame);
         sState = "glow share " + std::to_string(fGlow);
         return fGlow > 0.1;
       }},
      {"Unbox unlocks a garment of the epic tier for the player and shows it", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (!clickOn(pWindow->getUnboxButton())) return false;
         const Uuid garment = pWindow->getNewItem()->getUuid();
         std::vector<Uuid> vecUnlocked;
         GarmentUnlocks::readList(vecUnlocked);
         const CustomizationItem* pItem =
             g_rigworkCharacterCustomizationManager != nullptr && !garment.isNil()
                 ? g_rigworkCharacterCustomizationManager->findItem(garment)
                 : nullptr;
         sState = "garment " + garment.toString() + ", unlocked " + std::to_string(vecUnlocked.size());
         return pItem != nullptr && pItem->tier == CustomizationTier_Epic &&
                std::find(vecUnlocked.begin(), vecUnlocked.end(), garment) != vecUnlocked.end() &&
                pWindow->getItemName()->getCaption() == pItem->name && shownOn(pWindow->getNewItem()) &&
                shownOn(pWindow->getCollectButton()) && !shownOn(pWindow->getUnboxButton()) &&
                !shownOn(pWindow->getProcessGrid()) &&
                instanceField(iRef, "heard") == "CraftButton 0 " + epic.toString() + ";UnboxButton;";
       },
       "h52-dressbot-reward"},
      // The unboxed garment drawn by its widget's effect, over the slot's glow: the jacket (given to
      // the widget whatever the unboxing drew) stands upright facing the viewer, fitted into the
      // widget by its taller side and centred; its own silhouette shows, not a filled rectangle:
      // the collar narrower than the shoulders leaves the top corners empty, and the sleeves
      // hanging below the body leave a gap between them at the bottom. Nothing of it is drawn
      // outside the widget.
      {"the unboxed garment is drawn by its widget's effect in its own shape",
       [&](MyPlayer&) {
         iWait = 0;
         EffectWidget* pItem = pWindow->getNewItem();
         if (pItem->getUuid() != kJacket) {
           pItem->setUuid(kJacket);
           pItem->updateEffect();
         }
       },
       [&](MyPlayer&) {
         EffectWidget* pItem = pWindow->getNewItem();
         sState = "garment effect " + std::string(effectPlaying(pItem) ? "playing" : "not playing");
         if (!effectPlaying(pItem) || ++iWait < 20) return false;
         const Frame frame = readFrame(*g_rigwork);
         if (!frame.valid()) return false;
         keepShot(frame, "h247-dressbot-garment");
         const MyGUI::IntCoord c = pItem->getAbsoluteCoord();
         // The jacket's orange, lit (its side away from the light darker), and neither the
         // window's slate nor the glow's yellow green.
         auto jacket = [](const std::array<int, 3>& rgb) {
           return rgb[0] > 60 && rgb[0] > rgb[1] + 15 && rgb[0] > rgb[2] + 40;
         };
         int iLeft = c.right(), iRight = c.left - 1, iTop = c.bottom(), iBottom = c.top - 1;
         for (int y = c.top; y < c.bottom(); ++y)
           for (int x = c.left; x < c.right(); ++x)
             if (jacket(frame.at(x, y)))
               iLeft = std::min(iLeft, x), iRight = std::max(iRight, x), iTop = std::min(iTop, y),
               iBottom = std::max(iBottom, y);
         sState = "jacket drawn over " + std::to_string(iRight - iLeft + 1) + "x" +
                  std::to_string(iBottom - iTop + 1) + " of " + std::to_string(c.width) + "x" +
                  std::to_string(c.height);
         if (iRight < iLeft) {
           ADD_FAILURE() << "no jacket drawn in the widget";
           return true;
         }
         // Taller than wide: it spans the widget's height, and its width is centred.
         EXPECT_LE(std::abs(iTop - c.top), 3);
         EXPECT_LE(std::abs(iBottom - (c.bottom() - 1)), 3);
         const double fAspect = double(iRight - iLeft + 1) / (iBottom - iTop + 1);
         EXPECT_GT(fAspect, 0.75) << sState;
         EXPECT_LT(fAspect, 0.97) << sState;
         EXPECT_LE(std::abs((iLeft + iRight) / 2 - (c.left + c.width / 2)), 3);
         // Shares of the jacket's box, by its own width and height from its top left.
         const int iW = iRight - iLeft + 1, iH = iBottom - iTop + 1;
         auto share = [&](double x0, double y0, double x1, double y1) {
           return itemPixels(frame,
                             MyGUI::IntCoord(iLeft + int(x0 * iW), iTop + int(y0 * iH), int((x1 - x0) * iW),
                                             int((y1 - y0) * iH)),
                             jacket)
               .fShare;
         };
         EXPECT_GT(share(0.3, 0.3, 0.7, 0.7), 0.95) << "the body";
         // Its front, turned to the viewer, in about its own orange, not washed out to yellow.
         const std::array<int, 3> front = frame.at((iLeft + iRight) / 2, iTop + iH / 2);
         EXPECT_GT(front[0], 170) << "front red";
         EXPECT_GT(front[0], front[1] + 60) << "front red over green";
         EXPECT_GT(front[1], front[2] + 40) << "front green over blue";
         EXPECT_LT(share(0.0, 0.0, 0.12, 0.12), 0.05) << "top left corner";
         EXPECT_LT(share(0.88, 0.0, 1.0, 0.12), 0.05) << "top right corner";
         EXPECT_LT(share(0.32, 0.9, 0.68, 1.0), 0.05) << "between the sleeves";
         EXPECT_GT(share(0.0, 0.5, 0.12, 1.0), 0.6) << "left sleeve";
         EXPECT_GT(share(0.88, 0.5, 1.0, 1.0), 0.6) << "right sleeve";
         // Clipped to the widget: nothing of it in a band around the rectangle.
         for (const MyGUI::IntCoord& band : {MyGUI::IntCoord(c.left - 8, c.top - 8, c.width + 16, 6),
                                             MyGUI::IntCoord(c.left - 8, c.bottom() + 2, c.width + 16, 6),
                                             MyGUI::IntCoord(c.left - 8, c.top, 6, c.height),
                                             MyGUI::IntCoord(c.right() + 2, c.top, 6, c.height)})
           EXPECT_EQ(itemPixels(frame, band, jacket).fShare, 0.0);
         return true;
       }},
      {"Collect empties the station", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (!clickOn(pWindow->getCollectButton())) return false;
         return pWindow->getRecipe().isNull() && pWindow->getProgressData().isNull() &&
                shownOn(pWindow->getMakeButton()) && shownOn(pWindow->getProcessGrid()) &&
                !shownOn(pWindow->getCollectButton()) && !shownOn(pWindow->getNewItem());
       }},
      {"E closes the window",
       [&](MyPlayer&) {
         key(SDL_SCANCODE_E, SDLK_e, true);
         key(SDL_SCANCODE_E, SDLK_e, false);
       },
       [&](MyPlayer&) { return exclusive() == nullptr && !pWindow->isActive(); }},
  };
  EXPECT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ")\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

// The dress bot station beside the spawn of a new survival game: E opens its window; an epic box
// dragged into the slot costs eight fabric, and Craft has the host take the box and the fabric from
// the player's inventory; the host's craft counts down in the window until Unbox, which shows a
// garment of the epic tier and empties the station on the host, so a second box's craft is taken
// again.
TEST_F(DressbotProgram, AtTheStationCraftIsTheHostsAndUnboxEmptiesTheStationForTheNextBox) {
  const Uuid kStation = Uuid::fromString("0ae00da4-cfdf-51bf-9b04-1fef423bbb0c");
  int iWait = 0;
  std::string sFailed, sState;
  std::shared_ptr<ControllerBase> pStation;
  DressbotGui* pWindow = nullptr;
  Uuid box;
  // A click on a widget once it shows (it may hide as the click takes effect).
  auto clickOn = [&](MyGUI::Widget* pWidget) {
    if (iWait == 0 && (pWidget == nullptr || !pWidget->getInheritedVisible())) return false;
    ++iWait;
    const MyGUI::IntPoint at = centreOf(pWidget);
    if (iWait == 1) pointTo(at.left, at.top);
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    if (iWait == 4) button(SDL_BUTTON_LEFT, false);
    return iWait > 4;
  };
  auto drag = [&](const MyGUI::IntPoint& a, const MyGUI::IntPoint& b) {
    ++iWait;
    if (iWait == 1) pointTo(a.left, a.top);
    if (iWait == 3) button(SDL_BUTTON_LEFT, true);
    if (iWait > 3 && iWait <= 11)
      pointTo(a.left + (b.left - a.left) * (iWait - 3) / 8, a.top + (b.top - a.top) * (iWait - 3) / 8);
    if (iWait == 13) button(SDL_BUTTON_LEFT, false);
    return iWait > 14;
  };
  auto count = [](MyPlayer& player, const Uuid& item) {
    const Container* pInventory = hostInventory(player);
    return pInventory != nullptr ? pInventory->count(item) : int64_t(-1);
  };
  // The box in the row dragged onto the slot, then Craft clicked once it is enabled; true once
  // the click is made.
  int iPhase = 0;
  auto placeAndCraft = [&]() {
    if (iPhase == 0) {
      if (pWindow->getBoxGrid()->getItemCount() != 1) return false;
      if (drag(centreOf(pWindow->getBoxGrid()->getWidgetByIndex(0)), centreOf(pWindow->getProcessGrid())))
        iPhase = 1, iWait = 0;
      return false;
    }
    if (iPhase == 1) {
      if (pWindow->getRecipe()["itemId"].asString() != box.toString() ||
          !pWindow->getCraftButton()->getEnabled())
        return false;
      iPhase = 2;
    }
    if (iPhase == 2 && clickOn(pWindow->getCraftButton())) iPhase = 3;
    return iPhase == 3;
  };
  const std::vector<Step> vecSteps = {
      {"a dress bot stands near the spawn; the host gives the player an epic box and eight fabric",
       [&](MyPlayer& player) {
         box = itemNamed("Epic garment box");
         ASSERT_FALSE(box.isNil());
         ASSERT_TRUE(give(player, 20, box, 1));
         ASSERT_TRUE(give(player, 21, kFabric, 8));
       },
       [&](MyPlayer& player) {
         pStation = controllerOfKind(kStation);
         const Container* pMine = player.getInventory().getContainer();
         return pStation != nullptr && pMine != nullptr && pMine->count(box) == 1 &&
                pMine->count(kFabric) == 8;
       }},
      {"the view turns onto it", [&](MyPlayer& player) { steer(player, partPoint(pStation)); },
       [&](MyPlayer& player) {
         const std::shared_ptr<ChildShape> pShape = aimedShape(player);
         return steer(player, partPoint(pStation)) && pShape != nullptr &&
                pShape->m_uControllerId == pStation->getId();
       }},
      {"E opens the dress bot's window with the box in its row",
       [](MyPlayer&) {
         key(SDL_SCANCODE_E, SDLK_e, true);
         key(SDL_SCANCODE_E, SDLK_e, false);
       },
       [&](MyPlayer&) {
         pWindow = dynamic_cast<DressbotGui*>(exclusive());
         return pWindow != nullptr && pWindow->isActive() && pWindow->getRecipeCount() == 3 &&
                pWindow->getBoxGrid()->getItemCount() == 1 && shownOn(pWindow->getMakeButton());
       }},
      {"the box dragged into the slot and Craft: the host takes the box and all eight fabric",
       [&](MyPlayer&) { iWait = 0, iPhase = 0; },
       [&](MyPlayer& player) {
         if (!placeAndCraft()) return false;
         sState = "boxes " + std::to_string(count(player, box)) + ", fabric " +
                  std::to_string(count(player, kFabric)) + ", cost " +
                  pWindow->getMaterialCost()->getCaption();
         return count(player, box) == 0 && count(player, kFabric) == 0;
       }},
      {"once done the window shows Unbox", [](MyPlayer&) {},
       [&](MyPlayer&) {
         const Json::Value& progress = pWindow->getProgressData();
         sState = progress.toStyledString();
         return shownOn(pWindow->getUnboxButton()) && pWindow->getUnboxButton()->getEnabled() &&
                progress["elapsedTime"].asInt() == 1200;
       }},
      {"Unbox shows a garment of the epic tier", [&](MyPlayer&) { iWait = 0; },
       [&](MyPlayer&) {
         if (!clickOn(pWindow->getUnboxButton())) return false;
         const Uuid garment = pWindow->getNewItem()->getUuid();
         const CustomizationItem* pItem =
             g_rigworkCharacterCustomizationManager != nullptr && !garment.isNil()
                 ? g_rigworkCharacterCustomizationManager->findItem(garment)
                 : nullptr;
         return pItem != nullptr && pItem->tier == CustomizationTier_Epic &&
                shownOn(pWindow->getCollectButton());
       },
       "h67-dressbot-station-unboxed"},
      {"Collect, and a second box with its fabric: the host takes them again, so the station was emptied",
       [&](MyPlayer& player) {
         iWait = 0, iPhase = 3;
         ASSERT_TRUE(give(player, 20, box, 1));
         ASSERT_TRUE(give(player, 21, kFabric, 8));
       },
       [&](MyPlayer& player) {
         if (iPhase == 3) {
           if (count(player, box) != 1 || count(player, kFabric) != 8) return false;
           if (!clickOn(pWindow->getCollectButton())) return false;
           iWait = 0, iPhase = 0;
         }
         if (!placeAndCraft()) return false;
         sState = "boxes " + std::to_string(count(player, box)) + ", fabric " +
                  std::to_string(count(player, kFabric));
         return count(player, box) == 0 && count(player, kFabric) == 0;
       }},
      {"Escape closes the window",
       [](MyPlayer&) {
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
         key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
       },
       [&](MyPlayer&) { return exclusive() == nullptr && !pWindow->isActive(); }},
  };
  // The craft's thirty seconds, a second a step: the host's progress the window shows grows and counts
  // down while Craft stays hidden.
  std::vector<Step> vecPlayed(vecSteps.begin(), vecSteps.begin() + 4);
  for (int iTicks = 40; iTicks < 1200; iTicks += 40)
    vecPlayed.push_back({"the host's craft shows its progress growing", [](MyPlayer&) {},
                         [&, iTicks](MyPlayer&) {
                           const Json::Value& progress = pWindow->getProgressData();
                           sState = progress.toStyledString();
                           return progress.isObject() && progress["craftTime"].asInt() == 1200 &&
                                  progress["elapsedTime"].asInt() >= iTicks &&
                                  (progress["elapsedTime"].asInt() == 1200 ||
                                   (shownOn(pWindow->getProgress()) && !shownOn(pWindow->getCraftButton())));
                         }});
  vecPlayed.insert(vecPlayed.end(), vecSteps.begin() + 4, vecSteps.end());
  EXPECT_EQ(run(playSteps(vecPlayed, sFailed), {"-open", "RANDOM"}), 0);
  EXPECT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (" << sState << ")\n" << m_sLog;
  EXPECT_TRUE(m_bLeft) << m_sLog;
}

} // namespace

} // namespace dressbot_program_test

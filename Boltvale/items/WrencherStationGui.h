#pragma once
// The station hub's window: five bot tabs ("CraftBot", "CookBot", "RefineryBot", "DressBot",
// "ResourceBot"), each bound to the entry of a script's file that makes that bot; the selected
// tab's entry shows its name with its quantity, description and the materials with how many the
// player has of how many it needs, and Craft reports that entry to the script (empty grid name,
// "Craft", its index, the entry), which asks the host. The window keeps the tab chosen last across
// closing and opening. Main thread only.
#include "Boltvale/items/InteractableGuiBase.h"
#include "Boltvale/visual/ItemPreview.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace MyGUI {
class Button;
class EditBox;
class ItemBox;
class TextBox;
class Widget;
struct IBDrawItemInfo;
} // namespace MyGUI

class WrencherStationGui : public InteractableGuiBase {
public:
  // The bots' tab names and the uuids of the items that make them, in tab order.
  static constexpr const char* kBotButtons[] = {"CraftBot", "CookBot", "RefineryBot", "DressBot",
                                                "ResourceBot"};
  static constexpr const char* kBotItems[] = {
      "b63c6440-dfc2-4da7-acdb-3c385080b2e4", "2af00456-b22e-4743-b338-a91934aba7c5",
      "5cb15c93-4fa9-48da-9974-2e95ca6c9e1c", "767a3121-2c31-473c-a5ab-27e188fdd55a",
      "a930a42f-63ed-4fb0-933e-56ce8a889cc5"};

  WrencherStationGui();
  ~WrencherStationGui() override;

  void initialize() override;
  void shutdown() override;
  // False while the local character is down; shows the tab chosen last ("CraftBot" at first).
  bool open() override;
  bool close() override;
  void update(float fDt) override;
  // Every entry goes (the grid name is not used); the tabs keep the indices they carry.
  void clearGrid(const std::string& sGrid) override;
  // The file's entries (an array, or an object's members in key order) appended, each with the
  // members of the extra data laid over it; an entry making a bot binds that bot's tab.
  void addGridItemsFromFile(const std::string& sGrid, const std::string& sPath,
                            const Json::Value& data) override;
  // The container whose items count as the player's; an unknown id keeps the one before.
  void setContainer(const std::string& sGrid, uint32_t uContainerId) override;

  void selectBot(MyGUI::Widget* pButton);
  void onCraftClicked(MyGUI::Widget* pSender);

  size_t getEntryCount() const { return m_vecBotItems.size(); }
  MyGUI::Button* getBotButton(size_t uBot) const {
    return uBot < m_vecBotButtons.size() ? m_vecBotButtons[uBot] : nullptr;
  }
  // The entry index a bot's tab is bound to; -1 for none.
  int64_t getBoundEntry(size_t uBot) const;
  MyGUI::Widget* getSidePanel() const { return m_pSideMainPanel; }
  // The shown entry's item turning in the "Preview" canvas.
  const ItemPreview& getItemPreview() const { return m_itemPreview; }
  MyGUI::ItemBox* getMaterialGrid() const { return m_pMaterialGrid; }
  MyGUI::Widget* getCraftButton() const { return m_pCraftButton; }

private:
  void bindEntry(size_t uIndex);
  void onMaterialCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onMaterialCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onMaterialDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  uint64_t heldQuantity(const Json::Value& material) const;

  std::vector<MyGUI::Button*> m_vecBotButtons;
  MyGUI::Widget* m_pSideMainPanel = nullptr;
  MyGUI::ItemBox* m_pMaterialGrid = nullptr;
  MyGUI::TextBox* m_pItemName = nullptr;
  MyGUI::EditBox* m_pItemDescription = nullptr;
  ItemPreview m_itemPreview;
  MyGUI::Widget* m_pCraftButton = nullptr;
  int32_t m_iContainerId = -1;
  uint32_t m_uContainerRevision = 0;
  std::vector<Json::Value> m_vecBotItems;
};

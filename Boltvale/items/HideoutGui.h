#pragma once
// The hideout trader's window: the trades of a script's files (each cell the received item's icon
// and count), the hideout's stock of the nine trade goods, and the selected trade's panel (title,
// description, what is received and the price, each price entry counted against the hideout's stock
// for a trade good and against the player's inventory for any other item). Trade reports the
// selected trade to the script (empty grid name, "Trade", its index, the trade), which asks the
// host; the counts follow the containers the host changes. Main thread only.
#include "Boltvale/items/InteractableGuiBase.h"
#include "Boltvale/visual/ItemPreview.h"

#include "core/Uuid.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace MyGUI {
class EditBox;
class ImageBox;
class ItemBox;
class ScrollBar;
class TextBox;
class Widget;
struct IBDrawItemInfo;
} // namespace MyGUI

class HideoutGui : public InteractableGuiBase {
public:
  // The count texts of the nine trade goods and the goods' uuids, in the same order.
  static constexpr const char* kGoodCounts[] = {"BananaCount", "BerryCount",     "BroccoliCount",
                                                "OrangeCount", "PineappleCount", "BeetCount",
                                                "TomatoCount", "CarrotCount",    "FarmerCount"};
  static constexpr const char* kGoods[] = {
      "0bc74539-df8a-47c7-aad8-d55d809a01e4", "e77d9577-589a-446b-96c1-f6d0d7495489",
      "99477093-e819-4199-b62a-fda6143aae89", "c10a77d5-3357-4cb4-8113-a2cbe69c7ff2",
      "bc69cb3b-7e0c-4c36-805d-f8d89fcfced3", "628fd350-577d-413f-82a8-7f08a83de3d8",
      "1dcd74ca-39ba-4b00-a36a-3381b25055f4", "9cd8288c-5a19-479f-af47-9eb55230ade2",
      "8d601982-4608-4d5e-bb9e-e4041486f7c7"};
  static bool isTradeGood(const Uuid& uuid);

  HideoutGui();
  ~HideoutGui() override;

  void initialize() override;
  void shutdown() override;
  // False without a local player or while its character is down; shows the trade shown last.
  bool open() override;
  bool close() override;
  void update(float fDt) override;
  // "TradeGrid" only: every trade goes and the first is the one selected next.
  void clearGrid(const std::string& sGrid) override;
  // "TradeGrid" only: the file's trades (an array, or an object's members in key order) appended,
  // each with the members of the extra data laid over it (unless it is empty).
  void addGridItemsFromFile(const std::string& sGrid, const std::string& sPath,
                            const Json::Value& data) override;
  // "Hideout" (the stock of trade goods) or "Inventory" (the player's); an unknown id changes nothing.
  void setContainer(const std::string& sName, uint32_t uContainerId) override;

  void selectTrade(MyGUI::ItemBox* pGrid, size_t uIndex);
  void onTradeClicked(MyGUI::Widget* pSender);

  size_t getTradeCount() const { return m_vecTrades.size(); }
  const Json::Value& getTrade(size_t uIndex) const { return m_vecTrades[uIndex]; }
  size_t getSelectedTrade() const { return m_uSelectedTrade; }
  MyGUI::ItemBox* getTradeGrid() const { return m_pTradeGrid; }
  MyGUI::ItemBox* getMaterialGrid() const { return m_pMaterialGrid; }
  MyGUI::ScrollBar* getSlider() const { return m_pSlider; }
  MyGUI::Widget* getSidePanel() const { return m_pSideMainPanel; }
  // The selected trade's item turning in the "Preview" canvas.
  const ItemPreview& getItemPreview() const { return m_itemPreview; }
  MyGUI::Widget* getTradeButton() const { return m_pTradeButton; }
  MyGUI::TextBox* getGoodCount(size_t uGood) const {
    return uGood < m_vecGoodCounts.size() ? m_vecGoodCounts[uGood] : nullptr;
  }

private:
  void onTradeCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onIngredientCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onTradeCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onIngredientCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onTradeDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onIngredientDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onTradeActivate(MyGUI::ItemBox* pSender, size_t uIndex);
  void onScrollChanged(MyGUI::ScrollBar* pSender, size_t uPosition);
  void onGridWheel(MyGUI::Widget* pSender, int iNotch);
  void onCellWheel(MyGUI::Widget* pSender, int iNotch);
  void refreshHideoutCounts();
  void fillTradeGrid();
  int64_t held(int32_t iContainerId, const Uuid& item) const;

  MyGUI::ItemBox* m_pTradeGrid = nullptr;
  MyGUI::Widget* m_pSideMainPanel = nullptr;
  ItemPreview m_itemPreview;
  MyGUI::EditBox* m_pTitle = nullptr;
  MyGUI::EditBox* m_pDescription = nullptr;
  MyGUI::TextBox* m_pReceiveQuantity = nullptr;
  MyGUI::ImageBox* m_pReceiveIcon = nullptr;
  MyGUI::Widget* m_pTradeButton = nullptr;
  MyGUI::ItemBox* m_pMaterialGrid = nullptr;
  MyGUI::ScrollBar* m_pSlider = nullptr;
  std::vector<MyGUI::TextBox*> m_vecGoodCounts;
  int32_t m_iInventoryContainerId = -1;
  int32_t m_iHideoutContainerId = -1;
  int64_t m_iHideoutRevision = -1;
  size_t m_uSelectedTrade = 0;
  std::vector<Json::Value> m_vecTrades;
};

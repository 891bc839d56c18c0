#pragma once
// The window a client script builds from any layout file (bv.gui.createGuiFromLayout): one class for
// four kinds of window, a HUD piece or a pop-up, each on an overlapped or a shared layer, chosen by
// the creation settings. The in-game GUI manager holds it as a script GUI and opens, hides and
// closes it; the script drives it through its GuiInterface handle, and the named buttons, scroll
// bars and edit boxes of the layout report to that handle. Main thread only.
#include "Boltvale/items/InteractableGuiBase.h"
#include "Boltvale/visual/ItemPreview.h"

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <MyGUI_Types.h>

class DropDown;
class Effect;
class Slider;
namespace MyGUI {
class ItemBox;
struct IBDrawItemInfo;
} // namespace MyGUI

// The creation settings; every field may be left out by the script.
struct LuaGuiSettings {
  bool bIsHud = false;           // stays open beside other windows (overlapped)
  bool bNeedsCursor = true;      // while exclusive, the cursor shows and the mouse leaves the view
  bool bIsInteractive = true;    // false: the panel takes neither key nor mouse focus
  bool bHidesHotbar = false;     // the HUD's hotbar hides while the window is open
  bool bIsOverlapped = true;     // the overlapped (not the shared) layer of the window's family
  float fBackgroundAlpha = 0.0f; // above 0: a black full-screen background of this alpha
};

class GenericLuaGui : public InteractableGuiBase {
public:
  GenericLuaGui(std::string sLayoutPath, const LuaGuiSettings& settings);
  ~GenericLuaGui() override;

  // The layer of the main panel for the two settings that choose it.
  static const char* layerFor(bool bIsHud, bool bIsOverlapped);

  // Builds the panel on its layer, the background when asked for, loads the layout, centres the
  // panel on a "BackPanel" of the layout (in the area above the hotbar), wires the named widgets
  // to the script and hides it.
  void initialize() override;
  void shutdown() override;
  // Refused without a local player or while the local character is down.
  bool open() override;
  bool close() override;
  // A HUD piece is active while open, also while hidden; a pop-up while its panel shows.
  bool isActive() const override;
  void setHidden(bool bHidden) override;
  // Turns the item preview and redraws the grids when a watched container changed.
  void update(float fDt) override;

  bool onMouseMove(const InputEvent& /*event*/) override { return m_settings.bNeedsCursor; }
  bool hidesHudHotbar() const override { return m_settings.bHidesHotbar; }
  bool isOverlapped() const override { return m_settings.bIsHud; }
  bool closesWhenDowned() const override { return m_settings.bIsInteractive; }

  // Script grids, drop-downs and sliders (GenericLuaGuiControls.cpp): an ItemBox of the layout
  // becomes a grid of cells of a cell layout (item, material or process cells); any widget can
  // host a drop-down or a slider, whose choices go to the script's notifier.
  void createGridFromJson(const std::string& sGrid, const Json::Value& description) override;
  void setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item) override;
  void playGridEffect(const std::string& sGrid, int32_t iIndex, const std::string& sEffect,
                      bool bRestart) override;
  void stopGridEffect(const std::string& sGrid, int32_t iIndex, const std::string& sEffect) override;
  void createDropDown(const std::string& sName, const std::vector<std::string>& vecOptions,
                      const std::function<void(const std::string&)>& onSelect) override;
  void setSelectedDropDownItem(const std::string& sName, const std::string& sOption) override;
  void createVerticalSlider(const std::string& sHost, int32_t iRange, int32_t iPosition,
                            const std::function<void(int32_t)>& onChange, bool bStepLabels,
                            bool bInverted) override;
  void createHorizontalSlider(const std::string& sHost, int32_t iRange, int32_t iPosition,
                              const std::function<void(int32_t)>& onChange, bool bStepLabels,
                              bool bInverted) override;
  void setSliderPosition(const std::string& sName, int32_t iPosition) override;

  // The turning model of an item in a Canvas of the layout; the window has one preview, on the
  // first canvas named.
  void setMeshPreview(const std::string& sName, const Uuid& item) override;
  // Screen effects at a widget's place: one record for each widget and effect, started again by a
  // later play (unless it still plays and restart is false).
  void playEffect(const std::string& sName, const std::string& sEffect, bool bRestart) override;
  void stopEffect(const std::string& sName, const std::string& sEffect, bool bImmediate) override;
  // The container whose items the material cells count; its changes redraw the grids. The grid
  // name is not used: a window watches one container, the last one set.
  void setContainer(const std::string& sGrid, uint32_t uContainerId) override;

  struct ContainerWatch {
    int32_t iId = 0;
    uint32_t uRevision = 0;
  };
  const std::vector<ContainerWatch>& getContainerWatches() const { return m_vecWatches; }
  // What the watched container holds of the item (nothing when it is gone).
  uint64_t heldQuantity(const Uuid& item) const;
  struct LuaWidgetEffect {
    std::string sEffect, sWidget;
    std::shared_ptr<Effect> pEffect;
  };
  const std::vector<LuaWidgetEffect>& getWidgetEffects() const { return m_vecWidgetEffects; }
  bool isPreviewActive() const { return m_bPreviewActive; }
  const std::string& getPreviewWidget() const { return m_sPreviewWidget; }
  const Uuid& getPreviewItem() const { return m_previewItem; }
  const ItemPreview& getItemPreview() const { return m_preview; }

  // The screen layer GUI effects play in (their particles and models draw over the GUI).
  static constexpr uint8_t kGuiEffectLayer = 3;

  struct LuaGrid {
    MyGUI::ItemBox* pBox = nullptr;
    int32_t iLeft = 0, iTop = 0, iWidth = 50, iHeight = 50;
    std::string sName, sLayout, sType;
    int32_t iCount = 0;
  };
  const std::vector<LuaGrid>& getGrids() const { return m_vecGrids; }
  DropDown* getDropDown(const std::string& sName) const;
  Slider* getSlider(const std::string& sName) const;

  const LuaGuiSettings& getSettings() const { return m_settings; }
  const std::string& getLayoutPath() const { return m_sLayoutPath; }
  MyGUI::Widget* getBackground() const { return m_pBackground; }
  bool isOpen() const { return m_bOpen; }
  // Its layout did not load (the GUI layer named it): the window never opens.
  bool isRefused() const { return m_bRefused; }

private:
  struct LuaGridEffect {
    std::string sEffect, sGrid;
    std::shared_ptr<Effect> pEffect;
    int32_t iIndex = 0;
  };
  struct LuaSliderEntry {
    MyGUI::Widget* pHost = nullptr;
    std::unique_ptr<Slider> pSlider;
    bool bInverted = false;
  };
  const LuaGrid* gridOfBox(const MyGUI::ItemBox* pBox) const;
  void createGridCell(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void coordGridCell(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void requestDrawItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void requestDrawIngredient(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                             const MyGUI::IBDrawItemInfo& info);
  void requestDrawProcess(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onGridButton(MyGUI::Widget* pSender);
  void onGridFocus(MyGUI::Widget* pSender, MyGUI::Widget* pOther);
  void onGridFocusLost(MyGUI::Widget* pSender, MyGUI::Widget* pOther);
  // The cell (the child of the ItemBox's "Client") a widget of it sits in, and its index.
  bool cellOf(MyGUI::Widget* pWidget, MyGUI::ItemBox*& pBox, size_t& uIndex) const;
  void createSlider(bool bVertical, const std::string& sHost, int32_t iRange, int32_t iPosition,
                    const std::function<void(int32_t)>& onChange, bool bStepLabels, bool bInverted);
  void releaseControls();

  std::vector<LuaGrid> m_vecGrids;
  std::vector<LuaGridEffect> m_vecGridEffects;
  std::unordered_map<std::string, std::shared_ptr<DropDown>> m_mapDropDowns;
  std::unordered_map<std::string, LuaSliderEntry> m_mapSliders;
  std::vector<ContainerWatch> m_vecWatches;
  std::vector<LuaWidgetEffect> m_vecWidgetEffects;
  ItemPreview m_preview;
  std::string m_sPreviewWidget;
  Uuid m_previewItem; // kept while a closed window's preview shows nothing
  bool m_bPreviewActive = false;
  std::string m_sLayoutPath;
  LuaGuiSettings m_settings;
  MyGUI::Widget* m_pBackground = nullptr;
  bool m_bOpen = false;
  bool m_bRefused = false;
  bool m_bHidden = false;
};

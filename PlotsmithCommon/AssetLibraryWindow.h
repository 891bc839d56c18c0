#pragma once
// The asset library: the editor window of icon cells, one for every thing the tile author can
// place (assets, harvestables, kinematics, decals, parts, nodes, blueprints, prefabs, asset
// prefabs and voxel meshes), with a menu bar of filters (a toggle per kind, "Options" with the categories and
// the data roots) and a search box. Hovering a cell shows what it is, a right click offers to open its
// definition file, and a left-button drag out of it hands the editor core a template that it
// places under the pointer. The window cannot be closed; it lives as long as the GUI's widgets.
// Main thread only.
#include "MyGuiCommon/EditorMenu.h"
#include "core/Uuid.h"

#include <MyGUI_ItemBox.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class AdvanceEditBox;
class DecalManager;
class EditorScrollBar;
class EditorWindow;
class UgcBase;

namespace plotsmith {

class Plotsmith;

// The kinds of library items; the numbers index the browser tables of EditorTables.h.
enum AssetItemType : uint8_t {
  AssetItemType_Asset = 0,
  AssetItemType_Harvestable = 1,
  AssetItemType_Kinematic = 2,
  AssetItemType_Decal = 3,
  AssetItemType_Shape = 4,
  AssetItemType_Node = 5,
  AssetItemType_Blueprint = 6,
  AssetItemType_Prefab = 7,
  AssetItemType_AssetPrefab = 8,
  AssetItemType_VoxelMesh = 9,
};

// One cell of the library. The id is the uuid of an asset, harvestable, kinematic or part, or a
// number at its start: the decal id (32 bits), the node definition's index or the data library's
// file key (64 bits).
struct AssetListItem {
  uint8_t type = AssetItemType_Asset;
  std::string icon;
  std::string name;
  std::array<uint8_t, 16> id{};

  Uuid uuid() const { return Uuid::fromBytes(id.data()); }
  uint64_t number() const;
  static AssetListItem make(uint8_t uType, std::string sName, std::string sIcon, const Uuid& uuid);
  static AssetListItem make(uint8_t uType, std::string sName, std::string sIcon, uint64_t uNumber);
};

// The click rule of the editors' filter entries on the set of active members: with Control held a
// click toggles the one member; without, it selects the clicked member alone (a click that would
// uncheck one of several active members keeps it as the only one), and on the only active member
// it leaves none.
template <typename Set> void applyFilterClick(Set& set, const std::string& sMember, bool bOn, bool bControl) {
  if (!bControl) {
    if (!bOn && set.size() > 1 && set.count(sMember) != 0) bOn = true;
    set.clear();
  }
  if (bOn)
    set.insert(sMember);
  else
    set.erase(sMember);
}

class AssetLibraryWindow {
public:
  // The kind mask after a click on a kind's toggle (the same rule over the mask's bits).
  static uint32_t clickedKindMask(uint32_t uMask, uint8_t uKind, bool bOn, bool bControl);
  // Controls the window (whose client holds the item box "AssetList"); the core is the one whose
  // kinds are listed and whose tool record a drag fills.
  AssetLibraryWindow(EditorWindow* pWindow, Plotsmith& core);
  ~AssetLibraryWindow();
  AssetLibraryWindow(const AssetLibraryWindow&) = delete;
  AssetLibraryWindow& operator=(const AssetLibraryWindow&) = delete;

  EditorWindow* getWindow() const { return m_pWindow; }
  MyGUI::ItemBox* getItemBox() const { return m_pItemBox; }
  AdvanceEditBox* getSearchBox() const { return m_pSearchBox; }

  // The categories again, every data root and category active, the menu bar and the list anew.
  void reload();
  void buildMenuBar();
  // The check entries' handlers. Without Control a click selects only the clicked member (on the
  // only active one it leaves none); with Control it toggles that member alone.
  void setKindVisible(uint8_t uKind, bool bOn);
  void setCategoryEnabled(const std::string& sName, bool bOn);
  void setDataRootEnabled(const std::string& sKey, bool bOn);
  void enableAllCategories();
  void enableAllDataRoots();
  // Appends a copy of the entry under the sub-menus named by the path's segments before its last
  // '/' (made as needed, ids "<segment>_SubMenu"); the copy is captioned with the last segment.
  static void addMenuEntryByPath(EditorMenu::Item& parent, const std::string& sPath,
                                 const EditorMenu::Item& entry);
  // The search words of a text: lower-cased, split at each single space.
  static std::vector<std::string> splitSearchWords(const std::string& sText);
  void setSearchText(const std::string& sText);

  // The list from the filters (AssetList.cpp).
  void rebuildList();
  bool passesCategoryFilter(const std::vector<std::string>& vecCategories) const;
  bool passesDataRootFilter(const std::string& sPath) const;
  bool passesWordFilter(const std::string& sName) const;
  static std::string stripFirstPrefix(const std::string& sName, const std::vector<std::string>& vecPrefixes);
  // A part's cell title: its item title in the player's language, else its shape name without
  // "obj_", else its uuid as text.
  static std::string partTitle(const Uuid& uuid);

  // The tool tip text of an item, empty when it has none (AssetListItems.cpp).
  std::string toolTipText(const AssetListItem& item) const;
  static std::string paramTypeName(uint32_t uType);
  // Starts placing the item: the core's tool record gets its template; false for an item that
  // places nothing.
  bool startPlacing(const AssetListItem& item);

  const std::vector<AssetListItem>& getItems() const { return m_vecItems; }
  uint32_t getKindMask() const { return m_arrKindMask[0]; }
  const std::set<std::string>& getCategories() const { return m_setCategories; }
  const std::unordered_set<std::string>& getActiveCategories() const { return m_setActiveCategories; }
  const std::set<std::string>& getDataRoots() const { return m_setDataRoots; }
  const std::unordered_set<std::string>& getActiveDataRoots() const { return m_setActiveDataRoots; }
  const std::vector<std::string>& getSearchWords() const { return m_vecSearchWords; }
  // The Control key as the filters read it; the input manager's unless a test sets it.
  std::function<bool()> m_isControlDown;

private:
  void addDataRootEntry(EditorMenu::Item& data, const std::string& sKey, const std::string& sCaption);
  void addContentEntries(EditorMenu::Item& data, const std::vector<std::shared_ptr<UgcBase>>& vecContents);

  bool controlDown() const;
  // The decal catalogue the list and the cells read: the decal kind's (the renderer's unless a
  // tool or a test gave the kind its own).
  const DecalManager* decalManager() const;
  void updateKindChecks();
  std::string cachedIcon(const Uuid& uuid, const std::string& sDirectory);
  std::string cachedFileIcon(const std::string& sKey, const std::string& sPath, const std::string& sFolder,
                             const std::string& sStem);
  void gatherFiles();
  void gatherNodes();
  void gatherVoxelMeshes(const Uuid& search);

  void notifySearchAccept(AdvanceEditBox* pBox);
  void notifyToolTip(MyGUI::Widget* pSender, const MyGUI::ToolTipInfo& info);
  void requestCreateWidgetItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void requestCoordItem(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void requestDrawItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void notifyStartDrag(MyGUI::DDContainer* pSender, const MyGUI::DDItemInfo& info, bool& bResult);
  void notifyDropResult(MyGUI::DDContainer* pSender, const MyGUI::DDItemInfo& info, bool bResult);
  void notifyItem(MyGUI::ItemBox* pSender, const MyGUI::IBNotifyItemData& info);
  void openContextMenu(const AssetListItem& item);

  EditorWindow* m_pWindow;
  Plotsmith* m_pCore;
  EditorScrollBar* m_pScrollBar = nullptr;
  std::string m_sContentKey;
  MyGUI::ItemBox* m_pItemBox = nullptr;
  AdvanceEditBox* m_pSearchBox = nullptr;
  std::vector<std::string> m_vecSearchWords;
  std::set<std::string> m_setDataRoots;
  std::unordered_set<std::string> m_setActiveDataRoots;
  std::vector<AssetListItem> m_vecItems;
  std::set<std::string> m_setCategories;
  std::unordered_set<std::string> m_setActiveCategories;
  std::array<uint32_t, 2> m_arrKindMask{1u, 0u};
  std::unordered_map<Uuid, std::string> m_mapUuidIcons;
  std::unordered_map<std::string, std::string> m_mapPathIcons;
};

} // namespace plotsmith

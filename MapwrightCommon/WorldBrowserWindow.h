#pragma once
// The world editor's world picker: a screen-centred window over a dimming mask that shows one card
// per world (its picture, its name, a mark for worlds shared on the workshop), always led by the
// "Create New World..." card, narrowed by a search box. Choosing a card hands the decision back
// to the editor: the create card (and any card without a world file) asks for the create-world
// window, any other card asks to open its world. The browser never hides itself on a choice; the
// editor does once the world is open or the create window shows.
//
// The worlds listed are the ".world" files of the content being edited when there is one, else the
// installed world contents stored in the user's own folder (workshop downloads elsewhere are left
// out).
//
// Main thread only; one per editor, living as long as it.
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/MapwrightTables.h"

#include <MyGUI_KeyCode.h>
#include <MyGUI_Types.h>

#include <memory>
#include <string>
#include <vector>

class AdvanceEditBox;
class EditorScrollBar;
class EditorWindow;
class UgcBase;
struct EditorStyle;

namespace MyGUI {
class EditBox;
class ItemBox;
class Widget;
struct IBDrawItemInfo;
struct IBNotifyItemData;
} // namespace MyGUI

namespace mw {

// The browsers' search rule: the pattern's pieces between its '*'s must occur in the lower-cased
// name in order, each search starting where the previous match ended; an empty pattern or "*"
// matches every name.
bool browserSearchMatches(const std::string& sName, const std::string& sPattern);
// What a typed search text becomes: lower-cased with "*" in front.
std::string browserSearchPattern(const std::string& sTyped);
// The search picture and box the browsers place at the right end of a window's menu-bar strip.
AdvanceEditBox* addBrowserSearchBox(EditorWindow& window, const EditorStyle& style);
// A browser's list fills its parent below that strip.
void placeBelowSearchStrip(MyGUI::Widget& list, const EditorStyle& style);

class WorldBrowserWindow final : public MapwrightWindow {
public:
  static constexpr const char* kItemLayout = "$GAME_DATA/Gui/Layouts/Mapwright/WorldBrowserItem.layout";
  static constexpr int32_t kItemSize = 360;

  // Over the window "WorldBrowserWindow" (holding the item box "WorldList") and its mask; the
  // content being edited, when there is one, names the worlds listed. A choice goes to the running
  // editor (Mapwright::openWorld, Mapwright::showCreateWorldWindow).
  WorldBrowserWindow(EditorWindow* pWindow, MyGUI::Widget* pMask,
                     std::shared_ptr<UgcBase> pActiveContent = nullptr);
  ~WorldBrowserWindow() override;
  WorldBrowserWindow(const WorldBrowserWindow&) = delete;
  WorldBrowserWindow& operator=(const WorldBrowserWindow&) = delete;

  // Window and mask together; showing refreshes (and reads the content's worlds again when the
  // window was hidden) and asks for the keys at the frame's end.
  void setVisible(bool bShow) override;
  // Rebuilds the cards: the create card, then the matching worlds by name.
  void refresh() override;

  const std::vector<WorldBrowserItem>& getItems() const { return m_vecItems; }
  MyGUI::ItemBox* getList() const { return m_pList; }
  AdvanceEditBox* getSearchBox() const { return m_pSearchBox; }
  const std::string& getSearch() const { return m_strSearch; }
  // The window's place for a parent of that size: 3 columns of cards above 1400 wide, else 2.
  static MyGUI::IntCoord placeFor(int32_t iParentWidth, int32_t iParentHeight);

private:
  void readWorldFiles();
  void onSearchChanged(MyGUI::EditBox* pSender);
  void onCreateItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onCoordItem(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onDrawItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onNotifyItem(MyGUI::ItemBox* pSender, const MyGUI::IBNotifyItemData& info);
  void onClose(EditorWindow* pSender);

  std::vector<WorldBrowserItem> m_vecItems;
  EditorScrollBar* m_pScrollBar = nullptr;
  MyGUI::ItemBox* m_pList = nullptr;
  AdvanceEditBox* m_pSearchBox = nullptr;
  std::string m_strSearch;
  const EditorStyle* m_pStyle = nullptr;
  std::vector<std::string> m_vecWorldFiles;
  std::shared_ptr<UgcBase> m_pActiveContent;
};

} // namespace mw

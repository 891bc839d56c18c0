#pragma once
// The outliner of the tile editor: the entities of a tile grouped by kind, kept as a dynamic data
// tree (one array member per kind, one element per entity) that a data view ("EntityList") shows.
// Each row maps to its entity by the element's path hash and back. Words typed in "SearchText"
// keep only the entities whose names hold every word; the list's selection and the editor's stay
// in step both ways. Main thread only.
#include "PlotsmithCommon/EntityTypeI.h"

#include <MyGUI_KeyCode.h>
#include <MyGUI_Types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class AdvanceEditBox;
class DynamicDataView;
class EditorWindow;
namespace DynamicData {
class Document;
class Value;
} // namespace DynamicData
namespace MyGUI {
class EditBox;
}

namespace plotsmith {

class Entities;

class OutlinerWindow {
public:
  static constexpr uint64_t kNoEntry = ~0ull;
  // The data template the tree is bound to, when the data manager knows it.
  static constexpr const char* kTemplateName = "Tile";
  // The tree's document (its template binding included).
  const DynamicData::Document& getDocument() const { return *m_pData; }
  // The change bits that rebuild the tree.
  static constexpr uint32_t kRebuildFlags = 0x1 | 0x2 | 0x200 | 0x400 | 0x800;

  // Shows the window and wires its search box and list (null window: a list without widgets,
  // which tests drive through rebuild and the selection calls).
  explicit OutlinerWindow(EditorWindow* pWindow);
  ~OutlinerWindow();
  OutlinerWindow(const OutlinerWindow&) = delete;
  OutlinerWindow& operator=(const OutlinerWindow&) = delete;

  // Each refresh with the frame's change bits: rebuilds when the entity count, the search text or
  // one of kRebuildFlags changed, then shows the editor's selection. Nothing while hidden.
  void update(uint32_t uChangeFlags);
  void rebuild();
  void showEditorSelection();
  void applyListSelection();
  // The entity menu for the entity of a row (selected first when it is not), at a window point.
  void openEntityMenu(int iX, int iY, uint64_t uRow);
  // The search words: the lower-cased text split at every space.
  static std::vector<std::string> searchWords(const std::string& sText);
  static bool matchesSearch(const std::string& sName, const std::vector<std::string>& vecWords);

  EditorWindow* getWindow() const { return m_pWindow; }
  // The window is on screen (a list without widgets counts as shown).
  bool isShown() const;
  // The entity has a row under the search typed now: it exists, is not kept out of the list and
  // its name holds every search word.
  bool lists(const Entity& entity) const;
  DynamicDataView* getList() const { return m_pList; }
  AdvanceEditBox* getSearchBox() const { return m_pSearchBox; }
  // The search text when there is no search box (tests).
  std::string m_sSearchText;
  const std::unordered_map<uint64_t, Entity>& getRows() const { return m_mapRowToEntity; }
  uint64_t rowOf(uint32_t uEntityId) const;
  const DynamicData::Value& getData() const;
  // The list's selected rows in order (without a list, the ones the last calls set).
  std::vector<uint64_t> m_vecListSelection;

  // "assets", "blueprints", ... by kind; "Error" (with an assertion) for an unknown kind.
  static std::string_view getKindArrayName(const Entity& entity);
  // The entity's row: an Object with its name (the kind's getName) and, for kinds that place
  // something, the kind's name; Null for an empty handle or a kind without a number.
  static DynamicData::Value makeEntityEntry(const Entity& entity);
  // Where a row stands in the outliner data: the member keys from the root down, then the element
  // of the array they reach (kMember: the row is the last key's member itself).
  struct RowPlace {
    static constexpr size_t kMember = ~size_t(0);
    std::vector<uint64_t> vecKeys;
    size_t uIndex = kMember;
  };
  // Adds the entity's row to its kind's group (made on first use): an array of rows, for selectors
  // an Object of sub-groups by group text (one array each; a selector without group text is a
  // member of its own name), for voxel meshes an Object of "Layer <priority>" arrays. False when
  // the data is not an Object or a member on the way is of another kind.
  static bool addEntityRow(const Entity& entity, DynamicData::Value& outlinerData, RowPlace& place);
  // The path hash of the row at that place (once the tree has its paths); kNoEntry when no row is
  // there.
  static uint64_t pathOf(const DynamicData::Value& outlinerData, const RowPlace& place);
  // addEntityRow, then the new row's path hash; kNoEntry when it was not added.
  static uint64_t addEntityEntry(const Entity& entity, DynamicData::Value& outlinerData);

private:
  Entities* entities() const;
  std::string currentSearch() const;
  void onSearchChanged(MyGUI::EditBox* pSender);
  void onListSelection(DynamicDataView* pView);
  void onListKey(DynamicDataView* pView, MyGUI::KeyCode key, MyGUI::Char uChar);
  void onCloseRequested(EditorWindow* pWindow);

  EditorWindow* m_pWindow = nullptr;
  AdvanceEditBox* m_pSearchBox = nullptr;
  DynamicDataView* m_pList = nullptr;
  std::unique_ptr<DynamicData::Document> m_pData;
  uint64_t m_uEntityCount = ~0ull;
  std::string m_strSearch;
  bool m_bBuilt = false;
  std::unordered_map<uint64_t, Entity> m_mapRowToEntity;
  std::unordered_map<uint32_t, uint64_t> m_mapEntityToRow;
};

} // namespace plotsmith

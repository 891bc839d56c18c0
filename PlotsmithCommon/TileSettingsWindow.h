#pragma once
// The tile settings window: the tile's type, a category ("Standard", "Cliffs & Roads", "Ravines",
// "Lakes") and, for the three categories with variants, the variant: which cliff and road sides,
// ravine sides or lake sides the tile has. The type is stored in the tile's header (its category
// and index), which the world generator reads. The lists of labels are made once, from the
// constant tables of the types. Closing the window hides it; while it shows, the editor labels
// the tile's corners with the compass. Main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EditorWindow;
class WidgetLayout;
struct EditorCallbacks;

namespace plotsmith {

class Plotsmith;

class TileSettingsWindow {
public:
  struct Entry {
    std::string sLabel;
    int32_t iIndex = 0;
  };
  // The label lists, as the window offers them.
  static std::vector<Entry> categoryEntries();
  static std::vector<Entry> roadAndCliffEntries();
  static std::vector<Entry> ravineEntries();
  static std::vector<Entry> lakeEntries();

  // The window needs the child "TileSettingsView" (a scroll view); its close request hides it.
  TileSettingsWindow(EditorWindow* pWindow, const EditorCallbacks& callbacks, Plotsmith& core);
  ~TileSettingsWindow();
  TileSettingsWindow(const TileSettingsWindow&) = delete;
  TileSettingsWindow& operator=(const TileSettingsWindow&) = delete;

  // The rows, bound to the open tile's category and index: choosing another category starts it at
  // its first variant; a change is an edit of the tile.
  void update();
  void setVisible(bool bVisible);
  bool isVisible() const;
  EditorWindow* getWindow() const { return m_pWindow; }
  WidgetLayout* getLayout() const { return m_pLayout.get(); }
  const std::vector<Entry>& getCategories() const { return m_vecCategories; }
  const std::vector<Entry>& getRoadsAndCliffs() const { return m_vecRoadsAndCliffs; }
  const std::vector<Entry>& getRavines() const { return m_vecRavines; }
  const std::vector<Entry>& getLakes() const { return m_vecLakes; }
  // The variants of a category (none for "Standard" and an unknown one).
  const std::vector<Entry>* variantsOf(uint32_t uCategory) const;
  // Sets the open tile's type: category and variant (an edit of the tile when it changes).
  void setType(uint32_t uCategory, int32_t iIndex);

private:
  void onCloseRequested(EditorWindow* pWindow);

  EditorWindow* m_pWindow;
  Plotsmith& m_core;
  std::unique_ptr<WidgetLayout> m_pLayout;
  std::vector<Entry> m_vecRoadsAndCliffs, m_vecRavines, m_vecLakes, m_vecCategories;
  int32_t m_iCategory = 0, m_iVariant = 0;
};

} // namespace plotsmith

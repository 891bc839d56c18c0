#pragma once
// The two docked panels of the ground tools. GroundMaterialWindow chooses the ground material set
// of the open tile's ground (by name, from the set lists of the data roots) and, in cells showing
// each material's colour map, the material the material tool paints. BrushWindow holds the
// brush's strength and size rows. Both are made once over editor windows the interface gives them
// and refreshed by it; they cannot be closed. Main thread.
#include <MyGUI_Types.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

class AdvanceEditBox;
class EditorWindow;
class LayoutToolTip;
class WidgetLayout;
struct EditorCallbacks;
struct EditorStyle;

namespace plotsmith {

class Plotsmith;

class GroundMaterialWindow {
public:
  // A set a list offers: its name and the data path of its file.
  struct SetEntry {
    std::string sName;
    std::string sPath;
  };
  // The files read, in this order.
  static constexpr const char* kGameSetList = "$GAME_DATA/Terrain/Materials/gnd_materialset_list.json";
  static constexpr const char* kSurvivalSetList =
      "$SURVIVAL_DATA/Terrain/Materials/gnd_materialset_list.json";
  // The "materialSetList" entries of the files, in file order: a missing key reads as the empty
  // text, an element that is not an object is passed over, and a file that is missing, does not
  // parse or lacks the array adds nothing.
  static std::vector<SetEntry> readSetLists(const std::vector<std::string>& vecPaths);

  // The window needs the children "GroundMaterialSet" (an AdvanceEditBox) and "GroundMaterialList"
  // (a scroll view); it is hidden once made.
  GroundMaterialWindow(EditorWindow* pWindow, Plotsmith& core);
  ~GroundMaterialWindow();
  GroundMaterialWindow(const GroundMaterialWindow&) = delete;
  GroundMaterialWindow& operator=(const GroundMaterialWindow&) = delete;

  // The interface's refresh: the cells follow the ground's set (rebuilt, and the painted material
  // back to 0, when another set was loaded) and the material chosen.
  void update();
  void setVisible(bool bVisible);
  bool isVisible() const;
  // The set box's value: the set of that name (the first one listed) is loaded into the ground.
  void onSetChosen(AdvanceEditBox* pBox);
  // A cell pressed: its material is the one painted.
  void onItemPressed(int iIndex);
  // The pointer resting on a cell shows its material's name (a space either side) beside the
  // pointer in the window's own tool tip; leaving it hides the tip.
  void onToolTip(bool bShow, const std::string& sText, const MyGUI::IntPoint& point);
  const LayoutToolTip* getToolTip() const { return m_pToolTip.get(); }

  EditorWindow* getWindow() const { return m_pWindow; }
  AdvanceEditBox* getSetBox() const { return m_pSetBox; }
  WidgetLayout* getItems() const { return m_pItems.get(); }
  const std::vector<SetEntry>& getSets() const { return m_vecSets; }
  const std::vector<std::string>& getSetNames() const { return m_vecSetNames; }
  // The material names the cells show (every material of the set but the last).
  const std::vector<std::string>& getItemNames() const { return m_vecItemNames; }
  uint32_t getShownSetId() const { return m_uShownSetId; }

private:
  void describeItems();

  EditorWindow* m_pWindow;
  Plotsmith& m_core;
  uint32_t m_uShownSetId = 0;
  std::unique_ptr<WidgetLayout> m_pItems;
  std::unique_ptr<LayoutToolTip> m_pToolTip;
  AdvanceEditBox* m_pSetBox = nullptr;
  std::vector<SetEntry> m_vecSets;
  std::vector<std::string> m_vecSetNames;
  std::vector<std::string> m_vecItemNames;
  std::deque<bool> m_vecSelected; // the cells' selected flags, bound by address
  const EditorStyle* m_pStyle = nullptr;
};

class BrushWindow {
public:
  // The window needs the child "BrushView" (a scroll view).
  BrushWindow(EditorWindow* pWindow, const EditorCallbacks& callbacks, Plotsmith& core);
  ~BrushWindow();
  BrushWindow(const BrushWindow&) = delete;
  BrushWindow& operator=(const BrushWindow&) = delete;

  // The rows: "Strength" (0-100), "Size" (0-10000) and the brush's falloff, bound to the tool
  // record; a committed value tells the editor (the callbacks' onChanged).
  void update();
  void setVisible(bool bVisible);
  bool isVisible() const;
  EditorWindow* getWindow() const { return m_pWindow; }
  WidgetLayout* getLayout() const { return m_pLayout.get(); }

private:
  EditorWindow* m_pWindow;
  Plotsmith& m_core;
  std::unique_ptr<WidgetLayout> m_pLayout;
  int32_t m_iBrushKind = 0;
};

} // namespace plotsmith

#pragma once
// The ground tools' windows of the editor: the brush window, the terrain brush panel, the ground
// material window and the grass list, shown with the tool they serve, and the tile settings
// window. Each is an editor window with the named children its controller needs (made here);
// the controllers describe their rows once a frame. The windows go with the GUI when it is
// rebuilt (destroy, then create again); a widget the GUI destroys on its own is forgotten. Main
// thread; without a GUI nothing is made.
#include <MyGUI_IUnlinkWidget.h>

#include <memory>
#include <string>
#include <vector>

class EditorWindow;
class WidgetLayout;

namespace plotsmith {

class BrushWindow;
class GroundMaterialWindow;
class Plotsmith;
class TileSettingsWindow;

class TerrainWindows : public MyGUI::IUnlinkWidget {
public:
  explicit TerrainWindows(Plotsmith& core);
  ~TerrainWindows() override;
  TerrainWindows(const TerrainWindows&) = delete;
  TerrainWindows& operator=(const TerrainWindows&) = delete;

  void create();
  void destroy();
  void _unlinkWidget(MyGUI::Widget* pWidget) override;

  // Once a frame: the tool's windows show (the others hide) and describe their rows.
  void update();

  bool isOpen() const { return m_pBrushWindow != nullptr; }
  BrushWindow* getBrushWindow() const { return m_pBrush.get(); }
  GroundMaterialWindow* getGroundMaterialWindow() const { return m_pGroundMaterial.get(); }
  TileSettingsWindow* getTileSettingsWindow() const { return m_pTileSettings.get(); }
  EditorWindow* getTerrainBrushWindow() const { return m_pTerrainBrushWindow; }
  EditorWindow* getClutterLibraryWindow() const { return m_pClutterWindow; }
  WidgetLayout* getTerrainBrushLayout() const { return m_pTerrainBrushLayout.get(); }
  WidgetLayout* getGrassLayout() const { return m_pGrassLayout.get(); }
  // The tile settings window (hidden at start; closing it hides it).
  void setTileSettingsShown(bool bShown);
  bool isTileSettingsShown() const;

private:
  void forget();
  void forgetAllWidgets();

  Plotsmith& m_core;
  EditorWindow* m_pBrushWindow = nullptr;
  EditorWindow* m_pTerrainBrushWindow = nullptr;
  EditorWindow* m_pGroundMaterialWindow = nullptr;
  EditorWindow* m_pClutterWindow = nullptr;
  EditorWindow* m_pTileSettingsWindow = nullptr;
  std::unique_ptr<BrushWindow> m_pBrush;
  std::unique_ptr<GroundMaterialWindow> m_pGroundMaterial;
  std::unique_ptr<TileSettingsWindow> m_pTileSettings;
  std::unique_ptr<WidgetLayout> m_pTerrainBrushLayout;
  std::unique_ptr<WidgetLayout> m_pGrassLayout;
  std::vector<std::string> m_vecClutterNames;
  bool m_bTileSettingsShown = false;
};

} // namespace plotsmith

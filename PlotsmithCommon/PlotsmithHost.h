#pragma once
// What every host of the tile editor does with its core: the game's editor state and the Plotsmith
// program both make the core through it (with the picture writer of saved tiles and the file
// dialogs behind its open and save-as actions), forward the view's key and mouse events to it, and
// refresh the core's kinds and menus once before a frame is drawn when the core reported changes.
// The effects and particles the editor plays are its entity manager's (which steps them). The
// core's own hotkey table fires its actions at its update. Main thread only.
#include <cstdint>
#include <memory>

class EditorCamera;
class IconGenerator;
struct FrameSettings;

namespace plotsmith {

class Plotsmith;

class PlotsmithHost {
public:
  PlotsmithHost();
  ~PlotsmithHost();
  PlotsmithHost(const PlotsmithHost&) = delete;
  PlotsmithHost& operator=(const PlotsmithHost&) = delete;

  // Makes the core over the host's camera and frame settings; false (logged as an allocation
  // failure naming szSource) when it could not be made. The core keeps both pointers.
  bool create(EditorCamera& camera, bool bStandalone, uint64_t uSteamId, FrameSettings* pFrameSettings,
              const char* szSource);
  // The core goes first, then the picture writer it used.
  void destroy();
  Plotsmith* get() const { return m_pPlotsmith.get(); }

  // The view's events, as the GUI left them. Escape asks to leave the editor even when pressed and
  // released within one frame (not while a pop-up has it); the hotkeys act at the core's update.
  void onKeyPressed(int32_t iVirtualKey, int32_t iModifiers);
  // Releasing Shift ends a Shift-held series of node connections.
  void onKeyReleased(int32_t iVirtualKey);
  void onMousePressed(int32_t iButton);
  void onMouseReleased(int32_t iButton);
  void onMouseMoved(int32_t iX, int32_t iY);

  // Before a frame is drawn, when the core changed: the reported value goes to its listener, the
  // entity kinds refresh and the menus follow the change flags, which are then cleared.
  void refreshBeforeRender(float fDt);

private:
  std::unique_ptr<Plotsmith> m_pPlotsmith;
  // Draws the pictures of the tiles the editor saves; its targets serve every later picture.
  std::unique_ptr<IconGenerator> m_pIconGenerator;
};

} // namespace plotsmith

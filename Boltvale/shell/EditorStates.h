#pragma once
// The shells of the two editors that run inside the game: each creates its editor's core when it
// is loaded, runs it once a frame, hands its camera and render settings to the renderer, asks for
// the menu once the editor has closed itself, and destroys the core when it stops. A shell whose
// core could not be made asks for the menu at its first update.
#include "Boltvale/game/GameState.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/PlotsmithHost.h"

#include <memory>
#include <string>

class GameSettings;
namespace plotsmith {
class Plotsmith;
class SettingsWindow;
} // namespace plotsmith
namespace mw {
class Mapwright;
}

// The editors' vertical field of view from the integer setting "FOV": FOV x 5 + 45 degrees, kept
// within 45 to 90. Without settings, or without the setting, the display default (1) holds.
float editorFieldOfView(const GameSettings* pSettings);

class PlotsmithState : public GameState {
public:
  explicit PlotsmithState(GameStartupParams* pGameStartupParams);
  ~PlotsmithState() override;

  // The editor view takes every key, button, wheel and move: nothing falls through to the game.
  bool onKeyPressed(const InputEvent& event) override;
  bool onKeyReleased(const InputEvent& event) override;
  bool onMousePressed(const InputEvent& event) override;
  bool onMouseReleased(const InputEvent& event) override;
  bool onMouseWheel(const InputEvent& event) override;
  bool onMouseMoved(const InputEvent& event) override;

  void frameUpdate(float fDt) override;
  void update(float fDt) override;
  void onLoadingScreenHidden() override;
  // The editor's own widgets and windows go before a GUI rebuild and come back after it.
  void createGui() override;
  void destroyGui() override;
  Mat4 getViewMatrix() override;
  Mat4 getProjectionMatrix() override;
  LoadProgress load() override;
  void stop() override;
  GameStateType getStateType() override { return GameStateType::Plotsmith; }
  GameStateType getRequestedState() override { return m_requestedState; }

  plotsmith::Plotsmith* getPlotsmith() const { return m_host.get(); }
  const EditorCamera& getCamera() const { return m_camera; }
  EditorCamera& getCamera() { return m_camera; }
  bool isLoaded() const { return m_bLoaded; }
  // The data file the last file dialog chose (its full path), empty until one did.
  const std::string& getChosenDataFile() const { return m_sChosenDataFile; }
  // Made on the first Ctrl+T, which shows and hides it.
  plotsmith::SettingsWindow* getSettingsWindow() const { return m_pSettingsWindow.get(); }

private:
  // The open (or save) dialog of data files; its choice is kept for the data window.
  void openDataFileDialog(bool bSave);
  // The state's own keys (the file dialog and the settings window).
  void runHotkeys();
  // The save-as prompt of tiles: a pop-up asking for the tile's name.
  void openTileSaveDialog();
  // The editor's questions and messages as the program's pop-ups.
  void installEditorQuestions();

  bool m_bLoaded = false;
  std::string m_sChosenDataFile;
  EditorCamera m_camera;
  // The core with its hotkeys and the picture writer of saved tiles.
  plotsmith::PlotsmithHost m_host;
  std::unique_ptr<plotsmith::SettingsWindow> m_pSettingsWindow;
  bool m_bCursorHidden = false;
};

class MapwrightState : public GameState {
public:
  explicit MapwrightState(GameStartupParams* pGameStartupParams);
  ~MapwrightState() override;

  // Escape closes the editor, also when pressed and released within one frame.
  bool onKeyPressed(const InputEvent& event) override;

  void frameUpdate(float fDt) override;
  void update(float fDt) override;
  Mat4 getViewMatrix() override;
  Mat4 getProjectionMatrix() override;
  ClearColor getClearColor() override { return {kClear, kClear, kClear}; }
  LoadProgress load() override;
  void stop() override;
  GameStateType getStateType() override { return GameStateType::Mapwright; }
  GameStateType getRequestedState() override { return m_requestedState; }

  mw::Mapwright* getMapwright() const { return m_pMapwright.get(); }

private:
  static constexpr float kClear = 30.0f / 255.0f;
  std::unique_ptr<mw::Mapwright> m_pMapwright;
};

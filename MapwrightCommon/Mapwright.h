#pragma once
// The world-layout editor's core: what the editor state runs once a frame. It owns its fly camera
// (the state writes its field of view and viewport) and the render settings of the world it shows,
// which the state hands to the renderer. It closes itself (the running flag falls) when the user
// leaves it, which with the least interface is the Escape key.
#include "PlotsmithCommon/EditorCamera.h"
#include "renderer/FrameSettings.h"

class InputManager;

namespace mw {

class Mapwright {
public:
  Mapwright();
  ~Mapwright();
  Mapwright(const Mapwright&) = delete;
  Mapwright& operator=(const Mapwright&) = delete;

  // One frame: the camera moves (the editor has no windows yet, so the mouse is always free) and
  // Escape pressed this frame closes the editor. The input manager is g_rigworkInputManager when
  // none is given.
  void update(float fDt, const InputManager* pInput = nullptr);

  bool m_bRunning = true;
  EditorCamera m_camera;
  // The world's own lighting and settings.
  FrameSettings m_frameSettings;
};

} // namespace mw

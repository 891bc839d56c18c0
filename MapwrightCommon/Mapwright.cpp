#include "MapwrightCommon/Mapwright.h"

#include "core/Log.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"

namespace mw {

Mapwright::Mapwright() {
  // A world is laid out from above: the camera starts over the origin looking north and down.
  m_camera.m_fNear = 0.1f;
  m_camera.m_fFar = 5000.0f;
  m_camera.m_position = Vec3(0.0f, -200.0f, 300.0f);
  m_camera.lookAt(Vec3(0.0f, 1.0f, -1.0f), Vec3(0.0f, 0.0f, 1.0f));
  RW_LOG(UTILS::LogFlag::Default, "Mapwright started");
}

Mapwright::~Mapwright() { RW_LOG(UTILS::LogFlag::Default, "Mapwright closed"); }

void Mapwright::update(float fDt, const InputManager* pInput) {
  if (pInput == nullptr) pInput = g_rigworkInputManager;
  if (pInput == nullptr) return;
  m_camera.update(fDt, true, pInput);
  if (pInput->getKeyState(VirtualKey::Escape) == InputManager::State_Pressed) m_bRunning = false;
}

} // namespace mw

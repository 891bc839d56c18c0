#include "PlotsmithCommon/Plotsmith.h"

#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/PlotsmithWindows.h"
#include "PlotsmithCommon/TileWriter.h"
#include "core/Log.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"

namespace plotsmith {

PlotsmithInterface::PlotsmithInterface() = default;

PlotsmithInterface::~PlotsmithInterface() = default;

void PlotsmithInterface::updateMenus(uint32_t uChangeFlags) {
  ++m_uMenuUpdates;
  m_uLastMenuFlags = uChangeFlags;
}

bool Entities::setKind(uint32_t uKind, std::unique_ptr<EntityTypeI> pKind) {
  if (uKind >= kEntityKindCount) return false;
  m_arrKinds[uKind] = std::move(pKind);
  return true;
}

Plotsmith::Plotsmith(EditorCamera& camera, bool bStandalone, uint64_t uSteamId, FrameSettings* pFrameSettings)
    : m_pInterface(std::make_unique<PlotsmithInterface>()), m_pEntities(std::make_unique<Entities>()),
      m_pCamera(&camera), m_bStandalone(bStandalone), m_uSteamId(uSteamId), m_pFrameSettings(pFrameSettings) {
  m_pInterface->m_pWindows = std::make_unique<PlotsmithWindows>(*this);
  RW_LOG(UTILS::LogFlag::Default, "Plotsmith started");
}

Plotsmith::~Plotsmith() { RW_LOG(UTILS::LogFlag::Default, "Plotsmith closed"); }

void Plotsmith::update(float /*fDt*/, const InputManager* pInput) {
  if (m_pInterface && m_pInterface->m_pWindows) m_pInterface->m_pWindows->update();
  if (pInput == nullptr) pInput = g_rigworkInputManager;
  if (pInput != nullptr && pInput->getKeyState(VirtualKey::Escape) == InputManager::State_Pressed)
    m_bRunning = false;
}

void Plotsmith::handleClick() { ++m_uClicks; }

void Plotsmith::markChanged(uint32_t uChangeFlags) {
  m_bChanged = true;
  m_uChangeFlags |= uChangeFlags;
}

std::string Plotsmith::tileIconPath(const std::string& sTilePath) {
  const size_t uSlash = sTilePath.find_last_of("/\\");
  const size_t uDot = sTilePath.rfind('.');
  const bool bExtension = uDot != std::string::npos && (uSlash == std::string::npos || uDot > uSlash);
  return (bExtension ? sTilePath.substr(0, uDot) : sTilePath) + ".png";
}

bool Plotsmith::saveTile(const std::string& sPath, const tile::TileDescription& tile) {
  // The writer has logged why.
  if (!tile::saveTile(sPath, tile)) return false;
  if (m_tileIconWriter && m_tileIconWriter(tileIconPath(sPath), tile.uSizeX, tile.uSizeY)) ++m_uIcons;
  return true;
}

} // namespace plotsmith

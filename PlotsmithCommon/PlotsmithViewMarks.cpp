// The editor's marks over the 3D view: the compass labels at the tile's corners and the marker at
// the world origin.
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileSettingsWindow.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "renderer/WorldLabels.h"

#include <MyGUI.h>

namespace plotsmith {

namespace {

constexpr const char* kOriginMarkerPath = "$GAME_DATA/Plotsmith/gui_gizmo_origin.rend";
// World units per tile size step: a tile with m_iSizeX 2 reaches x = 128.
constexpr float kCellSize = 64.0f;

// The scene value is checked against Scene_COUNT before it is used to look up a list. Null means
// there is no render state manager or no such scene, and both callers test for it.
RenderableList* sceneListOf(const rend::Renderable& renderable) {
  return g_rigworkRenderStateManager != nullptr && renderable.m_eScene < RenderStateManager::Scene_COUNT
             ? g_rigworkRenderStateManager->getRenderableList(renderable.m_eScene)
             : nullptr;
}

} // namespace

// Builds the labels from nothing at each call. The old ones are destroyed before the first early
// return, so closing the settings window or losing the tile leaves no stale labels once this runs
// again.
void Plotsmith::updateCornerLabels() {
  if (!m_pLabels) m_pLabels = std::make_unique<WidgetList>();
  m_pLabels->destroyAll();
  if (!m_pTile || MyGUI::Gui::getInstancePtr() == nullptr) return;
  const TileSettingsWindow* pSettings = m_pInterface ? m_pInterface->m_pTileSettingsWindow.get() : nullptr;
  // The labels belong to the tile settings window and appear only while it is visible.
  if (pSettings == nullptr || pSettings->getWindow() == nullptr || !pSettings->isVisible()) return;
  // North is y = 0 and west is x = 0, so a tile of 2 by 1 cells has NW at the origin and SE at
  // (128, 64, 0).
  const float fX = kCellSize * float(m_pTile->m_iSizeX);
  const float fY = kCellSize * float(m_pTile->m_iSizeY);
  const struct {
    const char* szText;
    Vec3 point;
  } arrCorners[] = {{"NW", Vec3(0.0f)},
                    {"NE", Vec3(fX, 0.0f, 0.0f)},
                    {"SW", Vec3(0.0f, fY, 0.0f)},
                    {"SE", Vec3(fX, fY, 0.0f)}};
  const Mat4 view = m_pCamera->getViewMatrix();
  const Mat4 projection = m_pCamera->getProjectionMatrix();
  for (const auto& corner : arrCorners)
    m_pLabels->addWorldLabel(corner.point, corner.szText, m_pCamera->m_position, view, projection,
                             MyGUI::Colour::White, false);
}

// Only loads and prepares the marker; setOriginShown puts it in its scene's list. If loading fails
// the pointer stays null, and the two methods below then treat the marker as hidden.
void Plotsmith::loadOriginMarker() {
  if (g_rigworkRenderStateManager == nullptr) return;
  rend::RenderableLoadOptions options;
  options.eCategory = MaterialCategory_PartsFulltransform;
  m_pOriginMarker = RenderableUtil::loadRenderable(kOriginMarkerPath, options);
  if (!m_pOriginMarker) return;
  // One drawn instance at the origin, five metres to an arm; it is never culled away.
  rend::InstanceDataPartsFulltransform data;
  data.arrBytes.fill(0xFF);
  m_pOriginMarker->addInstance(Transform(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(5.0f)), data);
  m_pOriginMarker->m_bCullInstances = 0;
  // The flag goes together with m_bCullInstances. The cast is needed because ~ and & work on int.
  m_pOriginMarker->m_uFlags = uint16_t(m_pOriginMarker->m_uFlags & ~rend::RenderableFlag_CullInstances);
}

void Plotsmith::setOriginShown(bool bShown) {
  if (!m_pOriginMarker) return;
  RenderableList* pList = sceneListOf(*m_pOriginMarker);
  if (pList == nullptr) return;
  if (bShown)
    pList->addRenderable(m_pOriginMarker.get());
  else
    pList->removeRenderable(m_pOriginMarker.get());
}

// Asks the render list itself, so no separate shown flag has to be kept in step with it.
bool Plotsmith::isOriginShown() const {
  if (!m_pOriginMarker) return false;
  const RenderableList* pList = sceneListOf(*m_pOriginMarker);
  return pList != nullptr && pList->contains(m_pOriginMarker.get());
}

} // namespace plotsmith

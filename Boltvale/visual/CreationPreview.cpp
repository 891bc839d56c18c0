/*
 * Turns a blueprint into bodies of the shared preview shape group and lets the camera move them as
 * one creation. Each body shown owns a render body and a transform, both recorded in m_vecBodies,
 * from which clear gives them back. The camera passes its model matrix to placeBodies, which
 * combines it with each body's own placement. A canvas has to be attached before update or
 * requestPicture does anything.
 */
#include "Boltvale/visual/CreationPreview.h"

#include "Boltvale/player/GameGuiServices.h"
#include "core/Log.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/ShapeGroup.h"
#include "renderer/TransformManager.h"
#include "request/BlueprintVisuals.h"

#include <MyGUI.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <json/json.h>

#include <exception>
#include <sstream>

namespace {

// Transform ids of the previews' bodies: a range of the caller's own ids, one per body shown.
constexpr uint32_t kTransformIdBase = 0x50560000u;
uint32_t s_uNextTransformId = 0;

// Looked up on each call rather than kept, since the GUI services may be absent; callers must
// handle null.
rend::DynamicShapeGroup* previewGroup() {
  return g_rigworkGameGuiServices != nullptr ? g_rigworkGameGuiServices->getPreviewShapeGroup() : nullptr;
}

} // namespace

CreationPreview::CreationPreview() {
  // The sink captures this object's address, so the preview must stay where it was constructed.
  m_camera.fnModelSink = [this](const Mat4& model) { placeBodies(model); };
}

CreationPreview::~CreationPreview() {
  clear();
  m_canvas.release();
}

void CreationPreview::attach(MyGUI::Canvas* pCanvas) {
  m_canvas.attach(pCanvas);
  m_camera.bind(&m_canvas);
  m_bAttached = pCanvas != nullptr;
}

// Text that cannot be parsed or read also clears the preview, so an old creation is not left
// standing for a refused one. True means that the blueprint was readable; show may still have
// nothing to draw into.
bool CreationPreview::showBlueprintText(const std::string& sText) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string sErrors;
  std::istringstream in(sText);
  BlueprintVisuals visuals;
  try {
    if (!Json::parseFromStream(builder, in, &root, &sErrors) || !readBlueprintVisuals(root, visuals)) {
      clear();
      return false;
    }
  } catch (const std::exception& e) {
    RW_LOG_ERROR("The blueprint preview is refused: ", e.what());
    clear();
    return false;
  }
  show(visuals);
  return true;
}

void CreationPreview::show(const BlueprintVisuals& visuals) {
  clear();
  rend::DynamicShapeGroup* pGroup = previewGroup();
  if (pGroup == nullptr || g_rigworkTransformManager == nullptr) return;
  for (const BlueprintBodyVisual& body : visuals.vecBodies) {
    Body shown;
    shown.uRenderId = pGroup->addBody(rend::BodyKind_Moving);
    if (body.pGrid) pGroup->setShapeGrid(shown.uRenderId, body.pGrid);
    // The rotation applies first, about the body's own origin, and the translation then moves it
    // into place.
    shown.local =
        Mat4(glm::translate(glm::mat4(1.0f), glm::vec3(body.origin)) * glm::mat4_cast(body.rotation));
    // The mask keeps the ids between 0x50560000 and 0x5056FFFF, however many bodies have been
    // shown.
    shown.uTransformId = kTransformIdBase + (s_uNextTransformId++ & 0xFFFFu);
    // Both values are kept: destroying a transform takes its id, while moving it takes the index
    // returned here.
    shown.uTransformIndex =
        g_rigworkTransformManager->createTransform(shown.uTransformId, TransformKind_Custom, shown.local);
    pGroup->setTransformIndex(shown.uRenderId, shown.uTransformIndex);
    for (const BlueprintPartVisual& part : body.vecParts) {
      const uint64_t uShape = rend::addPart(
          *pGroup, shown.uRenderId, part.uuid, part.position, part.rotation, Vec3(part.size), part.uColor,
          rend::partKindFlags((part.uFlags & BlueprintPartVisual::kJoint) != 0,
                              (part.uFlags & BlueprintPartVisual::kSlant) != 0));
      // A part the group could not add is left out of m_uParts, and the rest of the body is still
      // shown.
      if (uShape == rend::kInvalidShapeRenderId) continue;
      ++m_uParts;
    }
    m_vecBodies.push_back(shown);
  }
  // A minimum above the maximum marks bounds that no cell has widened; the camera then gets a box
  // of zero size at the origin.
  const bool bBounded = visuals.minCell.x <= visuals.maxCell.x;
  m_camera.setCreation(m_vecBodies.size(), bBounded ? Vec3(visuals.minCell) : Vec3(0.0f),
                       bBounded ? Vec3(visuals.maxCell) : Vec3(0.0f));
  // A creation just shown turns by itself until the player takes it over.
  m_camera.setSpinEnabled(true);
}

// Each service is checked separately, so the list and the camera are reset even if the group or
// the transform manager has already gone. Calling it with nothing shown is harmless.
void CreationPreview::clear() {
  rend::DynamicShapeGroup* pGroup = previewGroup();
  for (const Body& body : m_vecBodies) {
    if (pGroup != nullptr) pGroup->removeBody(body.uRenderId);
    if (g_rigworkTransformManager != nullptr)
      g_rigworkTransformManager->destroyTransform(body.uTransformId, TransformKind_Custom);
  }
  m_vecBodies.clear();
  m_uParts = 0;
  m_camera.clear();
}

void CreationPreview::update(float fDt) {
  if (!m_bAttached) return;
  m_camera.update(fDt);
  m_camera.apply(fDt);
}

// Returns 0 when no picture can be made, because no canvas is attached or there is no preview
// renderer.
int32_t CreationPreview::requestPicture(int32_t iWidth, int32_t iHeight, const std::string& sPath,
                                        bool bBackground) {
  if (!m_bAttached || getPreviewRenderer() == nullptr) return 0;
  return m_canvas.addRequest(iWidth, iHeight, sPath, bBackground);
}

// The model matrix stands on the left, so it turns the whole creation after each body has taken
// its local place. The stored local matrix is not changed, so repeated calls do not add up.
void CreationPreview::placeBodies(const Mat4& model) {
  if (g_rigworkTransformManager == nullptr) return;
  for (const Body& body : m_vecBodies)
    g_rigworkTransformManager->setTransform(body.uTransformIndex,
                                            Mat4(glm::mat4(model) * glm::mat4(body.local)));
}

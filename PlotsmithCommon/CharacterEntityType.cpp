/*
 * Keeps a single character for the whole editor, which is why the entity ids are ignored
 * throughout. Its pose lives in m_transform; the mesh receives it when it is set, and the drawn
 * model when updateView runs each time. Files are read on the first show, and destroying the
 * character merely hides it, so placing it again is cheap. The same pose also serves as a test
 * camera, whose frustum can be drawn or handed to the renderer for culling.
 */
#include "PlotsmithCommon/CharacterEntityType.h"

#include "PlotsmithCommon/EntityCreateArgs.h"

#include "MyGuiCommon/WidgetLayout.h"
#include "character/AnimatedMesh.h"
#include "character/CustomizationRenderables.h"
#include "renderer/DebugDrawer.h"
#include "renderer/RenderStateManager.h"
#include "visualization/SkinnedModel.h"

#include <glm/gtc/matrix_transform.hpp>

namespace plotsmith {

namespace {

// The renderables load their meshes for the GPU and keep their CPU copies (bounds).
constexpr uint64_t kLoadFlags = 1026;
// The model is drawn at the game's own character size; the entity's scale is the editor's neutral
// quarter.
constexpr float kEntityScale = 0.25f;

} // namespace

CharacterEntityType::CharacterEntityType() : m_pMesh(std::make_shared<AnimatedMesh>(uint8_t(0))) {
  m_transform = Transform(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(kEntityScale));
}

void CharacterEntityType::loadMesh() {
  // Loaded when the character is first placed: an editor that never places one (a batch, a
  // content tool) reads nothing of the character's files.
  if (m_bMeshLoaded) return;
  // Set before the work, so loading is tried once even if it yields no parts.
  m_bMeshLoaded = true;
  const CharacterCustomizationData look = CustomizationRenderables::getDefaultRenderables(0);
  // Without the game's data the character has no parts and draws nothing.
  for (size_t u = 0; u < look.vecThirdPerson.size(); ++u) {
    // The first renderable becomes the base and the others go into the slot of their index, so the
    // list's order matters.
    if (u == 0)
      m_pMesh->setBaseRenderable(look.vecThirdPerson[u], kLoadFlags, false);
    else
      m_pMesh->addRenderable(uint32_t(u), look.vecThirdPerson[u], kLoadFlags, false);
  }
  m_pMesh->rebuildSkeleton();
  CustomizationRenderables::applyColours(*m_pMesh, look);
  m_pMesh->update();
  m_pMesh->setVisible(false);
  // Without a render state manager no model is made, so every use of m_pModel checks it.
  if (g_rigworkRenderStateManager != nullptr) {
    m_pModel = std::make_unique<SkinnedModel>();
    m_pModel->setMesh(m_pMesh, 0, 0x43484152u);
    m_pModel->place(m_transform.getPosition(), m_transform.getRotation(), false);
  }
}

CharacterEntityType::~CharacterEntityType() {
  // Withdrawn only if this object handed it over, so that the renderer does not go on culling with
  // the view of a character that is gone.
  if (m_bCullingHanded && g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->setCullingOverride(std::nullopt);
  if (m_pModel) m_pModel->release();
}

void CharacterEntityType::show() {
  loadMesh();
  m_pMesh->setVisible(true);
  // destroy hides each slot separately, so showing the mesh alone would not bring the parts back;
  // those switched off stay hidden.
  for (const auto& [uSlot, part] : m_pMesh->getParts())
    m_pMesh->setRenderableVisible(uSlot, part.bEnabled);
}

bool CharacterEntityType::isVisible() const { return m_pMesh->isVisible(); }

// True only for the call that places the character. A create while it is already placed still
// moves it, but gives false.
bool CharacterEntityType::create(EntityCreateArgs& args, PrefabStack /*prefabStack*/) {
  markIconsChanged();
  const bool bPlaced = !m_bPlaced;
  if (bPlaced) {
    show();
    m_bPlaced = true;
  }
  // A second character is the first one moved.
  setTransform(args.id, args.transform);
  return bPlaced;
}

// The mesh, the model and the pose are kept for the next create. A culling override still in force
// is withdrawn by the next updateView, which sees m_bPlaced false.
void CharacterEntityType::destroy(uint32_t /*uId*/, bool /*bDetachLinks*/) {
  markIconsChanged();
  m_bPlaced = false;
  m_pMesh->setVisible(false);
  for (const auto& [uSlot, part] : m_pMesh->getParts())
    m_pMesh->setRenderableVisible(uSlot, false);
  if (m_pModel) m_pModel->place(m_transform.getPosition(), m_transform.getRotation(), false);
}

Transform CharacterEntityType::getPivotWorldTransform(uint32_t /*uId*/) const { return m_transform; }

void CharacterEntityType::setPivotWorldTransform(uint32_t /*uId*/, const Transform& transform) {
  markIconsChanged();
  // The incoming scale is dropped: the entity always reports a quarter, while the mesh gets a
  // scale of one.
  m_transform = Transform(transform.getPosition(), transform.getRotation(), Vec3(kEntityScale));
  m_pMesh->setTransform(Transform(transform.getPosition(), transform.getRotation(), Vec3(1.0f)));
  show();
}

// Merges the bounds of every part, hidden ones too. With no parts the box stays a default one and
// the result is still true.
bool CharacterEntityType::getBounds(uint32_t /*uId*/, Aabb& box) const {
  box = Aabb();
  for (const auto& [uSlot, part] : m_pMesh->getParts())
    box.merge(part.bounds);
  return true;
}

void CharacterEntityType::drawProperties(uint32_t /*uId*/, WidgetLayout& layout) {
  layout.checkBox("Debug culling", &m_bDebugCulling);
  layout.checkBox("Visualize frustum", &m_bVisualizeFrustum);
}

Mat4 CharacterEntityType::getViewMatrix() const {
  const Vec3 vEye = m_transform.getPosition();
  const Vec3 vForward = m_transform.getRotation() * Vec3(0.0f, 0.0f, 1.0f);
  return Mat4(glm::lookAt(static_cast<const glm::vec3&>(vEye), static_cast<const glm::vec3&>(vEye + vForward),
                          glm::vec3(0.0f, 0.0f, 1.0f)));
}

Mat4 CharacterEntityType::getProjectionMatrix() const {
  return Mat4::perspectiveFov(kFieldOfView, 1.0f, 1.0f, kNearPlane, kFarPlane);
}

void CharacterEntityType::updateView() {
  if (m_bPlaced) {
    m_pMesh->update();
    if (m_pModel) m_pModel->place(m_transform.getPosition(), m_transform.getRotation(), true);
  }
  RenderStateManager* pRender = g_rigworkRenderStateManager;
  const bool bCulling = m_bPlaced && m_bDebugCulling;
  // While culling is on, the view is handed over on each call, so it follows the character. The
  // first call after it goes off clears the override once; after that m_bCullingHanded is false
  // and the renderer's setting is left alone.
  if (pRender != nullptr && (bCulling || m_bCullingHanded)) {
    if (bCulling)
      pRender->setCullingOverride(
          RenderStateManager::CullingView{getViewMatrix(), getProjectionMatrix(), kNearPlane, kFarPlane});
    else
      pRender->setCullingOverride(std::nullopt);
    m_bCullingHanded = bCulling;
  }
  // Independent of the culling switch, so the frustum can be seen without culling by it.
  if (m_bPlaced && m_bVisualizeFrustum)
    if (rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance())
      pDrawer->drawFrustum(getViewMatrix(), getProjectionMatrix(), Vec4(0.0f, 0.0f, 1.0f, 1.0f));
}

} // namespace plotsmith

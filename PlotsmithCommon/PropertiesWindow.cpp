/*
 * Fills a properties panel from the selected entity and writes edited numbers back to it. Each
 * update picks the entity to show, loads its edit transform into the position, rotation and scale
 * members, and draws rows bound to those members. When a row changes, its callback runs
 * applyTransform, which rebuilds a transform from the same members and stores it through the
 * entity manager. Scale flags from the entity's kind decide which scale rows appear and how shown
 * values map to stored ones, so both directions must treat the flags alike.
 */
#include "PlotsmithCommon/PropertiesWindow.h"

#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/SelectorEntityType.h"
#include "core/math/Transform.h"

#include <MyGUI.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <xxhash.h>

#include <cfloat>

namespace plotsmith {

namespace {

constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kShownToRadians = 0.017453292f;
// Row keys: the two separators and the one-number Scale row.
const char kFirstSeparator = 0;
// The rows are keyed by the addresses of these constants, not by their values. All hold 0, yet
// each must stay a separate object or two rows would share a key.
const char kSecondSeparator = 0;
const char kUniformScaleKey = 0;

// Looked up anew on each call and null while there is no Plotsmith instance, so callers test the
// result.
Entities* entities() {
  return Plotsmith::pInstance != nullptr ? Plotsmith::pInstance->m_pEntities.get() : nullptr;
}

// The owner a selector stands for; the null entity for any other entity and for a selector that
// stands for nothing.
Entity selectorOwner(const Entity& entity) {
  // The type test must come first: findInstance returns a void pointer, and the cast below is
  // valid only for selector instances.
  if (entity.type == nullptr || entity.type->getTypeId() != EntityTypeId_Selector) return {};
  const auto* pInstance =
      static_cast<const SelectorEntityType::Instance*>(entity.type->findInstance(entity.id));
  // An owner that is gone (deleted while its data's window stays open) has no rows to show.
  if (pInstance == nullptr || !pInstance->payload.owner.exists()) return {};
  return pInstance->payload.owner;
}

} // namespace

// With a null window there is no layout and no focus handler; update copes with both pointers
// being null.
PropertiesWindow::PropertiesWindow(EditorWindow* pWindow, const EditorCallbacks& context)
    : m_pWindow(pWindow) {
  if (m_pWindow == nullptr) return;
  m_pWindow->mClosable = false;
  if (MyGUI::Widget* pClose = m_pWindow->getCloseButton()) pClose->setVisible(false);
  MyGUI::Widget* pView = m_pWindow->findWidget("PropertiesView");
  // A widget of another type is the toolkit's cast error.
  if (pView != nullptr) m_pLayout.reset(WidgetLayout::create(pView->castType<MyGUI::ScrollView>(), context));
  m_pWindow->eventKeyFocusChanged += MyGUI::newDelegate(this, &PropertiesWindow::onFocusChanged);
}

// Defined here because the header only forward-declares WidgetLayout, and the unique_ptr needs the
// complete type to delete it.
PropertiesWindow::~PropertiesWindow() = default;

float PropertiesWindow::defaultScale(const Entity& entity) {
  return entity.type != nullptr && entity.type->getTypeId() == EntityTypeId_Harvestable ? 0.25f : 1.0f;
}

// The middle angle comes out between -90 and 90, so typed angles may return as another triple for
// the same rotation: (0, 120, 0) reads back as (180, 60, 180), give or take signs.
Vec3 PropertiesWindow::toShownAngles(const Quat& rotation) {
  float t1 = 0.0f, t2 = 0.0f, t3 = 0.0f;
  glm::extractEulerAngleXYZ(glm::mat4_cast(rotation), t1, t2, t3);
  return Vec3(t1, t2, t3) * kRadiansToDegrees;
}

Quat PropertiesWindow::fromShownAngles(const Vec3& vDegrees) {
  const Vec3 r = vDegrees * kShownToRadians;
  return glm::quat_cast(glm::mat3(glm::eulerAngleXYZ(r.x, r.y, r.z)));
}

void PropertiesWindow::update() {
  Entities* pEntities = entities();
  Entity candidate;
  if (pEntities != nullptr && !pEntities->getSelection().empty())
    candidate = pEntities->getSelection().back();
  // An empty selection, or a last selected entity that is gone, falls back to the entity shown
  // before.
  if (candidate.type == nullptr || !candidate.exists()) candidate = m_entity;
  if (candidate.type == nullptr || !candidate.exists() || pEntities == nullptr) {
    if (m_pLayout != nullptr) {
      m_pLayout->begin();
      m_pLayout->end();
    }
    if (m_pWindow != nullptr) m_pWindow->setVisible(false);
    return;
  }
  m_entity = candidate;
  const Transform transform = pEntities->getEditTransform(candidate);
  const uint8_t uFlags = candidate.type->getScaleFlags(candidate.id);
  m_position = transform.getPosition();
  m_rotation = toShownAngles(transform.getRotation());
  // For an unscalable entity m_scale keeps the previous entity's numbers; applyTransform ignores
  // them then. With kScaledFourTimes a stored 0.25 is shown as 1.
  if ((uFlags & kScalable) != 0)
    m_scale = transform.getScale() * ((uFlags & kScaledFourTimes) != 0 ? 4.0f : 1.0f);
  if (m_pWindow != nullptr) m_pWindow->setVisible(true);
  if (m_pLayout == nullptr) return;
  WidgetLayout& layout = *m_pLayout;
  layout.begin();
  layout.nextId = candidate.id;
  layout.sectionHeader(&kFirstSeparator, candidate.type->getName(candidate.id));
  layout.separator(&kFirstSeparator);
  // The callback holds its own copy of the entity, so an edit goes to the one whose rows were
  // drawn even if m_entity has changed since.
  const Entity shown = candidate;
  auto apply = [this, shown](float) { applyTransform(shown); };
  layout.float3Field("Position", &m_position.x, -FLT_MAX, {}, false, apply);
  layout.float3Field("Rotation", &m_rotation.x, -FLT_MAX, {}, false, apply);
  if ((uFlags & kScalable) != 0) {
    if ((uFlags & kUniformScale) == 0) {
      layout.float3Field("Scale", &m_scale.x, FLT_EPSILON, {}, false, apply);
    } else {
      // The one-number Scale row has an id of its own, apart from the three-number one.
      layout.hashLabels = false;
      // Hashes the key's address, not the character stored there. Label hashing is off just for
      // this row and must be switched on again for the rows that follow.
      const uintptr_t uKey = reinterpret_cast<uintptr_t>(&kUniformScaleKey);
      layout.nextId = XXH3_64bits_withSeed(&uKey, sizeof(uKey), layout.idSeed);
      layout.floatField("Scale", &m_scale.x, FLT_EPSILON, FLT_MAX, {}, false, apply);
      layout.hashLabels = true;
    }
  }
  layout.separator(&kSecondSeparator);
  // A selector stands for its owner's data: the owner's rows are the ones to edit.
  const Entity owner = selectorOwner(candidate);
  if (!owner.isNull())
    owner.type->drawProperties(owner.id, layout);
  else
    candidate.type->drawProperties(candidate.id, layout);
  layout.end();
}

// Inverse of the loading in update. With kScalable, kScaledFourTimes and kUniformScale set, a
// shown 2 becomes (2, 2, 2) and is stored as (0.5, 0.5, 0.5). Without kScalable the kind's default
// scale is written on all axes.
void PropertiesWindow::applyTransform(Entity entity) {
  Entities* pEntities = entities();
  if (entity.type == nullptr || !entity.exists() || pEntities == nullptr) return;
  const uint8_t uFlags = entity.type->getScaleFlags(entity.id);
  const float fDefault = defaultScale(entity);
  Vec3 vScale(fDefault);
  if ((uFlags & kScalable) != 0) {
    vScale = m_scale;
    if ((uFlags & kUniformScale) != 0) vScale.y = vScale.z = vScale.x;
    // Has to follow the uniform step, which would otherwise overwrite the height: a shown 3 with
    // both flags and default 1 gives (3, 1, 3).
    if ((uFlags & kHeightFixed) != 0) vScale.y = fDefault;
    if ((uFlags & kScaledFourTimes) != 0) vScale *= 0.25f;
  }
  const Transform transform(m_position, fromShownAngles(m_rotation), vScale);
  pEntities->setEditTransform(entity, transform);
  if (Plotsmith::pInstance != nullptr) Plotsmith::pInstance->markChanged(ChangeFlag::Transforms);
}

void PropertiesWindow::onFocusChanged(EditorWindow* pWindow) {
  Entities* pEntities = entities();
  if (pWindow == nullptr || !pWindow->hasKeyFocus() || pEntities == nullptr) return;
  // While the shown entity is still selected, the selection is left as it is.
  if (m_entity.type == nullptr || !m_entity.exists() || pEntities->isSelected(m_entity.id)) return;
  pEntities->selectEntity(m_entity, false);
}

} // namespace plotsmith

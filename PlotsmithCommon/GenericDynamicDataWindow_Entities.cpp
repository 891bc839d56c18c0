// The data window's entities in the tile editor: a selector standing for the preview, and one for
// every member whose template meta has a "displayTransform" object naming the members that hold
// its position, scale and rotation (Euler degrees). Edits of the rows move the entities at the next
// rebuild; moving, deleting or duplicating an entity in the scene writes into the data, and the
// selection is kept in step both ways. Entities made by the window are destroyed by it when their
// member is no longer shown; only a deletion by the user touches the data.
#include "PlotsmithCommon/GenericDynamicDataWindow.h"

#include "MyGuiCommon/DynamicDataView.h"
#include "PlotsmithCommon/CameraWindow.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/SelectorEntityType.h"
#include "core/Log.h"
#include "core/dd/DynamicDataManager.h"
#include "core/dd/DynamicDataResource.h"
#include "effect/Effect.h"
#include "effect/EffectInstance.h"

#include <string_view>

namespace {

uint64_t hashOf(std::string_view name) { return DynamicData::nameHash(name); }

const DynamicData::Value& metaMember(const DynamicData::Object& meta, std::string_view name) {
  return meta.find(hashOf(name));
}

// The member of the object named by the meta's string member, or null.
const DynamicData::Value* namedMember(const DynamicData::Object& meta, std::string_view name,
                                      const DynamicData::Object& object, uint64_t* pKey) {
  // Two lookups: the meta gives a name, and the object is then searched for that name. With the
  // meta holding "position": "offset", asking for "position" yields the object's "offset" member,
  // and its path hash through pKey.
  const DynamicData::Value& memberName = metaMember(meta, name);
  if (!memberName.isString()) return nullptr;
  const uint64_t uName = hashOf(memberName.getString());
  const size_t uIndex = object.indexOfKey(uName);
  // An index at or past size() means the object has no such key. pKey is left unwritten on
  // failure, so a caller may read it only when the result is not null.
  if (uIndex >= object.size()) return nullptr;
  if (pKey != nullptr) *pKey = object.childPathHash(uIndex);
  return &object.at(uIndex);
}

} // namespace

// Gives the current entity manager and forgets handles that belong to another one. It can empty
// m_mapDisplayEntries, so functions that loop over the map call it beforehand; the calls made
// through entityAlive inside the loop then find the owner unchanged and leave the map alone.
plotsmith::Entities* GenericDynamicDataWindow::entities() {
  plotsmith::Plotsmith* pEditor = plotsmith::Plotsmith::pInstance;
  plotsmith::Entities* pEntities = pEditor != nullptr ? pEditor->m_pEntities.get() : nullptr;
  if (pEntities != m_pEntityOwner) {
    // Another editor (or none): the handles name entities of a manager that is gone.
    m_previewEntity = plotsmith::Entity();
    m_mapDisplayEntries.clear();
    m_pEntityOwner = pEntities;
  }
  return pEntities;
}

bool GenericDynamicDataWindow::entityAlive(const plotsmith::Entity& entity) {
  // The id alone is not enough: it may belong to another entity by now, so the stored handle is
  // compared with the one the manager holds for that id. findEntity comes first so that getEntity
  // is asked only about an id that was found.
  plotsmith::Entities* pEntities = entities();
  return pEntities != nullptr && !entity.isNull() && pEntities->findEntity(entity.id) >= 0 &&
         pEntities->getEntity(entity.id) == entity;
}

// True when the member's own row or a row directly under it is selected, so picking the row of its
// position also counts as picking the member. Without a document, or for a value that is no
// container, the key itself must match.
bool GenericDynamicDataWindow::isSelectedWithin(uint64_t uKey) const {
  if (m_pView == nullptr) return false;
  const DynamicData::Document* pDocument = m_spResource ? m_spResource->getDocument() : nullptr;
  const DynamicData::Container* pNode =
      pDocument != nullptr ? pDocument->m_root.findByPath(uKey).getContainer() : nullptr;
  for (const uint64_t uSelected : m_pView->m_vecSelection) {
    if (uSelected == uKey) return true;
    if (pNode != nullptr && pNode->indexOfChildPath(uSelected) < pNode->size()) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Display entities

plotsmith::Entity GenericDynamicDataWindow::syncDisplayEntity(const DisplaySite& site, uint64_t uMemberKey) {
  // The key leads to the holder, the holder to the index, and the index to the template hash that
  // finds the meta. A step that fails gives a null entity and adds no entry to the map.
  const DynamicData::Document& document = site.document;
  if (document.m_pTemplate == nullptr) return {};
  const DynamicData::Container* pHolder = document.m_root.findContainerOf(uMemberKey);
  if (pHolder == nullptr) return {};
  const size_t uIndex = pHolder->indexOfChildPath(uMemberKey);
  if (uIndex >= pHolder->size()) return {};
  const DynamicTemplate::Meta* pMeta = document.m_pTemplate->findMeta(pHolder->childTemplateHash(uIndex));
  const DynamicData::Object* pObject = pHolder->at(uIndex).getObject();
  if (pMeta == nullptr || pObject == nullptr) return {};
  const DynamicData::Object* pTransformMeta = metaMember(*pMeta, "displayTransform").getObject();
  if (pTransformMeta == nullptr) return {};

  DisplayEntry& entry = site.mapEntries[uMemberKey];
  // Read afresh: a member removed since the last rebuild neither places the entity nor takes its
  // moves.
  entry.local = Transform();
  // kNoMember tells writeDisplayTransform to skip that part, so a member without a rotation does
  // not have one written when its entity is turned.
  entry.uPositionKey = entry.uScaleKey = entry.uRotationKey = kNoMember;
  entry.bInUse = false;
  uint64_t uKey = kNoMember;
  if (const DynamicData::Value* pPosition = namedMember(*pTransformMeta, "position", *pObject, &uKey)) {
    entry.uPositionKey = uKey;
    entry.local.setPosition(pPosition->asVec3(Vec3(0.0f)));
    entry.bInUse = true;
  }
  const bool bHasScale = namedMember(*pTransformMeta, "scale", *pObject, nullptr) != nullptr;
  if (const DynamicData::Value* pScale = namedMember(*pTransformMeta, "scale", *pObject, &uKey)) {
    entry.uScaleKey = uKey;
    entry.local.setScale(pScale->asVec3(Vec3(0.0f)));
    entry.bInUse = true;
  }
  if (const DynamicData::Value* pRotation = namedMember(*pTransformMeta, "rotation", *pObject, &uKey)) {
    entry.uRotationKey = uKey;
    entry.local.setRotation(eulerToQuat(pRotation->asVec3(Vec3(0.0f))));
    entry.bInUse = true;
  }
  // The entry stays in the map with bInUse false, which is what makes dropUnusedEntries take its
  // entity away.
  if (!entry.bInUse) return {};

  // The value stays 0 unless the override is on. With overrideFov true and fov 60 the entity gets
  // 60; with overrideFov false or not a bool it gets 0, whatever fov says.
  float fFov = 0.0f;
  const DynamicData::Value* pOverride = namedMember(*pTransformMeta, "overrideFov", *pObject, nullptr);
  if (pOverride != nullptr && pOverride->tag() == DynamicData::ValueTag::Bool && pOverride->getBool()) {
    if (const DynamicData::Value* pFov = namedMember(*pTransformMeta, "fov", *pObject, nullptr))
      fFov = pFov->asFloat(0.0f);
  }

  // Stored before the entity is moved: a report of this very move then equals entry.world in
  // onDisplayEntityMoved and is not written back into the data.
  entry.world = Transform(site.displayTransform, entry.local);
  if (site.isAlive(entry.entity)) {
    // Moved through its kind and icon only: a data edit changes nothing of the tile, so it must
    // not mark the tile modified as a move in the scene does.
    if (!(entry.entity.type->getPivotWorldTransform(entry.entity.id) == entry.world)) {
      site.entities.updateEntityIcon(entry.entity, entry.world);
      entry.entity.type->setPivotWorldTransform(entry.entity.id, entry.world);
    }
    // A living entity takes over its placement and field of view here. Name, colour, renderable
    // and flags are read when it is created below, so a change to those shows once the entity is
    // made anew.
    entry.entity.type->setFieldOfView(entry.entity.id, fFov);
    return entry.entity;
  }

  plotsmith::EntityCreateArgs::Selector payload;
  payload.name = site.pView != nullptr ? site.pView->getMemberName(*pHolder, uIndex, false) : std::string();
  payload.group = site.sGroup;
  payload.renderablePath = metaMember(*pTransformMeta, "renderable").asString("");
  const Color colour = metaMember(*pTransformMeta, "color").asColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
  payload.color = {colour.r, colour.g, colour.b, colour.a};
  payload.renderableScale = metaMember(*pTransformMeta, "renderableScale").asVec3(Vec3(1.0f));
  payload.overlay = metaMember(*pTransformMeta, "overlay").asBool(false);
  // Only a member with a scale of its own can be scaled in the scene.
  payload.scaleFlags = bHasScale ? plotsmith::ScaleFlag::Scalable : 0;
  // A camera view shows in the camera window while it is selected.
  if (metaMember(*pTransformMeta, "cameraView").asBool(false))
    payload.roleFlags |= plotsmith::RoleFlag::Camera;
  payload.fieldOfView = fFov;
  // Runs after the payload is filled, so the function can add callbacks or replace what was set
  // above; an empty one is skipped.
  if (site.completePayload) site.completePayload(uMemberKey, *pTransformMeta, payload);
  plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeSelector(entry.world, payload);
  entry.entity = site.entities.createEntity(args);
  return entry.entity;
}

// Walks the value depth first and goes on into members that are shown themselves. A shown member
// inside another gets an entity of its own, placed from the site's display transform and not from
// the outer member's.
void GenericDynamicDataWindow::syncDisplayEntities(const DisplaySite& site, const DynamicData::Value& value) {
  const DynamicData::Container* pContainer = value.getContainer();
  if (pContainer == nullptr) return;
  for (size_t i = 0; i < pContainer->size(); ++i) {
    const DynamicData::Value& child = pContainer->at(i);
    const DynamicData::Object* pObject = child.getObject();
    // Objects with keys of their own choosing are walked into, never shown themselves.
    if (pObject != nullptr && !pObject->isMap()) syncDisplayEntity(site, pContainer->childPathHash(i));
    syncDisplayEntities(site, child);
  }
}

bool GenericDynamicDataWindow::writeDisplayTransform(DynamicData::Document& document,
                                                     const DisplayEntry& entry, const Transform& local) {
  bool bWritten = false;
  const auto write = [&](uint64_t uMember, const Vec3& value) {
    if (uMember == kNoMember) return;
    // Looked up again by path, since the data may have changed after the keys were noted. A path
    // that leads nowhere gives the shared null, which is no member of the document and must not be
    // assigned to.
    DynamicData::Value& member = document.m_root.findByPath(uMember);
    if (member.isSharedNull() || member.tag() != DynamicData::ValueTag::Vec3) return;
    member = DynamicData::Value::fromVec3(value);
    bWritten = true;
  };
  // Each part with a key is written, whichever of them changed. The angles have gone through a
  // quaternion, so 270 degrees about one axis may come back as -90, the same orientation in other
  // numbers.
  write(entry.uPositionKey, local.getPosition());
  write(entry.uScaleKey, local.getScale());
  write(entry.uRotationKey, quatToEuler(local.getRotation()));
  return bWritten;
}

// Compares the members that have an entry and leaves other selected rows as they are. The vector
// holds the order and the set the same keys, so both change together. A member whose entity was
// selected through a child row gets its own row selected too.
void GenericDynamicDataWindow::copySceneSelection(const plotsmith::Entities& entities,
                                                  const std::map<uint64_t, DisplayEntry>& mapEntries,
                                                  const EntityAlive& isAlive, DynamicDataView& view) {
  for (const auto& [uKey, entry] : mapEntries) {
    const bool bInScene = isAlive(entry.entity) && entities.isSelected(entry.entity.id);
    const bool bInView = view.isSelected(uKey);
    if (bInScene && !bInView) {
      view.m_vecSelection.push_back(uKey);
      view.m_setSelection.insert(uKey);
      view.m_bRestyle = true;
    } else if (!bInScene && bInView) {
      std::erase(view.m_vecSelection, uKey);
      view.m_setSelection.erase(uKey);
      view.m_bRestyle = true;
    }
  }
}

void GenericDynamicDataWindow::dropUnusedEntries(plotsmith::Entities& entities,
                                                 std::map<uint64_t, DisplayEntry>& mapEntries,
                                                 const EntityAlive& isAlive) {
  for (auto it = mapEntries.begin(); it != mapEntries.end();) {
    if (it->second.bInUse) {
      ++it;
      continue;
    }
    // The handle is copied and the entry erased before the destruction, because destroyEntity can
    // lead to onDisplayEntityDestroyed, which looks the key up in this map and then finds nothing
    // to change.
    const plotsmith::Entity entity = it->second.entity;
    it = mapEntries.erase(it);
    if (isAlive(entity)) entities.destroyEntity(entity, false);
  }
}

GenericDynamicDataWindow::DisplaySite
GenericDynamicDataWindow::displaySite(plotsmith::Entities& entities, const DynamicData::Document& document) {
  const auto completePayload = [this](uint64_t uMemberKey, const DynamicData::Object& /*transformMeta*/,
                                      plotsmith::EntityCreateArgs::Selector& payload) {
    // The callbacks hold the member's key and look the entry up when called, since the entry may
    // have been erased by then. They also hold this, so the entities must be destroyed before the
    // window is.
    payload.onTransformChanged = [this, uMemberKey](const Transform& transform) {
      onDisplayEntityMoved(uMemberKey, transform);
    };
    payload.onDestroyed = [this, uMemberKey](bool bByUser) { onDisplayEntityDestroyed(uMemberKey, bByUser); };
    payload.owner = m_previewOwner;
    payload.onSelected = [this] {
      // The rows are not touched here: the flags put that off to a later pass, outside the scene's
      // own selection change.
      m_bEntitySelectionChanged = true;
      m_bDisplayDirty = true;
      if (plotsmith::Plotsmith* pEditor = plotsmith::Plotsmith::pInstance)
        pEditor->m_pFocusedHistoryView = this;
    };
    payload.onDuplicate = [this, uMemberKey](plotsmith::Entity& result) {
      return onDisplayEntityDuplicate(uMemberKey, result);
    };
  };
  return DisplaySite{entities,
                     document,
                     m_pView,
                     m_displayTransform,
                     m_strDisplayName,
                     m_mapDisplayEntries,
                     [this](const plotsmith::Entity& entity) { return entityAlive(entity); },
                     completePayload};
}

plotsmith::Entity GenericDynamicDataWindow::syncDisplayEntity(uint64_t uMemberKey) {
  plotsmith::Entities* pEntities = entities();
  const DynamicData::Document* pDocument = m_spResource ? m_spResource->getDocument() : nullptr;
  if (pEntities == nullptr || pDocument == nullptr) return {};
  return syncDisplayEntity(displaySite(*pEntities, *pDocument), uMemberKey);
}

void GenericDynamicDataWindow::onDisplayEntityMoved(uint64_t uKey, const Transform& transform) {
  const auto it = m_mapDisplayEntries.find(uKey);
  DynamicData::Document* pDocument = m_spResource ? m_spResource->getDocument() : nullptr;
  if (it == m_mapDisplayEntries.end() || pDocument == nullptr || m_bReadOnly) return;
  const DisplayEntry& entry = it->second;
  // An equal transform is the window's own placement coming back, or no move at all; writing it
  // would mark an unedited file as changed.
  if (entry.world == transform) return;
  // Undoes the placement made in syncDisplayEntity. With an unturned, unscaled preview at (10, 0,
  // 0), an entity dragged to (13, 0, 0) gives a local position of (3, 0, 0).
  const Transform local(m_displayTransform.getInverse(), transform);
  if (!writeDisplayTransform(*pDocument, entry, local)) return;
  m_spResource->markChanged();
  m_bDisplayDirty = true;
}

void GenericDynamicDataWindow::onDisplayEntityDestroyed(uint64_t uKey, bool bByUser) {
  const auto it = m_mapDisplayEntries.find(uKey);
  if (it != m_mapDisplayEntries.end()) it->second.entity = plotsmith::Entity();
  // Entities cleared with the tile or removed by the window leave the data alone.
  DynamicData::Document* pDocument = m_spResource ? m_spResource->getDocument() : nullptr;
  if (!bByUser || pDocument == nullptr || m_pView == nullptr || m_bReadOnly) return;
  // Asked before the removal, while the key still has a place among the rows.
  const uint64_t uNeighbour = m_pView->neighbourKey(uKey);
  // On a refusal the handle is already null, so the next pass over the data creates a new entity
  // for the member that stayed.
  if (!pDocument->removeByPath(uKey, false)) {
    RW_LOG_WARNING("The data file's template does not let '",
                   g_rigworkDynamicDataManager != nullptr
                       ? g_rigworkDynamicDataManager->getPathText(pDocument->m_root, uKey)
                       : std::string(),
                   "' be removed; its entity comes back");
    m_bDisplayDirty = true;
    return;
  }
  m_spResource->markChanged();
  m_bDisplayDirty = true;
  m_pView->m_bDirty = true;
  m_pView->select(uNeighbour, false, true);
}

// False when there is no data to write to or the view makes no copy. True says that the data holds
// a copy, even if result is null because the copy is not shown.
bool GenericDynamicDataWindow::onDisplayEntityDuplicate(uint64_t uKey, plotsmith::Entity& result) {
  if (!m_spResource || m_spResource->getDocument() == nullptr || m_pView == nullptr || m_bReadOnly)
    return false;
  uint64_t uCopy = 0;
  if (!m_pView->duplicate(uKey, &uCopy)) return false;
  // The copy gets its entity now instead of at the next rebuild, so that the handle can be given
  // back at once; the entry left in the map lets the rebuild reuse it.
  result = syncDisplayEntity(uCopy);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The preview entity and the selection

void GenericDynamicDataWindow::refreshPreviewEntity(bool bPreviewShown, const Aabb& bounds) {
  plotsmith::Entities* pEntities = entities();
  if (pEntities == nullptr) return;
  if (!bPreviewShown) {
    // Has to come before the handle is cleared, as it checks whether the preview is alive and
    // selected.
    handSelectionToOwner();
    const plotsmith::Entity entity = m_previewEntity;
    m_previewEntity = plotsmith::Entity();
    if (entityAlive(entity)) pEntities->destroyEntity(entity, false);
    return;
  }
  if (!entityAlive(m_previewEntity)) {
    plotsmith::EntityCreateArgs::Selector payload;
    payload.name = m_strDisplayName;
    payload.color = {0.5f, 0.5f, 0.5f, 1.0f};
    payload.bounds = bounds;
    payload.onTransformChanged = [this](const Transform& transform) { setDisplayTransform(transform); };
    payload.onDestroyed = [this](bool bByUser) {
      m_previewEntity = plotsmith::Entity();
      // Deleting the preview by hand closes its file's window.
      if (bByUser) mCloseRequested = true;
    };
    payload.owner = m_previewOwner;
    payload.onSelected = [this] {
      if (plotsmith::Plotsmith* pEditor = plotsmith::Plotsmith::pInstance)
        pEditor->m_pFocusedHistoryView = this;
    };
    plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeSelector(m_displayTransform, payload);
    m_previewEntity = pEntities->createEntity(args);
    // A preview that comes up selected is deselected, so that showing a file does not change the
    // selection by itself. The type's notice and the change flag are given by hand after
    // removeFromSelection, as in syncEntitySelection.
    if (!m_previewEntity.isNull() && pEntities->isSelected(m_previewEntity.id)) {
      pEntities->removeFromSelection(m_previewEntity);
      m_previewEntity.type->onDeselected(m_previewEntity.id);
      if (plotsmith::Plotsmith* pEditor = plotsmith::Plotsmith::pInstance)
        pEditor->markChanged(plotsmith::ChangeFlag::Selection);
    }
    return;
  }
  // A living preview has its name and bounds changed in place, which keeps its handle and its
  // selection.
  auto* pKind = pEntities->getEntityType<plotsmith::SelectorEntityType>();
  auto* pInstance =
      pKind != nullptr
          ? static_cast<plotsmith::SelectorEntityType::Instance*>(pKind->findInstance(m_previewEntity.id))
          : nullptr;
  if (pInstance != nullptr) {
    pInstance->payload.name = m_strDisplayName;
    pInstance->payload.bounds = bounds;
  }
}

// The view's change goes first, so it wins when both flags are set: an entity picked in the scene
// whose rows are not selected is deselected before copySceneSelection looks at it. Unused entries
// are dropped whatever the flags, as long as there is an editor.
void GenericDynamicDataWindow::syncEntitySelection(bool bViewSelectionChanged, bool bEntitySelectionChanged) {
  plotsmith::Entities* pEntities = entities();
  if (pEntities == nullptr) return;
  plotsmith::Plotsmith* pEditor = plotsmith::Plotsmith::pInstance;
  if (bViewSelectionChanged && m_pView != nullptr) {
    for (auto& [uKey, entry] : m_mapDisplayEntries) {
      if (!entityAlive(entry.entity)) continue;
      if (isSelectedWithin(uKey)) {
        pEntities->selectEntity(entry.entity, true);
      } else if (pEntities->isSelected(entry.entity.id)) {
        pEntities->removeFromSelection(entry.entity);
        entry.entity.type->onDeselected(entry.entity.id);
        if (pEditor != nullptr) pEditor->markChanged(plotsmith::ChangeFlag::Selection);
      }
    }
  }
  const EntityAlive isAlive = [this](const plotsmith::Entity& entity) { return entityAlive(entity); };
  if (bEntitySelectionChanged && m_pView != nullptr)
    copySceneSelection(*pEntities, m_mapDisplayEntries, isAlive, *m_pView);
  // Members no longer shown take their entities with them.
  dropUnusedEntries(*pEntities, m_mapDisplayEntries, isAlive);
}

void GenericDynamicDataWindow::onFocusChanged(EditorWindow* /*pWindow*/) {
  plotsmith::Entities* pEntities = entities();
  if (hasKeyFocus() && pEntities != nullptr) {
    // Selects the preview when the window has the focus and none of its member entities is
    // selected. A selected member is left alone, so coming back to the window does not lose it.
    bool bAnySelected = false;
    for (const auto& [uKey, entry] : m_mapDisplayEntries)
      bAnySelected = bAnySelected || (entityAlive(entry.entity) && pEntities->isSelected(entry.entity.id));
    if (!bAnySelected && entityAlive(m_previewEntity) && !pEntities->isSelected(m_previewEntity.id))
      pEntities->selectEntity(m_previewEntity, false);
  }
  m_bDisplayDirty = true;
}

// The owner is kept for entities made later and set in the living preview. Display entities that
// exist already are not changed here; they were given their owner when created.
void GenericDynamicDataWindow::setPreviewOwner(const plotsmith::Entity& owner) {
  m_previewOwner = owner;
  plotsmith::Entities* pEntities = entities();
  auto* pKind = pEntities != nullptr ? pEntities->getEntityType<plotsmith::SelectorEntityType>() : nullptr;
  if (pKind == nullptr || !entityAlive(m_previewEntity)) return;
  if (auto* pInstance =
          static_cast<plotsmith::SelectorEntityType::Instance*>(pKind->findInstance(m_previewEntity.id)))
    pInstance->payload.owner = owner;
}

void GenericDynamicDataWindow::handSelectionToOwner() {
  // The program takes the preview away (the window closes, the data shows nothing): a selected
  // preview leaves its owner selected, so that the properties window goes on showing its rows.
  plotsmith::Entities* pEntities = entities();
  if (pEntities == nullptr || !entityAlive(m_previewEntity) || !pEntities->isSelected(m_previewEntity.id) ||
      !entityAlive(m_previewOwner))
    return;
  pEntities->selectEntity(m_previewOwner, false);
}

void GenericDynamicDataWindow::destroyAllEntities() {
  handSelectionToOwner();
  plotsmith::Entities* pEntities = entities();
  // Handles are gathered and the members cleared before the first destruction, because the
  // callbacks write to the map's entries and to m_previewEntity. With no editor the members are
  // cleared all the same and nothing is destroyed.
  std::vector<plotsmith::Entity> vecEntities;
  for (const auto& [uKey, entry] : m_mapDisplayEntries)
    vecEntities.push_back(entry.entity);
  vecEntities.push_back(m_previewEntity);
  m_mapDisplayEntries.clear();
  m_previewEntity = plotsmith::Entity();
  if (pEntities == nullptr) return;
  for (const plotsmith::Entity& entity : vecEntities)
    if (entityAlive(entity)) pEntities->destroyEntity(entity, false);
}

// ---------------------------------------------------------------------------------------------
// The camera of a playing effect

void GenericDynamicDataWindow::followEffectCamera() {
  if (!m_spPreviewEffect || m_spPreviewEffect->isDestroyed() || !m_spPreviewEffect->isPlaying()) return;
  // Holding the list keeps the shared instances alive while the camera is read. The last one alone
  // is asked: with three instances, a camera on the first or second is not followed.
  const std::vector<std::shared_ptr<EffectInstance>> vecInstances = m_spPreviewEffect->getInstances();
  if (vecInstances.empty() || !vecInstances.back() || !vecInstances.back()->hasActiveCamera()) return;
  const EffectInstance& instance = *vecInstances.back();
  if (plotsmith::CameraWindow* pCamera = plotsmith::CameraWindow::s_pInstance)
    pCamera->requestView(instance.getCameraPosition(), instance.getCameraRotation(), instance.getCameraFov());
}

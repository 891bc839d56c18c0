/*
 * Shows the selected element of a track document in the scene and carries scene edits back into
 * the document. Events from the view and selections in the scene only raise flags; update()
 * compares the owner's transform with the stored one and, when something is dirty, runs refresh(),
 * which redraws the path, syncs the selector entities and then the selections. The entities'
 * callbacks run the other way and write moves, deletions and copies through the view. Entries are
 * keyed by the member's path key, and entities() forgets them when the editor's entity manager
 * changes. The view is detached before entities are destroyed, so that teardown never edits the
 * document.
 */
#include "PlotsmithCommon/DynamicDataDisplay.h"

#include "MyGuiCommon/DynamicDataView.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/TrackCurve.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/Log.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"
#include "core/memory/MemoryManager.h"
#include "renderer/LineBatch.h"

#include <algorithm>
#include <string_view>

namespace plotsmith {

namespace {

constexpr const char* kTrackTexture = "$GAME_DATA/Textures/ConnectTool/connection_unidirectional.tga";
constexpr uint64_t kTrackQueues = 0x80000000ull;
constexpr float kTrackLineWidth = 0.0625f;

// A value that is not an object yields the shared null value instead of a null pointer, so callers
// can chain getContainer() or asVec3() on the result without a test.
const DynamicData::Value& member(const DynamicData::Value& value, std::string_view name) {
  const DynamicData::Object* pObject = value.getObject();
  return pObject != nullptr ? pObject->find(DynamicData::nameHash(name)) : DynamicData::Value::sharedNull();
}

// The 1 in w makes the matrix's translation count: the point (0, 0, 0) lands on the owner's
// position. The resulting w is dropped, which suits placements but not projections.
Vec3 movedBy(const Mat4& matrix, const Vec3& point) {
  const glm::vec4 moved = matrix * glm::vec4(point.x, point.y, point.z, 1.0f);
  return Vec3(moved.x, moved.y, moved.z);
}

// Whether the document's template says it describes tracks.
bool describesTracks(const DynamicData::Document& document) {
  if (document.m_pTemplate == nullptr) return false;
  const DynamicTemplate::Meta* pMeta = document.m_pTemplate->findMeta(DynamicData::nameHash("template"));
  return pMeta != nullptr && pMeta->find(DynamicData::nameHash("display")).asString("") == "track";
}

} // namespace

DynamicDataDisplay::DynamicDataDisplay() = default;

DynamicDataDisplay::~DynamicDataDisplay() { clear(); }

// Joins each keyframe to the next, so three keys give the segments 0-1 and 1-2. A missing "track"
// or a single key gives an empty list, which drawTrack() reports as nothing to draw.
std::vector<DynamicDataDisplay::Line> DynamicDataDisplay::collectTrackLines(const DynamicData::Value& element,
                                                                            const Mat4& matrix) {
  std::vector<Line> vecLines;
  const auto addLine = [&](const Vec3& from, const Vec3& to, uint32_t uColour) {
    vecLines.push_back({movedBy(matrix, from), movedBy(matrix, to), uColour});
  };
  const DynamicData::Container* pKeys = member(element, "track").getContainer();
  if (pKeys == nullptr || pKeys->size() < 2) return vecLines;
  for (size_t j = 0; j + 1 < pKeys->size(); ++j) {
    const DynamicData::Value& key = pKeys->at(j);
    const Vec3 p0 = member(key, "position").asVec3(Vec3(0.0f));
    const Vec3 p1 = member(pKeys->at(j + 1), "position").asVec3(Vec3(0.0f));
    // The tangents come from the key the segment starts at, so those of the last key are not read.
    // A segment reports its pieces through the callback, and its curved pieces get their own
    // colour.
    appendTrackSegment(p0, member(key, "tangents").getContainer(), p1, kMaxCurveLines,
                       [&](const Vec3& from, const Vec3& to, bool bCurve) {
                         addLine(from, to, bCurve ? kCurveColour : kStraightColour);
                       });
  }
  return vecLines;
}

// The batch is made on first use and kept for later refreshes. False makes refresh() destroy it,
// so an element that lost its keyframes leaves no old path in the scene.
bool DynamicDataDisplay::drawTrack(const DynamicData::Value& element) {
  const std::vector<Line> vecLines = collectTrackLines(element, m_displayTransform.getMatrix());
  if (vecLines.empty()) return false;
  if (m_pLineBatch == nullptr) {
    if (g_rigworkResourceManager == nullptr || g_rigworkMaterialManager == nullptr) return true;
    m_pLineBatch = RW_NEW(LineBatch);
    if (m_pLineBatch == nullptr) return false;
    // The display keeps this texture for as long as the batch lives; destroyLineBatch() gives both
    // back.
    m_pTexture = g_rigworkResourceManager->loadFileTexture(kTrackTexture, -1, -1,
                                                           resource::TextureResourceLayout_RGBA8, 0, 7);
    m_pLineBatch->create("Visualization", kTrackQueues, m_pTexture, kTrackLineWidth, 0.0f);
  }
  // The batch still holds the path of the previous refresh, so that is removed before the new
  // lines go in.
  m_pLineBatch->clear();
  for (const Line& line : vecLines) {
    // Value-initialised, so a field that is not set below is zero rather than indeterminate.
    LineBatch::Line record{};
    record.m_arrStart[0] = line.start.x;
    record.m_arrStart[1] = line.start.y;
    record.m_arrStart[2] = line.start.z;
    record.m_arrEnd[0] = line.end.x;
    record.m_arrEnd[1] = line.end.y;
    record.m_arrEnd[2] = line.end.z;
    record.m_uValue = line.uColour;
    m_pLineBatch->addLine(record);
  }
  m_pLineBatch->submit();
  return true;
}

// Works by mark and sweep: entries start as unused, syncing the shown element claims those it
// needs, and the rest are dropped with their entities. When no element is shown, nothing is
// claimed and the scene is emptied. Calling entities() first matters, as it may clear the map that
// is walked next.
void DynamicDataDisplay::refresh() {
  Entities* pEntities = entities();
  if (pEntities != nullptr)
    for (auto& [uKey, entry] : m_mapDisplayEntries)
      entry.bInUse = false;
  bool bLines = false;
  DynamicData::Document* pDocument = m_pView != nullptr ? m_pView->m_pData : nullptr;
  if (pDocument != nullptr && m_ownerEntity.exists() && describesTracks(*pDocument) &&
      !m_pView->m_vecSelection.empty()) {
    // Only the first selected row decides which element is shown; further rows matter to
    // syncSelection() alone.
    const uint64_t uKey = m_pView->m_vecSelection.front();
    // The element of the root that is the selected row or holds it.
    const DynamicData::Container* pRoot = pDocument->m_root.getContainer();
    for (size_t i = 0; pRoot != nullptr && i < pRoot->size(); ++i) {
      const DynamicData::Value& element = pRoot->at(i);
      // The element matches when it is the selected row itself or when the key resolves somewhere
      // beneath it. With keyframe 2 of the second track selected, the first track is skipped and
      // the second one is shown whole.
      if (pRoot->childPathHash(i) != uKey && element.findByPath(uKey).isSharedNull()) continue;
      // A matching element that is no object has no members to show. The search ends with bLines
      // false, and the path goes away.
      if (element.getObject() == nullptr) break;
      // Only an object root has keys to name its elements by; under an array root the earlier
      // display name stays.
      if (const auto* pObject = dynamic_cast<const DynamicData::Object*>(pRoot))
        m_strDisplayName = DynamicData::getName(pObject->keyAt(i));
      bLines = drawTrack(element);
      if (pEntities != nullptr && pDocument->m_pTemplate != nullptr)
        GenericDynamicDataWindow::syncDisplayEntities(displaySite(*pEntities, *pDocument), element);
      break;
    }
  }
  // Every way of having nothing to draw ends here: no view, no owner, a template that is not a
  // track, an empty selection or too few keyframes.
  if (!bLines) destroyLineBatch();
  if (pEntities != nullptr) {
    // Members no longer shown take their entities with them.
    GenericDynamicDataWindow::dropUnusedEntries(*pEntities, m_mapDisplayEntries,
                                                [this](const Entity& entity) { return entityAlive(entity); });
    // Runs after the sweep, so only entities that are still shown get selected.
    syncSelection(*pEntities);
  }
  // Cleared last, so flags raised by callbacks while this function runs do not cause another
  // refresh.
  m_bDirty = false;
  m_bSelectionChanged = false;
  m_bEntitySelectionChanged = false;
}

// The view's selection is applied to the scene first, and the scene's is copied to the view
// afterwards. Each direction runs only when its own flag is set.
void DynamicDataDisplay::syncSelection(Entities& entities) {
  if (m_bSelectionChanged && m_pView != nullptr) {
    const DynamicData::Document* pDocument = m_pView->m_pData;
    // A working copy from which rows are struck once an entity stands for them; what remains falls
    // to the owner.
    std::vector<uint64_t> vecUnmatched = m_pView->m_vecSelection;
    for (auto& [uKey, entry] : m_mapDisplayEntries) {
      // Its row stays in the unmatched list, so the owner is selected in place of the missing
      // entity.
      if (!entityAlive(entry.entity)) continue;
      // The entry's row or a row of one of its members.
      const DynamicData::Container* pNode =
          pDocument != nullptr ? pDocument->m_root.findByPath(uKey).getContainer() : nullptr;
      const uint64_t uEntryKey = uKey;
      const auto matches = [&](uint64_t uSelected) {
        return uSelected == uEntryKey ||
               (pNode != nullptr && pNode->indexOfChildPath(uSelected) < pNode->size());
      };
      // Tests the full selection, not the shrinking copy, so one row can select two entries: the
      // one it names and the one it is a direct member of.
      const bool bSelected =
          std::any_of(m_pView->m_vecSelection.begin(), m_pView->m_vecSelection.end(), matches);
      if (bSelected) {
        entities.selectEntity(entry.entity, true);
        std::erase_if(vecUnmatched, matches);
      } else if (entities.isSelected(entry.entity.id)) {
        takeOutOfSelection(entities, entry.entity);
      }
    }
    // A row without an entity of its own stands for the owner.
    if (entityAlive(m_ownerEntity)) {
      // With only a keyframe's row selected nothing is left over and the owner is deselected; add
      // a row that has no entity and the owner is selected as well. An empty selection deselects
      // the owner too.
      if (vecUnmatched.empty()) {
        if (entities.isSelected(m_ownerEntity.id)) takeOutOfSelection(entities, m_ownerEntity);
      } else {
        entities.selectEntity(m_ownerEntity, true);
      }
    }
  }
  if (m_bEntitySelectionChanged && m_pView != nullptr)
    GenericDynamicDataWindow::copySceneSelection(
        entities, m_mapDisplayEntries, [this](const Entity& entity) { return entityAlive(entity); },
        *m_pView);
}

// Tells the entity's type and the editor as well as the manager, so all three learn of the change.
// The type pointer is followed without a test, so callers check entityAlive() first.
void DynamicDataDisplay::takeOutOfSelection(Entities& entities, const Entity& entity) {
  entities.removeFromSelection(entity);
  entity.type->onDeselected(entity.id);
  if (Plotsmith* pEditor = Plotsmith::pInstance) pEditor->markChanged(ChangeFlag::Selection);
}

// May empty m_mapDisplayEntries, so it has to run before an iterator into the map is taken. The
// entries are forgotten without destroying anything, because their handles mean nothing to the new
// manager.
Entities* DynamicDataDisplay::entities() {
  Plotsmith* pEditor = Plotsmith::pInstance;
  Entities* pEntities = pEditor != nullptr ? pEditor->m_pEntities.get() : nullptr;
  if (pEntities != m_pEntityOwner) {
    // Another editor (or none): the handles name entities of a manager that is gone.
    m_mapDisplayEntries.clear();
    m_pEntityOwner = pEntities;
  }
  return pEntities;
}

// A known id is not enough: the manager's entity under it must equal the handle, so an id that now
// belongs to a different entity counts as dead.
bool DynamicDataDisplay::entityAlive(const Entity& entity) {
  Entities* pEntities = entities();
  return pEntities != nullptr && !entity.isNull() && pEntities->findEntity(entity.id) >= 0 &&
         pEntities->getEntity(entity.id) == entity;
}

GenericDynamicDataWindow::DisplaySite DynamicDataDisplay::displaySite(Entities& entities,
                                                                      const DynamicData::Document& document) {
  // The callbacks capture the member's key rather than its entry and look the entry up when they
  // fire, so an entry dropped in the meantime is simply not found. They also hold this display's
  // address, which is why clear() destroys the entities before the display goes.
  const auto completePayload = [this](uint64_t uMemberKey, const DynamicData::Object& transformMeta,
                                      EntityCreateArgs::Selector& payload) {
    // A harvestable's track may show the harvestable itself at its keyframes.
    if (transformMeta.find(DynamicData::nameHash("renderableFromEntity")).asBool(false) &&
        m_ownerEntity.exists() && m_ownerEntity.type->getTypeId() == EntityTypeId_Harvestable) {
      // The type id tested above is what makes this cast valid.
      const auto* pInstance = static_cast<const HarvestableEntityType::HarvestableInstance*>(
          m_ownerEntity.type->findInstance(m_ownerEntity.id));
      if (pInstance != nullptr && pInstance->pDesc) payload.renderablePath = pInstance->pDesc->sRenderable;
    }
    // The properties window shows the owner's rows while a keyframe is selected.
    payload.owner = m_ownerEntity;
    payload.onTransformChanged = [this, uMemberKey](const Transform& transform) {
      onEntityMoved(uMemberKey, transform);
    };
    payload.onDestroyed = [this, uMemberKey](bool bByUser) { onEntityDestroyed(uMemberKey, bByUser); };
    // Only raises flags; the scene's selection is copied to the view in the next refresh().
    payload.onSelected = [this] {
      m_bEntitySelectionChanged = true;
      m_bDirty = true;
    };
    payload.onDuplicate = [this, uMemberKey](Entity& result) {
      return onEntityDuplicate(uMemberKey, result);
    };
  };
  return GenericDynamicDataWindow::DisplaySite{entities,
                                               document,
                                               m_pView,
                                               m_displayTransform,
                                               m_strDisplayName,
                                               m_mapDisplayEntries,
                                               [this](const Entity& entity) { return entityAlive(entity); },
                                               completePayload};
}

Entity DynamicDataDisplay::syncDisplayEntity(uint64_t uMemberKey) {
  Entities* pEntities = entities();
  const DynamicData::Document* pDocument = m_pView != nullptr ? m_pView->m_pData : nullptr;
  if (pEntities == nullptr || pDocument == nullptr) return {};
  return GenericDynamicDataWindow::syncDisplayEntity(displaySite(*pEntities, *pDocument), uMemberKey);
}

void DynamicDataDisplay::onEntityMoved(uint64_t uKey, const Transform& transform) {
  const auto it = m_mapDisplayEntries.find(uKey);
  DynamicData::Document* pDocument = m_pView != nullptr ? m_pView->m_pData : nullptr;
  if (it == m_mapDisplayEntries.end() || pDocument == nullptr) return;
  const DisplayEntry& entry = it->second;
  // A placement equal to the recorded one is no edit, so the document is not marked as changed.
  if (entry.world == transform) return;
  // The document stores placements relative to the owner, so the owner's transform is taken out
  // again. With an unrotated, unscaled owner at (10, 0, 0), an entity dragged to (12, 0, 0) is
  // stored as (2, 0, 0).
  const Transform local(m_displayTransform.getInverse(), transform);
  if (!GenericDynamicDataWindow::writeDisplayTransform(*pDocument, entry, local)) return;
  // The view's owner hears of it and stores the change.
  m_pView->m_bDirty = true;
  // An attached display listens to this event itself: onViewDataChanged() marks it dirty, and the
  // next update() redraws the path through the moved keyframe.
  m_pView->eventDataChanged(m_pView);
}

void DynamicDataDisplay::onEntityDestroyed(uint64_t uKey, bool bByUser) {
  const auto it = m_mapDisplayEntries.find(uKey);
  // The handle is emptied whatever the cause, so the entry no longer refers to the destroyed
  // entity.
  if (it != m_mapDisplayEntries.end()) it->second.entity = Entity();
  // Entities cleared with the tile or removed by the display leave the document alone.
  DynamicData::Document* pDocument = m_pView != nullptr ? m_pView->m_pData : nullptr;
  if (!bByUser || pDocument == nullptr) return;
  // Worked out before the removal, while the key still resolves. Deleting index 2 of three
  // keyframes satisfies 2 + 1 == 3, so index 1 is opened; for index 0 the view's own answer
  // stands.
  uint64_t uNeighbour = m_pView->neighbourKey(uKey);
  // The view's neighbour of an array's last element is its own key, which names nothing once it is
  // gone: the element before it stays open instead, so the track stays shown.
  if (const DynamicData::Container* pHolder = pDocument->m_root.findContainerOf(uKey);
      pHolder != nullptr && pHolder->isArray() && pHolder->size() >= 2 &&
      pHolder->indexOfChildPath(uKey) + 1 == pHolder->size())
    uNeighbour = pHolder->childPathHash(pHolder->size() - 2);
  if (!pDocument->removeByPath(uKey, false)) {
    RW_LOG_WARNING("The track's template does not let '",
                   g_rigworkDynamicDataManager != nullptr
                       ? g_rigworkDynamicDataManager->getPathText(pDocument->m_root, uKey)
                       : std::string(),
                   "' be removed; its entity comes back");
    m_bDirty = true;
    return;
  }
  m_bDirty = true;
  m_pView->m_bDirty = true;
  // The removed key must leave the selection before the neighbour enters: refresh() looks for the
  // element holding the first selected key, and a removed key is found in none.
  m_pView->deselect(uKey, false);
  m_pView->select(uNeighbour, false, true);
}

// The document is copied first and the entity made at once, without waiting for a refresh, so the
// caller can go on with it. True means the row was copied; the result can still be a null entity
// when the member gets none.
bool DynamicDataDisplay::onEntityDuplicate(uint64_t uKey, Entity& result) {
  if (m_pView == nullptr || m_pView->m_pData == nullptr) return false;
  uint64_t uCopy = 0;
  if (!m_pView->duplicate(uKey, &uCopy)) return false;
  result = syncDisplayEntity(uCopy);
  return true;
}

// The view is left before the entities go: without a view, onEntityDestroyed() returns before it
// reaches the document. A second call finds nothing left to release.
void DynamicDataDisplay::clear() {
  destroyLineBatch();
  detachView();
  destroyEntities();
}

void DynamicDataDisplay::destroyEntities() {
  Entities* pEntities = entities();
  std::vector<Entity> vecEntities;
  for (const auto& [uKey, entry] : m_mapDisplayEntries)
    vecEntities.push_back(entry.entity);
  // Emptied before anything is destroyed, so an onDestroyed callback finds no entry and cannot
  // disturb the walk, which runs over copied handles.
  m_mapDisplayEntries.clear();
  if (pEntities == nullptr) return;
  for (const Entity& entity : vecEntities)
    if (entityAlive(entity)) pEntities->destroyEntity(entity, false);
}

void DynamicDataDisplay::attachView(DynamicDataView* pView) {
  // Attaching the same view again must not add the handlers a second time, or each event would
  // arrive twice.
  if (pView == m_pView) return;
  detachView();
  m_pView = pView;
  if (m_pView != nullptr) {
    m_pView->eventViewShutdown += MyGUI::newDelegate(this, &DynamicDataDisplay::onViewShutdown);
    m_pView->eventDataChanged += MyGUI::newDelegate(this, &DynamicDataDisplay::onViewDataChanged);
    m_pView->eventSelectionChanged += MyGUI::newDelegate(this, &DynamicDataDisplay::onViewSelectionChanged);
  }
  // Set for a null view too, so the next refresh takes down what the previous view showed.
  m_bDirty = true;
}

void DynamicDataDisplay::setOwner(const Entity& owner) {
  // An owner that no longer exists is ignored and the earlier one stays.
  if (!owner.exists()) return;
  if (owner.id != m_ownerEntity.id || owner.type != m_ownerEntity.type) {
    m_bDirty = true;
    // Makes the next refresh apply the view's selection to the new owner as well.
    m_bSelectionChanged = true;
  }
  m_ownerEntity = owner;
}

// The owner's movement is found by comparison here, not by an event. A moved owner makes the
// display dirty because the lines are stored in world space.
void DynamicDataDisplay::update() {
  if (m_ownerEntity.exists()) {
    const Transform transform = m_ownerEntity.type->getPivotWorldTransform(m_ownerEntity.id);
    if (!(transform == m_displayTransform)) {
      m_displayTransform = transform;
      m_bDirty = true;
    }
  }
  if (m_bDirty) refresh();
}

void DynamicDataDisplay::detachView() {
  if (m_pView == nullptr) return;
  // Passing this removes only the handlers of this display; other listeners of the view keep
  // theirs.
  m_pView->eventViewShutdown.clear(this);
  m_pView->eventDataChanged.clear(this);
  m_pView->eventSelectionChanged.clear(this);
  m_pView = nullptr;
}

void DynamicDataDisplay::destroyLineBatch() {
  if (m_pLineBatch != nullptr) {
    // The batch goes before the texture it was created with.
    m_pLineBatch->destroy();
    delete m_pLineBatch;
    m_pLineBatch = nullptr;
  }
  if (m_pTexture != nullptr && g_rigworkResourceManager != nullptr)
    g_rigworkResourceManager->destroyFileTexture(m_pTexture);
  m_pTexture = nullptr;
}

// Only the pointer is dropped, as the view is going away by itself. The refresh that follows finds
// no document and removes the lines and entities.
void DynamicDataDisplay::onViewShutdown(DynamicDataView*) {
  m_pView = nullptr;
  m_bDirty = true;
}

void DynamicDataDisplay::onViewDataChanged(DynamicDataView*) { m_bDirty = true; }

void DynamicDataDisplay::onViewSelectionChanged(DynamicDataView* pView) {
  if (pView != m_pView) return;
  m_bDirty = true;
  m_bSelectionChanged = true;
}

} // namespace plotsmith

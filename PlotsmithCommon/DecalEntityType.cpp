#include "PlotsmithCommon/DecalEntityType.h"

#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/Assert.h"
#include "renderer/DecalManager.h"
#include "renderer/RenderStateManager.h"

#include <algorithm>
#include <cstring>

namespace plotsmith {

namespace {

// Change bits of the decal kind: made or removed, its picture chosen, moved.
constexpr uint32_t kDecalCreated = 0x1;
constexpr uint32_t kDecalChosen = 0x2;
constexpr uint32_t kDecalMoved = 0x8;

// The number of decals of a set: up to the next set's offset (the table's end for the last).
uint32_t setSize(const DecalManager& decals, uint32_t uSet) {
  if (uSet >= decals.m_vecDecalOffsets.size()) return 0;
  const uint32_t uEnd =
      uSet + 1 < decals.m_vecDecalOffsets.size() ? decals.m_vecDecalOffsets[uSet + 1] : decals.m_uDecalsSize;
  return uEnd > decals.m_vecDecalOffsets[uSet] ? uEnd - decals.m_vecDecalOffsets[uSet] : 0;
}

} // namespace

uint32_t packDecalColour(const std::array<float, 4>& arrColour) {
  uint32_t uColour = 0;
  for (int i = 0; i < 4; ++i)
    uColour |= (uint32_t(arrColour[size_t(i)] * 255.0f) & 0xFFu) << (8 * i);
  return uColour;
}

std::array<float, 4> unpackDecalColour(uint32_t uColour) {
  std::array<float, 4> arrColour{};
  for (int i = 0; i < 4; ++i)
    arrColour[size_t(i)] = float((uColour >> (8 * i)) & 0xFFu) / 255.0f;
  return arrColour;
}

DecalManager* DecalEntityType::decalManager() const {
  if (m_pDecals != nullptr) return const_cast<DecalManager*>(m_pDecals);
  return g_rigworkRenderStateManager != nullptr ? g_rigworkRenderStateManager->getDecalManager() : nullptr;
}

void DecalEntityType::report(uint32_t uChangeBits) const {
  markIconsChanged();
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor == nullptr) return;
  pEditor->m_bTileModified = true;
  pEditor->markChanged(uChangeBits);
}

DecalInstance* DecalEntityType::find(uint32_t uId) {
  const auto it = m_mapInstances.find(uId);
  return it == m_mapInstances.end() ? nullptr : &it->second;
}

const DecalInstance* DecalEntityType::getDecal(uint32_t uId) const {
  const auto it = m_mapInstances.find(uId);
  return it == m_mapInstances.end() ? nullptr : &it->second;
}

void* DecalEntityType::findInstance(uint32_t uId) const { return const_cast<DecalInstance*>(getDecal(uId)); }

bool DecalEntityType::create(EntityCreateArgs& args, PrefabStack /*prefabStack*/) {
  markIconsChanged();
  const auto* pPayload = args.payloadAs<EntityCreateArgs::Decal>();
  if (pPayload == nullptr) {
    RW_ASSERT_TEXT("pDecalCreateArgs");
    return false;
  }
  DecalInstance decal;
  decal.createTransform = args.transform;
  decal.transform = args.transform;
  decal.arrColour = unpackDecalColour(pPayload->color);
  // The decal id names a set and an index in it; an id past every set keeps set 0 and the id.
  decal.uSetIndex = 0;
  decal.uDecalIndex = pPayload->decalIndex;
  if (const DecalManager* pDecals = decalManager())
    for (uint32_t uSet = 0; uSet < pDecals->m_vecDecalOffsets.size(); ++uSet) {
      const uint32_t uOffset = pDecals->m_vecDecalOffsets[uSet];
      if (uOffset + setSize(*pDecals, uSet) > pPayload->decalIndex) {
        decal.uSetIndex = uSet;
        decal.uDecalIndex = pPayload->decalIndex - uOffset;
        break;
      }
    }
  decal.iLayer = int32_t(std::min(pPayload->layer, uint32_t(INT32_MAX)));
  decal.tags = pPayload->tags;
  m_mapInstances.emplace(args.id, std::move(decal));
  report(kDecalCreated);
  return true;
}

void DecalEntityType::destroy(uint32_t uId, bool /*bDetachLinks*/) {
  markIconsChanged();
  // The colour editor lets go of a colour that goes with its decal.
  if (const DecalInstance* pDecal = getDecal(uId);
      pDecal != nullptr && Plotsmith::pInstance != nullptr &&
      Plotsmith::pInstance->getToolState().pEditedColour == pDecal->arrColour.data())
    Plotsmith::pInstance->bindColourEditor(nullptr, 2, {});
  if (m_mapInstances.erase(uId) != 0) report(kDecalCreated);
}

std::string DecalEntityType::getName(uint32_t uId) const {
  const DecalInstance* pDecal = getDecal(uId);
  if (pDecal == nullptr) {
    RW_ASSERT_TEXT("pDecal");
    return "<Null Decal>";
  }
  if (const DecalManager* pDecals = decalManager())
    if (pDecal->uSetIndex < pDecals->m_vecDecalLists.size())
      for (const DecalManager::ListEntry& entry : pDecals->m_vecDecalLists[pDecal->uSetIndex])
        if (entry.uPosition == pDecal->uDecalIndex) return entry.sName;
  return "Decal";
}

Transform DecalEntityType::getPivotWorldTransform(uint32_t uId) const {
  const DecalInstance* pDecal = getDecal(uId);
  if (pDecal == nullptr) {
    RW_ASSERT_TEXT("pDecal");
    return Transform();
  }
  return pDecal->transform;
}

void DecalEntityType::setPivotWorldTransform(uint32_t uId, const Transform& transform) {
  markIconsChanged();
  DecalInstance* pDecal = find(uId);
  if (pDecal == nullptr) {
    RW_ASSERT_TEXT("pDecal");
    return;
  }
  if (pDecal->transform == transform) return;
  pDecal->transform = transform;
  report(kDecalMoved);
}

Transform DecalEntityType::getCreatePivotTransform(uint32_t uId) const {
  const DecalInstance* pDecal = getDecal(uId);
  if (pDecal == nullptr) {
    RW_ASSERT_TEXT("pDecal");
    return Transform();
  }
  return pDecal->createTransform;
}

bool DecalEntityType::getBounds(uint32_t /*uId*/, Aabb& box) const {
  box = Aabb::fromMinMax(Vec3(-0.5f), Vec3(0.5f));
  return true;
}

uint32_t DecalEntityType::getGizmo(uint32_t /*uId*/) const {
  return uint32_t(Gizmo::getGizmoByHash(Gizmo::hashName("decal")));
}

uint32_t DecalEntityType::decalIdOf(const DecalInstance& decal) const {
  const DecalManager* pDecals = decalManager();
  if (pDecals == nullptr || decal.uSetIndex >= pDecals->m_vecDecalOffsets.size()) {
    if (pDecals != nullptr) RW_ASSERT_TEXT("uIndex >= 0 && uIndex < m_vecDecalOffsets.size()");
    return decal.uDecalIndex;
  }
  return pDecals->m_vecDecalOffsets[decal.uSetIndex] + decal.uDecalIndex;
}

bool DecalEntityType::makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const {
  const DecalInstance* pDecal = getDecal(uId);
  if (pDecal == nullptr) {
    RW_ASSERT_TEXT("pDecal");
    return false;
  }
  args = EntityCreateArgs::makeDecal(pDecal->transform, packDecalColour(pDecal->arrColour),
                                     decalIdOf(*pDecal), uint32_t(std::max(pDecal->iLayer, 0)), pDecal->tags);
  return true;
}

void DecalEntityType::update(float /*fDt*/) { submitDecals(); }

uint32_t DecalEntityType::submitDecals() const {
  DecalManager* pDecals = decalManager();
  if (pDecals == nullptr || pDecals->m_uDecalsSize == 0) return 0;
  uint32_t uSubmitted = 0;
  for (const auto& [uId, decal] : m_mapInstances) {
    CPUDecal drawn;
    drawn.transform = decal.transform;
    drawn.uColor = packDecalColour(decal.arrColour);
    // A decal whose id lies past the table draws as the table's last decal.
    drawn.uDecalId = std::min(decalIdOf(decal), pDecals->m_uDecalsSize - 1);
    drawn.uOrder = uint32_t(std::max(decal.iLayer, 0));
    if (!pDecals->submit(drawn)) break;
    ++uSubmitted;
  }
  return uSubmitted;
}

DecalDirectory DecalEntityType::getDirectory() const {
  const DecalManager* pDecals = decalManager();
  DecalDirectory directory;
  directory.bEmpty = pDecals == nullptr || pDecals->m_uDecalsSize == 0;
  directory.indexOf = [pDecals](const Uuid& uuid) -> int64_t {
    if (pDecals == nullptr) return -1;
    for (uint32_t u = 0; u < pDecals->m_uDecalsSize; ++u)
      if (std::memcmp(&pDecals->m_pDecalUuids[u], &uuid, sizeof(Uuid)) == 0) return int64_t(u);
    return -1;
  };
  directory.uuidOf = [pDecals](uint32_t uDecalId) {
    if (pDecals == nullptr || uDecalId >= pDecals->m_uDecalsSize) {
      RW_ASSERT_TEXT("uDecalId >= 0 && uDecalId < m_uDecalsSize && \"Accessing out of bounds!\"");
      return Uuid();
    }
    return pDecals->m_pDecalUuids[uDecalId];
  };
  return directory;
}

void DecalEntityType::drawProperties(uint32_t uId, WidgetLayout& layout) {
  if (Plotsmith::pInstance == nullptr) return;
  DecalInstance* pDecal = find(uId);
  if (pDecal == nullptr) {
    RW_ASSERT_TEXT("pDecal");
    return;
  }
  const DecalManager* pDecals = decalManager();
  std::vector<WidgetLayout::ComboItem> vecSets;
  if (pDecals != nullptr)
    for (const DecalManager::Category& category : pDecals->m_vecDecalCategories)
      vecSets.push_back({category.sName, int32_t(category.uSetIndex)});
  m_iShownSet = int32_t(pDecal->uSetIndex);
  layout.comboBox("Decal Set", &m_iShownSet, vecSets, {}, false, [this, uId](int32_t iSet) {
    if (DecalInstance* pChanged = find(uId)) pChanged->uSetIndex = uint32_t(std::max(iSet, 0));
    report(kDecalChosen);
  });
  const uint32_t uSize = pDecals != nullptr ? setSize(*pDecals, pDecal->uSetIndex) : 0;
  if (uSize != 0) {
    pDecal->uDecalIndex = std::min(pDecal->uDecalIndex, uSize - 1);
    std::vector<WidgetLayout::ComboItem> vecDecals;
    if (pDecal->uSetIndex < pDecals->m_vecDecalLists.size())
      for (const DecalManager::ListEntry& entry : pDecals->m_vecDecalLists[pDecal->uSetIndex])
        vecDecals.push_back({entry.sName, int32_t(entry.uPosition)});
    m_iShownDecal = int32_t(pDecal->uDecalIndex);
    layout.comboBox("Decal", &m_iShownDecal, vecDecals, {}, false, [this, uId](int32_t iDecal) {
      if (DecalInstance* pChanged = find(uId)) pChanged->uDecalIndex = uint32_t(std::max(iDecal, 0));
      report(kDecalChosen);
    });
  }
  // The swatch shows the decal's own colour; its button binds the editor's colour window to it.
  Plotsmith* pEditor = Plotsmith::pInstance;
  float* pColour = pDecal->arrColour.data();
  const bool bEdited = pEditor != nullptr && pEditor->getToolState().pEditedColour == pColour;
  if (bEdited) pEditor->showColourEditor();
  layout.colourField(
      "Color", pColour,
      [this, uId] {
        DecalInstance* pPicked = find(uId);
        if (pPicked == nullptr || Plotsmith::pInstance == nullptr) return;
        float* pTarget = pPicked->arrColour.data();
        Plotsmith::pInstance->bindColourEditor(pTarget, 4,
                                               [pTarget] { std::fill(pTarget, pTarget + 4, 1.0f); });
        Plotsmith::pInstance->showColourEditor();
      },
      {}, bEdited);
  m_iShownLayer = pDecal->iLayer;
  layout.intField("Layer", &m_iShownLayer, 0, int32_t(kLayerMax), {}, false, [this, uId](int iLayer) {
    if (DecalInstance* pChanged = find(uId)) pChanged->iLayer = iLayer;
  });
}

} // namespace plotsmith

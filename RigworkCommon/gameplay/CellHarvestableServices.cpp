/*
 * Binds the cell code's harvestable callbacks to the global harvestable manager and id provider. A
 * placed object goes through three steps: creation, which only reads definitions and takes an id;
 * colour and parameters; then handing over to the manager, which knows nothing of the object
 * before that. The globals are tested when a callback runs rather than at registration, so a
 * missing manager turns the add and unload calls into no-ops.
 */
#include "gameplay/CellHarvestableServices.h"

#include "core/Log.h"
#include "core/io/BitStream.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableData.h"
#include "gameplay/HarvestableManager.h"
#include "network/UniqueIdProvider.h"
#include "world/CellParts.h"

namespace {

constexpr uint32_t kHarvestableIdKind = 7;

std::shared_ptr<Harvestable> createCellHarvestable(uint16_t uWorldId,
                                                   const terrain::TerrainHarvestable& placement,
                                                   const Vec3& position, bool bKinematic) {
  if (!g_rigworkUniqueIdProvider) {
    RW_LOG_ERROR_ONCE("No id provider: harvestables of generated cells are not made");
    return nullptr;
  }
  // The definitions are read-only once loaded, so this worker may read them.
  std::shared_ptr<const HarvestableData> pData =
      g_rigworkHarvestableManager ? g_rigworkHarvestableManager->getHarvestableData(placement.uuid) : nullptr;
  const int32_t iId = g_rigworkUniqueIdProvider->getNextId(kHarvestableIdKind);
  std::shared_ptr<Harvestable> pHarvestable;
  // Only the constructor without a definition takes bKinematic; when the manager knows the uuid,
  // pData is passed instead and the flag is ignored.
  if (pData && g_rigworkHarvestableManager->hasHarvestableData(placement.uuid))
    pHarvestable = std::make_shared<Harvestable>(iId, uWorldId, placement.uuid, position, placement.rot,
                                                 placement.scale, placement.slopeNormal, pData);
  else
    pHarvestable = std::make_shared<Harvestable>(iId, uWorldId, placement.uuid, position, placement.rot,
                                                 placement.scale, placement.slopeNormal, bKinematic);
  // The object cannot do this in its own constructor, because the shared pointer that owns it
  // exists only once make_shared has returned.
  pHarvestable->setSelf(pHarvestable);
  return pHarvestable;
}

void applyPlacement(Harvestable& harvestable, const Color& colour, const BitStream* pParams) {
  // An object already in the placement's colour is not marked as changed.
  if (!(harvestable.m_vColour == colour)) {
    harvestable.setColor(colour);
    harvestable.setChanged();
  }
  if (pParams) harvestable.m_params = *pParams;
}

void addCellHarvestable(std::shared_ptr<Harvestable> pHarvestable) {
  if (g_rigworkHarvestableManager) g_rigworkHarvestableManager->addHarvestable(std::move(pHarvestable));
}

} // namespace

void registerCellHarvestableServices() {
  CellHarvestableServices services;
  services.fnCreate = createCellHarvestable;
  services.fnApplyPlacement = applyPlacement;
  services.fnAdd = addCellHarvestable;
  services.fnUnloadCell = [](uint16_t uWorldId, int32_t iCellX, int32_t iCellY, uint32_t uSizeLevel) {
    if (g_rigworkHarvestableManager)
      g_rigworkHarvestableManager->unloadCellHarvestables(uWorldId, iCellX, iCellY, uSizeLevel);
  };
  services.fnUnloadWorld = [](uint16_t uWorldId) {
    // The world's harvestables are unloaded while the manager still has the world; removing the
    // world comes last.
    if (!g_rigworkHarvestableManager) return;
    g_rigworkHarvestableManager->unloadWorldHarvestables(uWorldId);
    g_rigworkHarvestableManager->removeWorld(uWorldId);
  };
  services.fnAddWorld = [](uint16_t uWorldId) {
    if (g_rigworkHarvestableManager) g_rigworkHarvestableManager->addWorld(uWorldId);
  };
  setCellHarvestableServices(std::move(services));
}

/*
 * Turns one JSON definition into a harvestable asset: it reads the slope flags, loads the
 * renderable, counts the texture slots in use and registers the result under its uuid.
 * Registration is the last step, so a definition that fails earlier adds no asset.
 */
#include "renderer/HarvestableAssetRendering.h"

#include "core/Log.h"
#include "renderer/Renderable.h"

#include <json/value.h>

#include <algorithm>

HarvestableAssetRendering::~HarvestableAssetRendering() = default;

namespace {

// Every sub-mesh has four texture slots.
constexpr size_t kSlotCount = 4;

// A missing key or a value of another type gives an empty string; the const lookup does not insert
// the key.
std::string stringOf(const Json::Value& definition, const char* szKey) {
  const Json::Value& value = definition[szKey];
  return value.isString() ? value.asString() : std::string();
}

} // namespace

bool HarvestableAssetRendering::loadHarvestableAsset(const Json::Value& definition, const Uuid& contentUuid) {
  if (!definition.isObject()) {
    RW_LOG_ERROR("Harvestable asset definition is not an object");
    return false;
  }
  auto pAsset = std::make_unique<HarvestableAsset>();
  const Uuid uuid = Uuid::fromString(stringOf(definition, "uuid"));
  const std::string sSlope = stringOf(definition, "slope");
  // Any other slope text, or none, sets neither bit.
  if (sSlope == "rotate") pAsset->m_uFlags |= 2u;
  if (sSlope == "skew") pAsset->m_uFlags |= 1u;
  const std::string sName = stringOf(definition, "name");

  pAsset->m_pRenderable = loadAssetRenderable(definition["renderable"], contentUuid, uuid, Json::Value(),
                                              "<AssetRendering json node {" + uuid.toString() + "}>");
  if (!pAsset->m_pRenderable) {
    RW_LOG_ERROR("No renderable found for harvestable asset with name '", sName, "'");
    return false;
  }
  pAsset->m_pRenderable->m_bAsset = true;
  pAsset->m_pRenderable->m_sName = sName;
  // Count before the move below, which leaves pAsset empty.
  pAsset->m_iSlotsInUse = countSlotsInUse(*pAsset);
  addAsset(uuid, std::move(pAsset));
  return true;
}

// Gives the highest filled slot plus one over all levels and sub-meshes, not the number of
// textures: {a, null, c, null} yields 3. Slots past the fourth are ignored, and an asset without a
// renderable yields 0.
int32_t HarvestableAssetRendering::countSlotsInUse(const HarvestableAsset& asset) {
  int32_t iCount = 0;
  if (!asset.m_pRenderable) return 0;
  for (const Renderable::Lod& lod : asset.m_pRenderable->m_vecLods)
    for (const Renderable::SubMesh& subMesh : lod.m_vecSubMeshes)
      for (size_t i = std::min<size_t>(subMesh.m_vecTextures.size(), kSlotCount); i > 0; --i)
        if (subMesh.m_vecTextures[i - 1] != nullptr) {
          iCount = std::max(iCount, int32_t(i));
          break;
        }
  return iCount;
}

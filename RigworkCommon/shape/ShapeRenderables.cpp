// Registration of new definitions for rendering and the built-in definition texts.
#include "shape/ShapeRenderables.h"

#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/Util.h"
#include "core/math/Aabb.h"
#include "network/UuidNetworkMap.h"
#include "renderer/FullTransformShapes.h"
#include "renderer/RenderableUtil.h"
#include "renderer/ShapeRendering.h"
#include "shape/ShapeManager.h"

#include <json/value.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kShapeNetworkDomain = 0;

} // namespace

// Adjacent literals join into one JSON text, so each piece must continue the previous one exactly.
// Counting from 0, entry n holds 2500 * n * (n + 2): entry 1 is 7500, entry 2 is 20000 and entry
// 19 is 997500.
const char* const kBuiltInSpringDefinition =
    R"({"length": 2, "defaultStiffnessLevel": 2, "stiffnessLevels": [)"
    R"({"stiffness": 0}, {"stiffness": 7500}, {"stiffness": 20000}, {"stiffness": 37500}, {"stiffness": 60000},)"
    R"( {"stiffness": 87500}, {"stiffness": 120000}, {"stiffness": 157500}, {"stiffness": 200000},)"
    R"( {"stiffness": 247500}, {"stiffness": 300000}, {"stiffness": 357500}, {"stiffness": 420000},)"
    R"( {"stiffness": 487500}, {"stiffness": 560000}, {"stiffness": 637500}, {"stiffness": 720000},)"
    R"( {"stiffness": 807500}, {"stiffness": 900000}, {"stiffness": 997500}], "effect": "Suspension"})";

const char* const kBuiltInPistonDefinition =
    R"({"length": 16, "defaultRange": 3, "speedLevels": [{"speed": 2.0}, {"speed": 4.0}, {"speed": 6.0},)"
    R"( {"speed": 8.0}, {"speed": 10.0}, {"speed": 12.0}, {"speed": 14.0}, {"speed": 16.0}, {"speed": 18.0},)"
    R"( {"speed": 20.0}], "defaultSpeedLevel": 2, "force": 100000.0, "effect": "Piston-Default"})";

const char* const kErrorRenderableDefinition =
    R"({"lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh", "subMeshList": [{"material": "DifAsg",)"
    R"( "textureList": ["$GAME_DATA/Textures/error.tga", "$GAME_DATA/Textures/Parts/part_asg.tga"]}]}]})";

// The parser's error text is dropped; callers learn of a failure only by testing isNull, as
// createErrorRenderable does.
Json::Value parseBuiltInDefinition(const char* szText) {
  Json::Value value;
  std::string sErrors;
  if (!parseJsonText(szText, value, sErrors)) return Json::Value();
  return value;
}

// Drains m_vecPendingDefinitions in order, giving each definition a network id and a render entry,
// and each block a render index as well. Without m_pShapeRendering the block steps drop out but
// ids and entries are still made. After the first run a call does nothing unless bForce is set.
bool ShapeManager::registerNewShapeRenderables(bool bForce) {
  if (m_bRenderablesRegistered && !bForce) return false;
  BlockTextureSet errorBlock; // the defaults are the error block's textures
  if (m_pShapeRendering) m_blockRenderIndexMap[UidNil] = m_pShapeRendering->addBlockType(UidNil, errorBlock);
  uint32_t uCount = 0;
  for (ShapeDefinition* pDef : m_vecPendingDefinitions) {
    const uint32_t uFlags = pDef->m_uFlags;
    if ((uFlags & ShapeFlag::Block) && m_pShapeRendering)
      m_blockRenderIndexMap[pDef->m_uuid] =
          m_pShapeRendering->addBlockType(pDef->m_uuid, pDef->m_blockTextures);
    // Shape network ids follow the order in which the definitions were first read.
    if (g_rigworkUuidNetworkMap) g_rigworkUuidNetworkMap->addUuid(kShapeNetworkDomain, pDef->m_uuid);
    // The order of the tests matters: a definition that is both block-like and interactable gets
    // 1. An interactable one whose controller is ControllerType_ItemStack stays at 3, like
    // everything else.
    uint32_t uKind = 3;
    if (uFlags & ShapeFlag::BlockLikeMask)
      uKind = 1;
    else if ((uFlags & ShapeFlag::InteractableMask) && pDef->m_eControllerType != ControllerType_ItemStack)
      uKind = 2;
    // Bits 0 to 29 of m_uPacked hold the position, 30 and 31 the kind, and 32 to 63 the mod index.
    // Position 5, kind 2 and mod 1 give a low half of 0x80000005 and a high half of 1. The mask
    // keeps a large position from spilling into the kind, and a mod index of -1 is stored as
    // 0xFFFFFFFF.
    ShapeRenderEntry entry;
    entry.m_uuid = pDef->m_uuid;
    entry.m_contentUuid = pDef->m_contentUuid;
    entry.m_uPacked =
        uint64_t(uCount & 0x3FFFFFFFu) | uint64_t(uKind) << 30 | uint64_t(uint32_t(pDef->m_iModIndex)) << 32;
    entry.m_uShowInInventory = (uFlags & ShapeFlag::ShowInInventory) ? 1 : 0;
    m_vecRenderEntries.push_back(entry);
    ++uCount;
  }
  // Emptying the list keeps a forced second run from entering the same definitions again.
  m_vecPendingDefinitions.clear();
  m_bRenderablesRegistered = true;
  return false;
}

// Splits m_uPacked into its halves. The low half is passed on whole, with position and kind still
// together, and the high half becomes signed again, so 0xFFFFFFFF returns as -1. Any change to the
// packing must be matched here.
std::vector<InventoryEntry> ShapeManager::getInventoryEntries() const {
  std::vector<InventoryEntry> vecEntries;
  vecEntries.reserve(m_vecRenderEntries.size());
  for (const ShapeRenderEntry& render : m_vecRenderEntries)
    vecEntries.push_back({render.m_uuid, render.m_contentUuid, uint32_t(render.m_uPacked & 0xFFFFFFFFu),
                          int32_t(uint32_t(render.m_uPacked >> 32)), render.m_uShowInInventory != 0});
  return vecEntries;
}

// Runs init at most once. While there is no m_pShapeRendering the flag stays false, so a later
// call can still do the work.
void ShapeManager::initShapeRendering() {
  if (m_bShapeRenderingInitialized || !m_pShapeRendering) return;
  m_pShapeRendering->init();
  m_bShapeRenderingInitialized = true;
}

namespace {

// Accepts only 0 and 1; any other value trips the assertion and yields 0.
uint8_t renderableKindCode(int32_t iKind) {
  if (iKind == 0) return Renderable::Parts;
  if (iKind == 1) return Renderable::PartsFulltransform;
  RW_ASSERT_TEXT("false && \"Invalid!\"");
  return 0;
}

} // namespace

std::shared_ptr<Renderable> ShapeManager::createErrorRenderable(int32_t iKind) const {
  const Json::Value root = parseBuiltInDefinition(kErrorRenderableDefinition);
  if (root.isNull()) return nullptr;
  std::shared_ptr<Renderable> p = RenderableUtil::parseRenderable(
      root, rend::RenderableLoadOptions{renderableKindCode(iKind), false, true}, std::string());
  if (p) p->m_sName = "Shape_ERROR";
  return p;
}

// An unknown uuid, or a definition without a renderable, gets the error renderable instead. A
// description that is present but yields nothing from parseRenderable gives null, with no such
// fallback, so callers must test the result.
std::shared_ptr<Renderable> ShapeManager::createPartRenderable(const Uuid& uuid, int32_t iKind) const {
  const ShapeDefinition* pDef = findDefinition(uuid);
  if (!pDef || pDef->m_renderable.isNull()) return createErrorRenderable(iKind);
  std::shared_ptr<Renderable> p = RenderableUtil::parseRenderable(
      pDef->m_renderable, rend::RenderableLoadOptions{renderableKindCode(iKind), false, true}, std::string());
  if (p) p->m_sName = "Shape_" + uuid.toString();
  return p;
}

void ShapeManager::preloadPartMeshes(const std::vector<Uuid>& vecUuids) const {
  if (!g_rigworkResourceManager) return;
  std::vector<Uuid> vecSeen;
  std::vector<std::pair<uint64_t, std::string>> vecLoads;
  for (const Uuid& uuid : vecUuids) {
    // Each uuid is handled once, at its first appearance, so the loads keep the order of the
    // request.
    if (std::find(vecSeen.begin(), vecSeen.end(), uuid) != vecSeen.end()) continue;
    vecSeen.push_back(uuid);
    // Only parts and joints take their meshes from the definition's renderable;
    // createShapeRenderable builds blocks and slants from their own classes.
    if (!isPart(uuid) && !(getShapeFlags(uuid) & ShapeFlag::JointKindMask)) continue;
    const ShapeDefinition* pDef = findDefinition(uuid);
    if (!pDef || pDef->m_renderable.isNull()) continue;
    std::vector<std::pair<uint64_t, std::string>> vecPart = RenderableUtil::meshLoadsOf(
        pDef->m_renderable, rend::RenderableLoadOptions{renderableKindCode(0), false, true});
    // Where the renderable loads meshes (a drawing program), showing the part also reads its
    // skeleton.
    std::string sSkeleton;
    if (!vecPart.empty() && partSkeletonMesh(uuid, sSkeleton))
      vecPart.emplace_back(kPartSkeletonLoad, sSkeleton);
    for (auto& load : vecPart)
      vecLoads.push_back(std::move(load));
  }
  g_rigworkResourceManager->preloadMeshes(std::move(vecLoads));
}

// Tries part or joint first, then block, then slant; a uuid that is none of these gives null and
// leaves bounds alone. Parts and joints are made with kind 1, the full-transform form.
std::shared_ptr<Renderable> ShapeManager::createShapeRenderable(const Uuid& uuid, Aabb& bounds) const {
  const uint32_t uFlags = getShapeFlags(uuid);
  std::shared_ptr<Renderable> p;
  if (isPart(uuid) || (uFlags & ShapeFlag::JointKindMask)) {
    p = createPartRenderable(uuid, 1);
  } else if (uFlags & ShapeFlag::Block) {
    // Without a renderer a default BlockType supplies the shader id and layer.
    const BlockType type =
        m_pShapeRendering ? m_pShapeRendering->getBlockType(getBlockRenderIndex(uuid)) : BlockType{};
    p = std::make_shared<rend::BlockFullTransformRenderable>(type.uShaderId, type.uLayer);
    p->m_sName = "Shape_" + uuid.toString();
  } else if (uFlags & ShapeFlag::Slant) {
    p = std::make_shared<rend::SlantFullTransformRenderable>(uuid);
  }
  // The boxes are merged into whatever bounds already holds, so the caller chooses the starting
  // box. Only the first level of detail is measured.
  if (p && !p->m_vecLods.empty())
    for (const Aabb& box : rend::lodBounds(p->m_vecLods.front()))
      bounds.merge(box);
  return p;
}

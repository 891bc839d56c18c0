/*
 * Turns node lists into definitions and picks one for a node by its tags. listPaths decides which
 * files apply to the active content, readLists parses them in that order and readDesc builds a
 * definition from each object, loading its renderable and making its colour buffer. find then
 * scores the node's tags against the stored definitions and falls back to the default. The reading
 * order matters, since find prefers the earlier definition on a tie.
 */
#include "PlotsmithCommon/NodeDefinitions.h"

#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/KindCatalogue.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "Resources/ResourceManager.h"
#include "core/Log.h"
#include "core/math/Transform.h"
#include "effect/ParamValue.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "renderer/dx11/d3d11_buffer.h"
#include "ugc/UgcCustomGameMod.h"

#include <json/value.h>

#include <algorithm>

namespace plotsmith {

namespace {

// A custom game's base content.
constexpr uint32_t kBaseCreative = 1;
constexpr uint32_t kBaseSurvival = 3;

// The channels of a packed 0xRRGGBBAA colour, each over 255.
std::array<float, 4> channelsOf(uint32_t uColor) {
  // 0x336699FF gives 0.2, 0.4, 0.6, 1.0.
  return {float((uColor >> 24) & 0xFFu) / 255.0f, float((uColor >> 16) & 0xFFu) / 255.0f,
          float((uColor >> 8) & 0xFFu) / 255.0f, float(uColor & 0xFFu) / 255.0f};
}

// [r, g, b, a] numbers (missing ones 0), or colour text.
std::array<float, 4> colorOf(const Json::Value& value, const std::array<float, 4>& fallback) {
  // The fallback serves only values that are neither text nor a list. A short list is filled with
  // zeros instead, so [1, 0.5] gives 1, 0.5, 0, 0 with alpha 0.
  if (value.isString()) return channelsOf(parseHexColor(value.asString()));
  if (!value.isArray()) return fallback;
  std::array<float, 4> color{};
  for (Json::ArrayIndex i = 0; i < 4; ++i)
    color[i] = value.isValidIndex(i) && value[i].isNumeric() ? value[i].asFloat() : 0.0f;
  return color;
}

// Only a real JSON boolean counts; a number or text gives the default.
bool boolOf(const Json::Value& element, const char* szKey, bool bDefault) {
  const Json::Value& value = element[szKey];
  return value.isBool() ? value.asBool() : bDefault;
}

// The union of every sub-mesh box of every level: empty ones skipped, an absorbing one stays so.
Aabb boundsOf(const rend::Renderable& renderable) {
  Aabb box;
  for (const auto& lod : renderable.m_vecLods)
    for (const auto& subMesh : lod.m_vecSubMeshes) {
      const Aabb& part = subMesh.m_bounds;
      if (part.m_uState == Aabb::Empty || box.m_uState == Aabb::Infinite) continue;
      // An empty box takes the part whole, since its corners are no bounds to merge with. After
      // that, parts from 0 to 1 and from 2 to 3 give 0 to 3.
      if (part.m_uState == Aabb::Infinite || box.m_uState == Aabb::Empty) {
        box = part;
        continue;
      }
      box.m_min = glm::min(box.m_min, part.m_min);
      box.m_max = glm::max(box.m_max, part.m_max);
    }
  return box;
}

} // namespace

// Order is kept because find treats the first tag as the primary one. ["a", "", "a", 3, "b"] gives
// "a" and "b" with three logged errors. A missing list is null and gives no error.
std::vector<std::string> readNodeTagList(const Json::Value& value) {
  std::vector<std::string> vecTags;
  if (value.isNull()) return vecTags;
  if (!value.isArray()) {
    RW_LOG_ERROR("Must be array type");
    return vecTags;
  }
  for (const Json::Value& tag : value) {
    if (!tag.isString()) {
      RW_LOG_ERROR("Tag must be string type");
    } else if (tag.asString().empty()) {
      RW_LOG_ERROR("Tag string must not be empty");
    } else if (std::find(vecTags.begin(), vecTags.end(), tag.asString()) != vecTags.end()) {
      RW_LOG_ERROR("Duplicate tag ignored: '", tag.asString(), "'");
    } else {
      vecTags.push_back(tag.asString());
    }
  }
  return vecTags;
}

// The default carries no tags and no renderable, only this colour.
NodeCatalogue::NodeCatalogue() {
  m_default.sRenderable.clear();
  m_default.color = {0.2f, 0.4f, 0.6f, 1.0f};
}

// The colour buffers are raw pointers owned by the catalogue, so they are given back here while a
// resource manager still exists.
NodeCatalogue::~NodeCatalogue() {
  for (const std::unique_ptr<NodeDesc>& pDesc : m_vecDescs)
    if (pDesc->pColorBuffer != nullptr && g_rigworkResourceManager != nullptr)
      g_rigworkResourceManager->destroyBuffer(pDesc->pColorBuffer);
}

std::vector<std::string> NodeCatalogue::listPaths(bool bGameLists, bool bContentLists) {
  // Held until the call returns, so the plain pointer passed on stays valid.
  const std::shared_ptr<UgcBase> pActive = runningContent();
  return listPaths(bGameLists, bContentLists, pActive.get());
}

std::vector<std::string> NodeCatalogue::listPaths(bool bGameLists, bool bContentLists,
                                                  const UgcBase* pActive) {
  std::vector<std::string> vecPaths;
  const auto* pCustomGame = dynamic_cast<const UgcCustomGameMod*>(pActive);
  if (bGameLists) {
    if (pActive == nullptr) {
      vecPaths.emplace_back(kGameNodeList);
    } else if (pCustomGame != nullptr) {
      const uint32_t uBase = pCustomGame->getBaseGameContent();
      // A base other than these two adds no game list, so such a custom game has only its own
      // nodes.
      if (uBase == kBaseCreative || uBase == kBaseSurvival) vecPaths.emplace_back(kGameNodeList);
      if (uBase == kBaseSurvival) vecPaths.emplace_back(kSurvivalNodeList);
    }
  }
  // Put last, so on a tie in find the game's definitions win over the custom game's.
  if (bContentLists && pCustomGame != nullptr && !pCustomGame->m_sNodesPath.empty())
    vecPaths.push_back(pCustomGame->m_sNodesPath);
  return vecPaths;
}

void NodeCatalogue::readLists(const std::vector<std::string>& vecPaths) {
  for (const std::string& sPath : vecPaths)
    readList(sPath);
}

void NodeCatalogue::readList(const std::string& sPath) {
  Json::Value root;
  Uuid contentUuid;
  if (!readCatalogueFile(sPath, root, contentUuid)) return;
  // The elements point into root, which outlives this loop. Entries that are not objects are
  // skipped, as readDesc looks members up by name.
  for (const Json::Value* pElement : catalogueElements(root, "nodeList"))
    if (pElement->isObject()) m_vecDescs.push_back(readDesc(*pElement, sPath, contentUuid));
}

// Returns a definition even when its renderable cannot be loaded; it then has its names, tags and
// parameters but no colour buffer, and its bounds keep their initial value.
std::unique_ptr<NodeDesc> NodeCatalogue::readDesc(const Json::Value& element, const std::string& sPath,
                                                  const Uuid& contentUuid) const {
  auto pDesc = std::make_unique<NodeDesc>();
  NodeDesc& desc = *pDesc;
  desc.sSourceList = sPath;
  desc.contentUuid = contentUuid;
  desc.sName = catalogueString(element, "name");
  desc.sRenderable = element["renderable"].isString() ? element["renderable"].asString() : kDefaultRenderable;
  desc.bUseUnitBounds = boolOf(element, "useUnitBounds", false);
  // Without an icon the name supplies one: "Door" gives "DoorIcon.png".
  desc.sIcon = element["icon"].isString() ? element["icon"].asString() : desc.sName + "Icon.png";
  desc.fScale = element["scale"].isNumeric() ? element["scale"].asFloat() : 0.0f;
  desc.bInitYUp = boolOf(element, "initYUp", true);
  desc.bMoveByGrid = boolOf(element, "moveByGird", false);
  const Json::Value& initScale = element["initScale"];
  // A single number fills all three axes, so 2 gives (2, 2, 2), and true counts as 1. A missing
  // member leaves the zero vector.
  if (initScale.isNumeric() || initScale.isBool())
    desc.vInitScale = Vec3(initScale.isBool() ? (initScale.asBool() ? 1.0f : 0.0f) : initScale.asFloat());
  else if (!initScale.isNull())
    desc.vInitScale = jsonToVec3f(initScale, Vec3(0.0f));
  const std::string sGizmo = element["gizmo"].isString() ? element["gizmo"].asString() : std::string("node");
  desc.uGizmo = uint32_t(Gizmo::getGizmoByHash(Gizmo::hashName(sGizmo)));
  desc.color = colorOf(element["color"], {0.0f, 0.0f, 0.0f, 0.0f});
  const std::array<float, 4> billboard = colorOf(element["billboardColor"], {1.0f, 1.0f, 1.0f, 1.0f});
  desc.billboardColor = Vec3(billboard[0], billboard[1], billboard[2]);
  const std::string sScaleFlags = catalogueString(element, "scaleFlags");
  // Missing or unknown text gives 1, the same value as the member's own default.
  desc.uScaleFlags = sScaleFlags == "ScaleXZ" ? 15 : sScaleFlags == "ScaleUniform" ? 5 : 1;
  desc.vecTags = readNodeTagList(element["tags"]);
  desc.vecOptionalTags = readNodeTagList(element["optionalTags"]);
  desc.vecParams = parseParamDefinitions(element["params"]);
  desc.vecOptionalParams = parseParamDefinitions(element["optionalParams"]);
  rend::RenderableLoadOptions options;
  if (g_rigworkResourceManager != nullptr)
    desc.pRenderable = RenderableUtil::loadRenderable(desc.sRenderable, options);
  // Also covers a missing resource manager, since nothing is loaded without one; the code below
  // may therefore use the manager unchecked.
  if (!desc.pRenderable) return pDesc;
  if (boolOf(element, "visualization", true)) {
    // Twelve floats make 48 bytes, which meets Direct3D 11's rule that a constant buffer's size be
    // a multiple of 16. The colour fills the first four. The buffer is immutable, so another
    // colour would need a new buffer.
    const std::array<float, 12> data = {desc.color[0], desc.color[1], desc.color[2], desc.color[3],
                                        0.5f,          0.5f,          0.0f,          0.0f,
                                        0.01f,         100.0f,        4.0f,          0.0f};
    desc.pColorBuffer =
        g_rigworkResourceManager->createBuffer(data.data(), sizeof(data), 0, resource::BufferType_Constant,
                                               "CB_VISUALIZATION_COLOR", resource::BufferUsage_Immutable);
    if (desc.pColorBuffer != nullptr) desc.pRenderable->setConstantBuffer(desc.pColorBuffer);
    // Replaces the whole mask, leaving bits 30 and 31 for "visualization_behind" and bits 28 and
    // 29 otherwise. The other branch only clears bits and keeps the rest of the mask.
    desc.pRenderable->m_uPassMask =
        boolOf(element, "visualization_behind", false) ? 0xC0000000ull : 0x30000000ull;
  } else {
    // Bits 26 to 37: the visualisation passes.
    desc.pRenderable->m_uPassMask &= ~(((uint64_t(1) << 12) - 1) << 26);
  }
  desc.bounds = desc.bUseUnitBounds ? Aabb::fromMinMax(Vec3(-0.5f), Vec3(0.5f)) : boundsOf(*desc.pRenderable);
  return pDesc;
}

// With definitions [A, B] and then [C, B], a node tagged B scores 1 on both and gets the first,
// while one tagged B and C gets the second through its primary tag C. The reference stays valid
// while the catalogue lives, even if more lists are read, because each definition has its own
// allocation.
const NodeDesc& NodeCatalogue::find(const std::vector<std::string>& vecTags) const {
  const NodeDesc* pBest = &m_default;
  size_t uBestRequired = 0, uBestOptional = 0;
  for (const std::unique_ptr<NodeDesc>& pDesc : m_vecDescs) {
    size_t uRequired = 0, uOptional = 0;
    for (const std::string& sTag : vecTags) {
      // Ends the search at once, whatever an earlier definition scored, so the order of
      // definitions counts here and the order of the node's tags does not.
      if (!pDesc->vecTags.empty() && sTag == pDesc->vecTags.front()) return *pDesc;
      uRequired += size_t(std::count(pDesc->vecTags.begin(), pDesc->vecTags.end(), sTag));
      uOptional += size_t(std::count(pDesc->vecOptionalTags.begin(), pDesc->vecOptionalTags.end(), sTag));
    }
    // Both best scores start at 0, so a definition sharing no tag cannot displace the default,
    // while a single optional match can.
    if (uRequired > uBestRequired || (uRequired == uBestRequired && uOptional > uBestOptional)) {
      pBest = pDesc.get();
      uBestRequired = uRequired;
      uBestOptional = uOptional;
    }
  }
  return *pBest;
}

} // namespace plotsmith

/*
 * Builds the arguments that tile entities are created from and computes their content hashes. A
 * make function fills a fresh payload of its kind and passes it with the transform to makeArgs,
 * which leaves the ids, the prefab index and the restored flag at their defaults for the caller to
 * set. Hashing starts in the static hash, goes through the payload's virtual hash and, for a
 * prefab, comes back to the static one for its children. The order of the steps is part of the
 * result, so moving, adding or dropping one changes the hashes.
 */
#include "PlotsmithCommon/EntityCreateArgs.h"

#include "PlotsmithCommon/EntityParams.h"
#include "core/io/BitStream.h"
#include "shape/ShapeManager.h"

#include <xxhash.h>

#include <memory>

namespace plotsmith {

namespace {

uint64_t hashBytes(const void* pData, size_t uSize, uint64_t uSeed) {
  return XXH3_64bits_withSeed(pData, uSize, uSeed);
}

// Hashes the object's memory, so T must be a plain value without padding or pointers. The size
// counts too: widening a field changes the hash even when its value stays the same.
template <typename T> uint64_t hashValue(const T& value, uint64_t uSeed) {
  return hashBytes(&value, sizeof(T), uSeed);
}

// An empty text leaves the hash as it was, so the node tags {"a", ""} hash like {"a"}.
uint64_t hashText(const std::string& sText, uint64_t uSeed) {
  return sText.empty() ? uSeed : hashBytes(sText.data(), sText.size(), uSeed);
}

// Goes in container order. A TagSet is sorted, so the order of insertion does not matter; a node's
// tags are a vector, where {a, b} and {b, a} differ.
template <typename Texts> uint64_t hashTexts(const Texts& texts, uint64_t uSeed) {
  for (const std::string& sText : texts)
    uSeed = hashText(sText, uSeed);
  return uSeed;
}

// Every parameter written into one stream (only-existing-targets off), hashed as its bytes.
uint64_t hashParams(const ParamList& params, uint64_t uSeed) {
  BitStream stream;
  stream.AddBitsAndReallocate(256 * 8);
  for (const std::shared_ptr<IParam>& pParam : params)
    if (pParam) pParam->serialize(stream, false);
  // Rounds up to whole bytes: 13 bits give 20 / 8 = 2. With no parameters zero bytes are hashed,
  // which still changes the seed, unlike an empty text.
  return hashBytes(stream.GetData(), (stream.GetNumberOfBitsUsed() + 7) / 8, uSeed);
}

EntityCreateArgs makeArgs(EntityTypeId eTypeId, const Transform& transform,
                          std::shared_ptr<EntityCreateArgs::IPayload> pPayload) {
  EntityCreateArgs args;
  args.eTypeId = eTypeId;
  args.transform = transform;
  args.payload = std::move(pPayload);
  return args;
}

} // namespace

EntityCreateArgs::IPayload::~IPayload() = default;

uint64_t EntityCreateArgs::Asset::hash() const {
  uint64_t h = hashBytes(uuid.m_arrBytes.data(), 16, 0);
  h = hashTexts(tags, h);
  // The map iterates in key order, so equal colour maps hash alike however they were filled; an
  // empty map adds no step.
  for (const auto& [sKey, uColor] : colorMap) {
    h = hashText(sKey, h);
    h = hashValue(uColor, h);
  }
  return h;
}

uint64_t EntityCreateArgs::VoxelMesh::hash() const {
  uint64_t h = hashBytes(uuid.m_arrBytes.data(), 16, 0);
  h = hashValue(priority, h);
  h = hashValue(material, h);
  h = hashValue(blurMode, h);
  // The cast fixes the hashed form of a flag to one byte of 0 or 1.
  h = hashValue(uint8_t(subtractive), h);
  return hashValue(uint8_t(takeSettingsFromAsset), h);
}

uint64_t EntityCreateArgs::Blueprint::hash() const {
  uint64_t h = pathOrJson.empty() ? 0 : XXH3_64bits(pathOrJson.data(), pathOrJson.size());
  h = hashValue(sortingIndex, h);
  return hashTexts(tags, h);
}

uint64_t EntityCreateArgs::Prefab::hash() const {
  uint64_t h = path.empty() ? 0 : XXH3_64bits(path.data(), path.size());
  h = hashTexts(tags, h);
  // A child's hash covers its ids, position and scale besides its payload, so the order and
  // placement of the children count, and nested prefabs are followed down.
  for (const EntityCreateArgs& child : children)
    h = hashValue(EntityCreateArgs::hash(child), h);
  return hashValue(flags, h);
}

uint64_t EntityCreateArgs::Decal::hash() const {
  uint64_t h = hashValue(color, 0);
  h = hashValue(decalIndex, h);
  h = hashValue(layer, h);
  return hashTexts(tags, h);
}

uint64_t EntityCreateArgs::Harvestable::hash() const {
  uint64_t h = hashBytes(uuid.m_arrBytes.data(), 16, 0);
  h = hashValue(color, h);
  h = hashParams(params, h);
  return hashTexts(tags, h);
}

uint64_t EntityCreateArgs::Node::hash() const { return hashParams(params, hashTexts(tags, 0)); }

// Works without a payload, which counts as 0. A selector's payload hash is 0 as well, so selectors
// differ just by kind, ids, position and scale. The restored flag is not hashed. Since the ids
// are, two entities with equal content but different ids get different hashes.
uint64_t EntityCreateArgs::hash(const EntityCreateArgs& args) {
  uint64_t h = args.payload ? args.payload->hash() : 0;
  h = hashValue(args.eTypeId, h);
  h = hashValue(args.id, h);
  h = hashValue(args.parentId, h);
  h = hashValue(args.prefabIndex, h);
  const Vec3& p = args.transform.getPosition();
  // Copied into an array so that exactly three floats are hashed, whatever the layout of Vec3. The
  // bytes count, not the values: 0.0 and -0.0 hash differently.
  const float arrPosition[3] = {p.x, p.y, p.z};
  h = hashBytes(arrPosition, sizeof(arrPosition), h);
  const Vec3& s = args.transform.getScale();
  const float arrScale[3] = {s.x, s.y, s.z};
  return hashBytes(arrScale, sizeof(arrScale), h);
}

EntityCreateArgs EntityCreateArgs::makeAsset(const Uuid& uuid, const Transform& transform,
                                             const ColorMap& colorMap, const TagSet& tags) {
  auto pPayload = std::make_shared<Asset>();
  pPayload->uuid = uuid;
  pPayload->colorMap = colorMap;
  pPayload->tags = tags;
  return makeArgs(EntityTypeId_Asset, transform, std::move(pPayload));
}

EntityCreateArgs EntityCreateArgs::makeVoxelMesh(const Uuid& uuid, const Transform& transform,
                                                 int32_t iPriority, int32_t iMaterial, bool bSubtractive,
                                                 int32_t iBlurMode, bool bTakeSettingsFromAsset) {
  auto pPayload = std::make_shared<VoxelMesh>();
  pPayload->uuid = uuid;
  pPayload->priority = iPriority;
  pPayload->material = iMaterial;
  pPayload->subtractive = bSubtractive;
  pPayload->blurMode = iBlurMode;
  pPayload->takeSettingsFromAsset = bTakeSettingsFromAsset;
  return makeArgs(EntityTypeId_VoxelMesh, transform, std::move(pPayload));
}

EntityCreateArgs EntityCreateArgs::makeHarvestable(const Uuid& uuid, const Transform& transform,
                                                   uint32_t uColor, const ParamList& params,
                                                   const TagSet& tags) {
  auto pPayload = std::make_shared<Harvestable>();
  pPayload->uuid = uuid;
  pPayload->color = uColor;
  pPayload->params = params;
  pPayload->tags = tags;
  return makeArgs(EntityTypeId_Harvestable, transform, std::move(pPayload));
}

EntityCreateArgs EntityCreateArgs::makeBlueprint(const Transform& transform, const std::string& sPathOrJson,
                                                 int32_t iSortingIndex, const TagSet& tags) {
  auto pPayload = std::make_shared<Blueprint>();
  pPayload->pathOrJson = sPathOrJson;
  pPayload->sortingIndex = iSortingIndex;
  pPayload->tags = tags;
  return makeArgs(EntityTypeId_Blueprint, transform, std::move(pPayload));
}

std::string inlineShapeBlueprintText(const Uuid& shapeUuid, uint32_t uColor) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string sColor;
  // Takes the lowest byte first and drops the top one: 0x00112233 becomes "332211". Both digits of
  // a byte are written even when it is below 16, so the colour is six characters long.
  for (int i = 0; i < 3; ++i) {
    const uint8_t uByte = uint8_t(uColor >> (8 * i));
    sColor += kHex[uByte >> 4];
    sColor += kHex[uByte & 0xF];
  }
  return "?JB:{\"bodies\":[{\"type\":0, \"childs\":[{\"shapeId\":\"" + shapeUuid.toString() +
         "\",\"color\":\"" + sColor + "\"}]}]}";
}

EntityCreateArgs EntityCreateArgs::makeBlueprintFromShape(const Transform& transform, const Uuid& shapeUuid) {
  // Without a shape manager, or for a shape it does not know, the colour is 0 and the text says
  // "000000".
  const uint32_t uColor = g_rigworkShapeManager != nullptr && g_rigworkShapeManager->exists(shapeUuid)
                              ? g_rigworkShapeManager->getDefaultColor(shapeUuid)
                              : 0;
  return makeBlueprint(transform, inlineShapeBlueprintText(shapeUuid, uColor), 0, {});
}

EntityCreateArgs EntityCreateArgs::makePrefab(const std::string& sPath, const Transform& transform,
                                              const std::vector<EntityCreateArgs>& children,
                                              const TagSet& tags, uint32_t uFlags) {
  auto pPayload = std::make_shared<Prefab>();
  pPayload->path = sPath;
  // Copies the list but not the payloads behind it: a later change to a child's transform in the
  // caller's list does not reach the prefab, while a change inside a shared payload does.
  pPayload->children = children;
  pPayload->tags = tags;
  pPayload->flags = uFlags;
  return makeArgs(EntityTypeId_Prefab, transform, std::move(pPayload));
}

EntityCreateArgs EntityCreateArgs::makeNode(const Transform& transform, const std::vector<std::string>& tags,
                                            const ParamList& params) {
  auto pPayload = std::make_shared<Node>();
  // Order and repeats are kept, unlike in the TagSet of the other kinds.
  pPayload->tags = tags;
  pPayload->params = params;
  return makeArgs(EntityTypeId_Node, transform, std::move(pPayload));
}

// The selector is copied with its callbacks, so whatever they capture by reference has to outlive
// the arguments and their copies.
EntityCreateArgs EntityCreateArgs::makeSelector(const Transform& transform, const Selector& selector) {
  return makeArgs(EntityTypeId_Selector, transform, std::make_shared<Selector>(selector));
}

EntityCreateArgs EntityCreateArgs::makeDecal(const Transform& transform, uint32_t uColor,
                                             uint32_t uDecalIndex, uint32_t uLayer, const TagSet& tags) {
  auto pPayload = std::make_shared<Decal>();
  pPayload->color = uColor;
  // An index into the decal directory, not a lasting identity; the bit records store the decal's
  // uuid in its place.
  pPayload->decalIndex = uDecalIndex;
  pPayload->layer = uLayer;
  pPayload->tags = tags;
  return makeArgs(EntityTypeId_Decal, transform, std::move(pPayload));
}

} // namespace plotsmith

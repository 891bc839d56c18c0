/*
 * Reads block texture settings from JSON and gathers texture paths per tiling class until they are
 * loaded as texture arrays. addTexture hands out a layer number that is the path's position in its
 * class, so the definitions must be added before create, which loads the lists in that order and
 * then empties them. The getters find an array by the same tiling value, with unknown values
 * sharing the 4x4 class.
 */
#include "Resources/BlockTextures.h"

#include "Resources/ResourceManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Uuid.h"

#include <json/json.h>

namespace {

// Index order must match classOf. A size is 128 times the tiling, so tiling 4 gives 512 pixels.
constexpr int32_t kSizes[BlockTextures::kClasses] = {128, 256, 512, 1024, 2048};
constexpr const char* kNames[BlockTextures::kClasses] = {"1x1", "2x2", "4x4", "8x8", "16x16"};
constexpr int kDefaultClass = 2; // 4x4

} // namespace

BlockTextureSet readBlockTextureDefinition(const Json::Value* pObject) {
  // Stands in for a null pointer or a value that is not an object, so the lookups below find
  // nothing and the texture paths keep their defaults.
  static const Json::Value s_empty(Json::objectValue);
  const Json::Value& object = pObject && pObject->isObject() ? *pObject : s_empty;
  BlockTextureSet set;
  uint64_t uTiling = 0;
  const Json::Value& tiling = object["tiling"];
  if (tiling.isUInt64())
    uTiling = tiling.asUInt64();
  else if (tiling.isNumeric() && tiling.asDouble() >= 0.0 && tiling.asDouble() < 1.8e19)
    uTiling = uint64_t(tiling.asDouble());
  // A missing tiling is stored as 0, not as the struct's default of 2. Neither 0 nor 255 belongs
  // to a class, so addTexture warns and uses 4x4.
  set.m_uTiling = uTiling > 0xFFFFFFFFull ? 255 : uint8_t(uTiling & 0xFF);
  // Only a JSON boolean counts: 1 or "true" reads as false. If both flags are set, alpha wins over
  // glass.
  const auto isTrue = [&](const char* szName) { return object[szName].isBool() && object[szName].asBool(); };
  set.m_uMaterialKind = isTrue("alpha")
                            ? BlockMaterialKind::Alpha
                            : (isTrue("glass") ? BlockMaterialKind::Glass : BlockMaterialKind::Opaque);
  if (object["dif"].isString()) set.m_sDif = object["dif"].asString();
  if (object["asg"].isString()) set.m_sAsg = object["asg"].asString();
  if (object["nor"].isString()) set.m_sNor = object["nor"].asString();
  return set;
}

BlockTextures::~BlockTextures() { release(); }

int BlockTextures::classOf(uint8_t uTiling) {
  switch (uTiling) {
  case 1:
    return 0;
  case 2:
    return 1;
  case 4:
    return 2;
  case 8:
    return 3;
  case 16:
    return 4;
  default:
    return -1;
  }
}

uint32_t BlockTextures::addTexture(const Uuid& uuid, uint8_t uTiling, const std::string& sDif,
                                   const std::string& sAsg, const std::string& sNor) {
  int iClass = classOf(uTiling);
  if (iClass < 0) {
    RW_LOG_WARNING("Textures with uuid {", uuid.toString(),
                   "} missing tiling settings in Json. Will default to 4x4.");
    iClass = kDefaultClass;
  }
  SizeClass& sizeClass = m_arrClasses[iClass];
  // Taken before the paths are added, so the first texture of a class gets layer 0. The three
  // lists grow together, which makes one number valid in the three arrays.
  const uint32_t uLayer = uint32_t(sizeClass.vecDif.size());
  sizeClass.vecDif.push_back(sDif);
  sizeClass.vecAsg.push_back(sAsg);
  sizeClass.vecNor.push_back(sNor);
  return uLayer;
}

void BlockTextures::create(uint32_t uFlags) {
  ResourceManager* pManager = g_rigworkResourceManager;
  // Without a manager the lists are kept, so a later call can still load them.
  if (!pManager) return;
  for (int i = 0; i < kClasses; ++i) {
    SizeClass& sizeClass = m_arrClasses[i];
    // A class nobody uses gets no arrays, and its getters return null.
    if (sizeClass.vecDif.empty() && sizeClass.vecAsg.empty() && sizeClass.vecNor.empty()) continue;
    if (sizeClass.pDif || sizeClass.pAsg || sizeClass.pNor) {
      const std::string s = std::to_string(kSizes[i]);
      RW_ASSERT_TEXT(("m_blockDifTexture_" + s + " == nullptr && m_blockAsgTexture_" + s +
                      " == nullptr && m_blockNorTexture_" + s + " == nullptr")
                         .c_str());
    }
    RW_LOG(UTILS::LogFlag::Default, "Creating ", kNames[i], " block texture arrays...");
    sizeClass.pDif = pManager->loadFileTextureArray(sizeClass.vecDif, kSizes[i], kSizes[i],
                                                    resource::TextureResourceLayout_BC3, 0, uFlags);
    sizeClass.pAsg = pManager->loadFileTextureArray(sizeClass.vecAsg, kSizes[i], kSizes[i],
                                                    resource::TextureResourceLayout_BC3, 0, uFlags);
    sizeClass.pNor = pManager->loadFileTextureArray(sizeClass.vecNor, kSizes[i], kSizes[i],
                                                    resource::TextureResourceLayout_BC5, 0, uFlags);
    // From here getPathCount gives 0 and another create passes this class by, unless textures are
    // added again; their layers would then restart at 0.
    sizeClass.vecDif.clear();
    sizeClass.vecAsg.clear();
    sizeClass.vecNor.clear();
  }
}

const BlockTextures::SizeClass& BlockTextures::classFor(uint8_t uTiling) const {
  const int iClass = classOf(uTiling);
  if (iClass < 0) {
    // An unknown tiling resolves to the class addTexture put it in, so the layer number still
    // matches, but the lookup is reported.
    RW_ASSERT_TEXT("false");
    return m_arrClasses[kDefaultClass];
  }
  return m_arrClasses[iClass];
}

TextureResource* BlockTextures::getDifTextureArray(uint8_t uTiling) const { return classFor(uTiling).pDif; }
TextureResource* BlockTextures::getAsgTextureArray(uint8_t uTiling) const { return classFor(uTiling).pAsg; }
TextureResource* BlockTextures::getNorTextureArray(uint8_t uTiling) const { return classFor(uTiling).pNor; }

// The diffuse list stands for the three, which have equal length.
size_t BlockTextures::getPathCount(uint8_t uTiling) const { return classFor(uTiling).vecDif.size(); }

// Clears the pointers as it goes, so the destructor can run after an explicit release without
// destroying an array twice. If the manager is already gone, the pointers are only dropped.
void BlockTextures::release() {
  for (SizeClass& sizeClass : m_arrClasses)
    for (TextureResource** ppArray : {&sizeClass.pDif, &sizeClass.pAsg, &sizeClass.pNor}) {
      if (*ppArray && g_rigworkResourceManager) g_rigworkResourceManager->destroyFileTexture(*ppArray);
      *ppArray = nullptr;
    }
}

// The decal catalogue: the list of decal sets, each set file's sheets and decal descriptions, the
// lookup by uuid and the sheet texture arrays.
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "renderer/DecalManager.h"

#include <json/value.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr uint32_t kLayoutBc3 = 2;
constexpr uint32_t kLayoutBc5 = 4;
// Index 0, 1 and 2 stand for diffuse, normal and AGS throughout: the sheet paths, sheet counts,
// layouts and texture arrays are all paired by this order.
constexpr const char* kSheetKeys[3] = {"difSheet", "norSheet", "agsSheet"};

// Reads a decal JSON file no larger than the bound; a larger file is refused by name, a missing or
// malformed one is logged by the reader.
bool loadBoundedJson(const std::string& sPath, Json::Value& root) {
  // The error-code overload of file_size does not throw on a missing file. It sets error, the size
  // test is skipped, and the problem is left to loadJsonFile.
  std::error_code error;
  const std::filesystem::path path = std::filesystem::u8path(DirectoryManager::resolvePath(sPath));
  const uintmax_t uSize = std::filesystem::file_size(path, error);
  if (!error && uSize > DecalManager::kMaxFileBytes) {
    RW_LOG_ERROR("Refused decal file '", sPath, "': ", uSize, " bytes, more than the ",
                 DecalManager::kMaxFileBytes, " a decal file may have");
    return false;
  }
  return loadJsonFile(sPath, root);
}

void resolveContentPaths(const std::string& sPath, Json::Value& root) {
  const Uuid content = DirectoryManager::getContentUuidFromPath(sPath);
  // With a nil content uuid the paths inside the JSON stay as they were written.
  if (!content.isNil()) resolveContentPathsInJson(root, content);
}

// Matches are case-sensitive substrings in any order: "DifNorAo" gives 1 + 2 + 8 = 11. Text that
// matches nothing adds no bit, so an unknown material ends as 0, which readDecalDescription
// rejects.
uint32_t materialBits(const std::string& sMaterial) {
  uint32_t uBits = 0;
  if (sMaterial.find("Dif") != std::string::npos) uBits |= DecalMaterial_Dif;
  if (sMaterial.find("Nor") != std::string::npos) uBits |= DecalMaterial_Nor;
  if (sMaterial.find("Ags") != std::string::npos) uBits |= DecalMaterial_Ags;
  if (sMaterial.find("Ao") != std::string::npos) uBits |= DecalMaterial_Ao;
  return uBits;
}

} // namespace

const std::array<std::vector<std::string>, 11>& getDecalShaderDefines() {
  // Index 8 is id 9, Dif with Ao. The empty entries are id 8 (Ao alone) and id 10 (Nor with Ao).
  // Ids 12 to 15, which join Ags and Ao, lie past the end and are caught by the caller's range
  // test.
  static const std::array<std::vector<std::string>, 11> s_arrDefines = {{
      {"PS_DIFFUSE_OUTPUT"},
      {"PS_NORMAL_OUTPUT"},
      {"PS_DIFFUSE_OUTPUT", "PS_NORMAL_OUTPUT"},
      {"PS_MATERIAL_OUTPUT"},
      {"PS_DIFFUSE_OUTPUT", "PS_MATERIAL_OUTPUT"},
      {"PS_MATERIAL_OUTPUT", "PS_NORMAL_OUTPUT"},
      {"PS_DIFFUSE_OUTPUT", "PS_NORMAL_OUTPUT", "PS_MATERIAL_OUTPUT"},
      {},
      {"PS_DIFFUSE_OUTPUT", "PS_SAMPLE_AGS"},
      {},
      {"PS_DIFFUSE_OUTPUT", "PS_NORMAL_OUTPUT", "PS_SAMPLE_AGS"},
  }};
  return s_arrDefines;
}

// Fills the outputs step by step and returns false at the first error, so on false they may be
// half written and the caller must drop them, as readDecalSet does. The object must be a JSON
// object, because JsonCpp's operator[] does not accept strings, numbers or arrays here.
bool DecalManager::readDecalDescription(const Json::Value& object,
                                        const std::array<uint32_t, 3>& arrSheetCounts, DecalDescription& out,
                                        Uuid& outUuid) {
  const Json::Value& uuid = object["uuid"];
  if (!uuid.isString()) {
    RW_LOG_ERROR("Failed to parse 'uuid' missing entry");
    return false;
  }
  try {
    outUuid = Uuid::parse(uuid.asString());
  } catch (const std::exception&) {
    RW_LOG_ERROR("Failed to cast string to uuid");
    return false;
  }
  const Json::Value& region = object["region"];
  if (region.isNull()) {
    RW_LOG_ERROR("Failed to parse 'region' missing entry");
    return false;
  }
  if (!region.isArray()) {
    RW_LOG_ERROR("Failed to parse 'region' value dont correpsond to a json array");
    return false;
  }
  if (region.size() != 4) {
    RW_LOG_ERROR("Failed to parse 'region' array dont have four entries");
    return false;
  }
  uint32_t arrRegion[4] = {};
  for (Json::ArrayIndex i = 0; i < 4; ++i) {
    const Json::Value& v = region[i];
    if (!v.isUInt64() && !(v.isDouble() && v.asDouble() >= 0.0 && std::isfinite(v.asDouble()))) {
      RW_LOG_ERROR("Failed to parse 'region' entries must be unsigned numbers");
      return false;
    }
    const double fValue = v.isUInt64() ? double(v.asUInt64()) : v.asDouble();
    // Converting a double outside the uint32_t range is undefined in C++, so larger values are
    // held at 4294967295. Fractions are cut off: 2.7 becomes 2.
    arrRegion[i] = fValue >= 4294967295.0 ? 4294967295u : uint32_t(fValue);
  }
  const uint32_t x0 = arrRegion[0], x1 = arrRegion[1], y0 = arrRegion[2], y1 = arrRegion[3];
  // The region lists x0, x1, y0, y1 in grid cells with both ends included, hence the + 1, and y is
  // flipped. For [2, 3, 0, 1] the offset is (2/16, 1 - 2/16) = (0.125, 0.875) and the size is
  // (2/16, 2/16) = (0.125, 0.125).
  out.vUvOffset = Vec2(float(x0) / 16.0f, 1.0f - float(uint32_t(y1 + 1u)) / 16.0f);
  out.vUvSize = Vec2(float(uint32_t(x1 - x0 + 1u)) / 16.0f, float(uint32_t(y1 - y0 + 1u)) / 16.0f);
  const Json::Value& material = object["material"];
  if (material.isNull()) {
    RW_LOG_ERROR("Failed to parse 'material' missing entry");
    return false;
  }
  if (!material.isString()) {
    RW_LOG_ERROR("Failed to parse 'material' value is not a string");
    return false;
  }
  const uint32_t uId = materialBits(material.asString());
  // The range tests must come first, since they keep uId - 1 inside the table of eleven entries.
  if (uId < 1 || uId > 11 || getDecalShaderDefines()[uId - 1].empty()) {
    RW_LOG_ERROR("Invalid material string '", material.asString(), "'");
    return false;
  }
  out.uMaterialId = uId;
  const Json::Value& glow = object["glow"];
  // Glow is optional; without it uGlow keeps its default of 0.
  if (!glow.isNull()) {
    if (!(uId & DecalMaterial_Dif)) {
      RW_LOG_ERROR("Glow requires Dif material");
      return false;
    }
    if (!glow.isNumeric() && !glow.isBool()) {
      RW_LOG_ERROR("Failed to parse 'glow' value is not numeric");
      return false;
    }
    const float fGlow = glow.isBool() ? (glow.asBool() ? 1.0f : 0.0f) : glow.asFloat();
    // Written as a negated test so that NaN, which fails both comparisons, is rejected as well.
    if (!(fGlow >= 0.0f && fGlow <= 1.0f)) {
      RW_LOG_ERROR("Glow requires 0-1 range");
      return false;
    }
    // Scales to 0 to 255: 0.5 gives 128, while 1.0 gives 256 and is capped to 255.
    out.uGlow = std::min<uint32_t>(uint32_t(fGlow * 256.0f), 255u);
  }
  // The counts are taken before this set's own sheets are added, so each is the slice that the
  // set's sheet of that kind will occupy. With two diffuse sheets collected so far, the next one
  // becomes slice 2.
  out.uDifSlice = arrSheetCounts[0];
  out.uNorSlice = arrSheetCounts[1];
  out.uAgsSlice = arrSheetCounts[2];
  out.uStencilRef = 1;
  return true;
}

void DecalManager::appendDecal(const Uuid& uuid, const DecalDescription& description) {
  if (m_uDecalsSize == m_uDecalsCapacity) {
    // Picks the smallest power of two above the current size: 0 gives 1, 1 gives 2, 4 gives 8.
    // Both arrays move together, so pointers into the old ones are invalid after a growing append.
    uint32_t uCapacity = 1;
    while (uCapacity <= m_uDecalsSize)
      uCapacity *= 2;
    auto* pUuids = new Uuid[uCapacity];
    auto* pDescriptions = new DecalDescription[uCapacity];
    for (uint32_t i = 0; i < m_uDecalsSize; ++i) {
      pUuids[i] = m_pDecalUuids[i];
      pDescriptions[i] = m_pDecalDescriptions[i];
    }
    delete[] m_pDecalUuids;
    delete[] m_pDecalDescriptions;
    m_pDecalUuids = pUuids;
    m_pDecalDescriptions = pDescriptions;
    m_uDecalsCapacity = uCapacity;
  }
  m_pDecalUuids[m_uDecalsSize] = uuid;
  m_pDecalDescriptions[m_uDecalsSize] = description;
  ++m_uDecalsSize;
}

bool DecalManager::readDecalSet(const std::string& sPath,
                                std::array<std::vector<std::string>, 3>& arrSheets) {
  // The id of the first decal this set will add. A decal's id is this offset plus its position in
  // the set's list: offset 10 and position 2 give id 12.
  const uint32_t uOffset = m_uDecalsSize;
  Json::Value root;
  std::vector<ListEntry> vecList;
  // A set that cannot be read, or whose sheets or decal list are malformed, keeps an empty list at
  // the current count, so that the lists, offsets and categories stay parallel.
  auto keepEmpty = [&](bool bAccepted) {
    m_vecDecalLists.emplace_back();
    m_vecDecalOffsets.push_back(uOffset);
    return bAccepted;
  };
  // An unreadable set counts as accepted and a malformed one does not, but either way one list and
  // one offset are added.
  if (!loadBoundedJson(sPath, root) || !root.isObject()) return keepEmpty(true);
  resolveContentPaths(sPath, root);
  std::array<std::string, 3> arrPaths;
  for (int i = 0; i < 3; ++i) {
    // An absent key reads as null, so a set may leave out a sheet. All sheet keys are checked
    // before the first decal is appended, so a set refused here leaves no decals behind.
    const Json::Value& sheet = root[kSheetKeys[i]];
    if (sheet.isNull()) continue;
    if (!sheet.isString()) {
      RW_LOG_ERROR("Failed to parse '", kSheetKeys[i], "' value is not a string");
      return keepEmpty(false);
    }
    arrPaths[size_t(i)] = sheet.asString();
  }
  const Json::Value& decals = root["decalList"];
  if (!decals.isObject()) {
    RW_LOG_ERROR("Failed to parse 'decals'");
    return keepEmpty(false);
  }
  const std::array<uint32_t, 3> arrCounts = {uint32_t(arrSheets[0].size()), uint32_t(arrSheets[1].size()),
                                             uint32_t(arrSheets[2].size())};
  // JsonCpp returns member names sorted, so decal ids follow the order of the names and not the
  // order in the file.
  for (const std::string& sName : decals.getMemberNames()) {
    const Json::Value& entry = decals[sName];
    if (!entry.isObject()) {
      RW_LOG_ERROR("Failed to parse 'decals' ", sName, " dont correspond to a json object");
      continue;
    }
    DecalDescription description;
    Uuid uuid;
    if (!readDecalDescription(entry, arrCounts, description, uuid)) {
      RW_LOG_ERROR("Failed to parse decal description ", sName);
      continue;
    }
    appendDecal(uuid, description);
    // The position counts accepted decals only. Skipped entries leave no gap, which keeps offset
    // plus position equal to the decal id.
    vecList.push_back({sName, uint32_t(vecList.size())});
  }
  m_vecDecalLists.push_back(std::move(vecList));
  m_vecDecalOffsets.push_back(uOffset);
  // Sheets are added only after the decals were read with the earlier counts; adding them sooner
  // would shift the slices by one.
  for (int i = 0; i < 3; ++i)
    if (!arrPaths[size_t(i)].empty()) arrSheets[size_t(i)].push_back(arrPaths[size_t(i)]);
  return true;
}

void DecalManager::readDecalSetList(const std::string& sListPath,
                                    std::array<std::vector<std::string>, 3>& arrSheets) {
  Json::Value root;
  if (!loadBoundedJson(sListPath, root) || !root.isObject()) return;
  resolveContentPaths(sListPath, root);
  const Json::Value& list = root["decalSetList"];
  if (!list.isArray()) return;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value& element = list[i];
    // A null element passes this test but then has no 'set' string and is skipped below. Past that
    // check the element is certain to be an object, so reading 'category' from it is valid.
    if (!element.isObject() && !element.isNull()) {
      RW_LOG_ERROR("Failed to parse 'decalSetList' at index ", i, " value is not a object");
      continue;
    }
    const Json::Value set = element.isObject() ? element["set"] : Json::Value();
    if (!set.isString()) {
      RW_LOG_ERROR("Failed to parse 'set' value is not a string");
      continue;
    }
    const Json::Value& category = element["category"];
    if (!category.isString()) {
      RW_LOG_ERROR("Failed to parse 'category' value is not a string");
      continue;
    }
    readDecalSet(set.asString(), arrSheets);
    // Added whatever readDecalSet returned, because it has stored a list and an offset in each
    // case. Elements skipped above add nothing to any of the three, so one index serves them all.
    m_vecDecalCategories.push_back({category.asString(), uint32_t(m_vecDecalCategories.size())});
  }
}

void DecalManager::loadDecalSets(const std::string& sListPath) {
  std::array<std::vector<std::string>, 3> arrSheets;
  // All sets are read before an array is created, since the slice numbers in the descriptions are
  // positions in the finished sheet lists.
  readDecalSetList(sListPath, arrSheets);
  const uint32_t arrLayouts[3] = {kLayoutBc3, kLayoutBc5, kLayoutBc3};
  static const char* const s_arrAsserts[3] = {"m_vecTextureArrays[0]", "m_vecTextureArrays[1]",
                                              "m_vecTextureArrays[2]"};
  for (size_t i = 0; i < 3; ++i) {
    // A kind of sheet that no set names gets no texture array, and its pointer is left as it was.
    if (arrSheets[i].empty() || !g_rigworkResourceManager) continue;
    m_vecTextureArrays[i] = g_rigworkResourceManager->loadFileTextureArray(
        arrSheets[i], int32_t(kSheetSize), int32_t(kSheetSize), arrLayouts[i], 0, 0);
    if (!m_vecTextureArrays[i]) RW_ASSERT_TEXT(s_arrAsserts[i]);
  }
  RW_LOG(UTILS::LogFlag::Render, "Loaded ", m_vecDecalCategories.size(), " decal sets with ", m_uDecalsSize,
         " decals");
}

uint32_t DecalManager::findDecal(const Uuid& uuid) const {
  if (m_uDecalsSize == 0) RW_ASSERT_TEXT("m_uDecalsSize != 0");
  // A linear search over the raw uuid bytes. If two decals share a uuid, the one with the lower id
  // is found.
  for (uint32_t i = 0; i < m_uDecalsSize; ++i)
    if (std::memcmp(&m_pDecalUuids[i], &uuid, sizeof(Uuid)) == 0) return i;
  RW_LOG_ERROR("No decal found for hash ", uuid.toString(), " defaulting to decal at index 0");
  return 0;
}

const std::vector<DecalManager::ListEntry>& DecalManager::getDecalList(uint32_t uIndex) const {
  // Static, so that the reference returned for an index out of range stays valid after the call.
  static const std::vector<ListEntry> s_empty;
  if (uIndex >= m_vecDecalLists.size()) {
    RW_ASSERT_TEXT("uIndex >= 0 && uIndex < m_vecDecalLists.size()");
    return s_empty;
  }
  return m_vecDecalLists[uIndex];
}

uint32_t DecalManager::getDecalOffset(uint32_t uIndex) const {
  if (uIndex >= m_vecDecalOffsets.size()) {
    RW_ASSERT_TEXT("uIndex >= 0 && uIndex < m_vecDecalOffsets.size()");
    return 0;
  }
  return m_vecDecalOffsets[uIndex];
}

void DecalManager::freeCatalogue() {
  delete[] m_pDecalUuids;
  delete[] m_pDecalDescriptions;
  m_pDecalUuids = nullptr;
  m_pDecalDescriptions = nullptr;
  m_uDecalsSize = m_uDecalsCapacity = 0;
  // The textures go back through the resource manager that loaded them. Pointers and counts are
  // reset as well, so a second call finds nothing to free.
  if (g_rigworkResourceManager)
    for (TextureResource*& pArray : m_vecTextureArrays)
      if (pArray) g_rigworkResourceManager->destroyFileTexture(pArray);
  m_vecTextureArrays = {};
}

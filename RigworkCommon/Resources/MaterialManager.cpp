/*
 * Turns the material lists of the game data into Material objects with their shader pipelines, and
 * registers the programs that belong to no material, such as those for lighting and
 * post-processing. registerShaders drives it all: it scans the shader files, loads the lists,
 * registers the fixed programs, waits for the compiler and then has the input layouts created. For
 * a list entry, the pass name chooses permutations and render queues, and the defines choose flags
 * and vertex inputs. An entry becomes one base material and, for mesh categories, variants for
 * richer vertex data, found again by hash in one map per category.
 */
#include "Resources/MaterialManager.h"

#include "Resources/MeshVertexFormat.h"
#include "Resources/ShapeInstanceLayouts.h"
#include "Resources/VoxelTerrainResources.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/Util.h"
#include "platform/window/Window.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_shadercompiler.h"

#include <json/json.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <set>

MaterialManager* g_rigworkMaterialManager = nullptr;

namespace {

constexpr const char* kShaderPath = "$GAME_DATA/Shaders/hlsl/";

// An empty text gives back the seed unhashed. Seed 0 goes to the seedless function, which XXH3
// defines to give the same value as a seed of 0.
uint64_t hashString(const std::string& sText, uint64_t uSeed = 0) {
  if (sText.empty()) return uSeed;
  return uSeed == 0 ? XXH3_64bits(sText.data(), sText.size())
                    : XXH3_64bits_withSeed(sText.data(), sText.size(), uSeed);
}

// The shifts lay the bytes out lowest first on any machine: 0x1043 is hashed as 43 10 followed by
// six zero bytes.
uint64_t hashType(uint64_t uValue) {
  uint8_t arrBytes[8];
  for (int i = 0; i < 8; ++i)
    arrBytes[i] = uint8_t(uValue >> (i * 8));
  return XXH3_64bits(arrBytes, 8);
}

// The semantic's hash seeds the name's hash, so one name has its own key for each semantic. These
// keys share a map with the plain name keys of hashString; getMaterialVariant and addMaterial must
// both build them here.
uint64_t variantKey(const std::string& sName, uint64_t uSemantic) {
  const uint64_t uSeed = hashType(uSemantic);
  return sName.empty() ? uSeed : XXH3_64bits_withSeed(sName.data(), sName.size(), uSeed);
}

// The caller passes its own __FILE__ and __LINE__, since taken in here they would name this helper
// in the log.
void materialError(const char* szFile, int iLine, const std::string& sText) {
  UTILS::logText(UTILS::sourcePrefix(szFile, iLine) + sText, UTILS::LogColour::Error,
                 UTILS::LogFlag::Error | UTILS::LogFlag::Resource | UTILS::LogFlag::Shader);
}

std::string shaderFile(const char* pName) { return std::string(kShaderPath) + pName + ".glsl"; }

// Formats by number.
constexpr uint32_t R32G32B32A32_FLOAT = 2, R32G32B32A32_UINT = 3, R32G32B32_FLOAT = 6, R32G32B32_UINT = 7,
                   R16G16B16A16_FLOAT = 10, R16G16B16A16_SINT = 14, R16G16B16A16_SNORM = 13,
                   R32G32_FLOAT = 16, R32G32_UINT = 17, R8G8B8A8_UNORM = 28, R8G8B8A8_UINT = 30,
                   R16G16_FLOAT = 34, R32_FLOAT = 41, R32_UINT = 42, R16_FLOAT = 54, R16_UINT = 57;

InputElement element(const char* pName, uint8_t uIndex, uint32_t eFormat, uint8_t uSlot, bool bPerVertex) {
  return {pName, uIndex, eFormat, uSlot, bPerVertex};
}

// Three rows of four floats in slot 1, stepped per instance: 48 bytes.
std::vector<InputElement> ltwElements() {
  return {element("LTW", 0, R32G32B32A32_FLOAT, 1, false), element("LTW", 1, R32G32B32A32_FLOAT, 1, false),
          element("LTW", 2, R32G32B32A32_FLOAT, 1, false)};
}

// The elements written out here sit in slot 1, next to the vertex data that vertexInputs puts in
// slot 0. addMaterial derives the instance stride from this list, so a change here also changes
// how the instance buffers must be filled. An asset instance is 48 + 3 * 12 + 12 = 96 bytes.
// Blocks are not listed and get an empty layout.
std::vector<InputElement> instanceLayout(uint32_t eCategory) {
  std::vector<InputElement> vec;
  switch (eCategory) {
  case MaterialCategory_Asset:
    vec = ltwElements();
    for (uint8_t i = 0; i < 3; ++i)
      vec.push_back(element("NOR", i, R32G32B32_FLOAT, 1, false));
    vec.push_back(element("INSTANCE_DATA", 0, R32G32B32_UINT, 1, false));
    break;
  case MaterialCategory_Characters:
    vec = ltwElements();
    break;
  case MaterialCategory_Parts:
    vec = getPackedPartInstanceLayout();
    break;
  case MaterialCategory_PartsFulltransform:
    vec = ltwElements();
    for (const InputElement& element : getFullTransformPartInstanceLayout())
      vec.push_back(element);
    break;
  case MaterialCategory_Text:
    vec = ltwElements();
    vec.push_back(element("COLOR", 0, R8G8B8A8_UNORM, 1, false));
    vec.push_back(element("ASG", 0, R8G8B8A8_UNORM, 1, false));
    break;
  case MaterialCategory_Slants:
    vec = getSlantInstanceLayout();
    break;
  case MaterialCategory_SlantsFulltransform:
    vec = ltwElements();
    for (const InputElement& element : getFullTransformSlantInstanceLayout())
      vec.push_back(element);
    break;
  case MaterialCategory_Billboards:
    // Centre, texture slice, colour, then width, height, transform slot and a spare word.
    vec = {element("CD", 0, R32G32B32_FLOAT, 1, false), element("TEXTUREINDEX", 0, R32_UINT, 1, false),
           element("CD", 1, R32G32B32A32_FLOAT, 1, false), element("CD", 2, R32G32B32A32_FLOAT, 1, false)};
    break;
  case MaterialCategory_Lines:
    vec = {element("POSITION_A", 0, R32G32B32_FLOAT, 1, false),
           element("POSITION_B", 0, R32G32B32_FLOAT, 1, false),
           element("COLOR", 0, R8G8B8A8_UNORM, 1, false)};
    break;
  default:
    break;
  }
  return vec;
}

// These are the categories whose vertex layout comes from MeshVertexFormat through a semantic
// mask. The others keep semantic 0, and loadMaterialList makes a single material for each of their
// entries.
bool hasMeshInputs(uint32_t eCategory) {
  return eCategory == MaterialCategory_Asset || eCategory == MaterialCategory_Characters ||
         eCategory == MaterialCategory_Parts || eCategory == MaterialCategory_PartsFulltransform;
}

// The index is the reflection level, the uVariant of materialPipelineIndex.
// createPermutationPipelines and the composition programs both index by it, so the order must
// stay.
const char* const kReflectionDefines[4] = {"PS_REFLECTION_OFF", "PS_REFLECTION_SIMPLE",
                                           "PS_REFLECTION_SINGLE", "PS_REFLECTION_MULTI"};
const char* const kShadowDefines[4] = {"PS_SHADOW_QUALITY_OFF", "PS_SHADOW_QUALITY_LOW",
                                       "PS_SHADOW_QUALITY_MEDIUM", "PS_SHADOW_QUALITY_HIGH"};
const char* const kShaderQualityDefines[3] = {"PS_SHADER_QUALITY_LOW", "PS_SHADER_QUALITY_MEDIUM",
                                              "PS_SHADER_QUALITY_HIGH"};
const char* const kSsaoDefines[3] = {"PS_SSAO_QUALITY_LOW", "PS_SSAO_QUALITY_MEDIUM", "PS_SSAO_QUALITY_HIGH"};
const char* const kFogDefines[6] = {"NO_FOG",           "PS_OUTDOOR_FOG",
                                    "PS_CHALLENGE_FOG", "PS_UNDER_WATER_FOG",
                                    "PS_CUSTOM_FOG",    "PS_CUSTOM_AND_VERTICAL_FOG"};

// The entry points of a program. Each pixel entry is paired with each vertex entry, one pipeline
// per pair, and an empty pixel name stands for no pixel stage.
struct Entries {
  std::vector<std::string> vecVertex;
  std::vector<std::string> vecPixel;
};
const Entries kStandard{{"mainVS"}, {"mainPS"}};
const Entries kDepthOnly{{"mainVS"}, {""}};
const Entries kFullscreen{{"triangleVS"}, {"mainPS"}};
const Entries kSeparable{{"triangleVS"}, {"mainHorizontalPS", "mainVerticalPS"}};
const Entries kDownsample{{"triangleVS"}, {"mainDownsamplePS", "mainHorizontalPS", "mainVerticalPS"}};

// Makes a pipeline for every pair of entries but returns just the last one, so the order of
// vecPixel decides which pipeline the caller gets. The earlier ones are left to the PipelineCache.
Pipeline* registerProgram(const std::string& sPath, const Entries& entries,
                          const std::vector<std::string>& vecDefines,
                          const std::vector<InputElement>& vecLayout) {
  Pipeline* pLast = nullptr;
  for (const std::string& sPixel : entries.vecPixel)
    for (const std::string& sVertex : entries.vecVertex) {
      ShaderDesc desc;
      desc.sVertexShader = sVertex;
      desc.sPixelShader = sPixel;
      desc.sPath = sPath;
      desc.vecDefines = vecDefines;
      desc.vecInputElements = vecLayout;
      pLast = PipelineCache::createPipeline(desc);
    }
  return pLast;
}

void registerProgramDefineSets(const std::string& sPath, const Entries& entries,
                               const std::vector<std::vector<std::string>>& vecSets,
                               const std::vector<InputElement>& vecLayout) {
  for (const std::vector<std::string>& vecSet : vecSets)
    registerProgram(sPath, entries, vecSet, vecLayout);
}

// Each optional define is added alone to the base set: three defines give three programs, never
// one with two of them together.
void registerProgramPerDefine(const std::string& sPath, const Entries& entries,
                              const std::vector<std::string>& vecOptional,
                              const std::vector<InputElement>& vecLayout,
                              const std::vector<std::string>& vecBase) {
  for (const std::string& sDefine : vecOptional) {
    std::vector<std::string> vecDefines = vecBase;
    vecDefines.push_back(sDefine);
    registerProgram(sPath, entries, vecDefines, vecLayout);
  }
}

// The bits of i say which optional defines are in. Two defines give four programs: i = 0 has
// neither, 1 the first, 2 the second and 3 both. Every further define doubles the number, and each
// program is created at once, so long lists belong in the on-demand form below.
void registerProgramDefineCombinations(const std::string& sPath, const Entries& entries,
                                       const std::vector<std::string>& vecOptional,
                                       const std::vector<InputElement>& vecLayout,
                                       const std::vector<std::string>& vecBase) {
  const uint32_t uCount = 1u << vecOptional.size();
  for (uint32_t i = 0; i < uCount; ++i) {
    std::vector<std::string> vecDefines = vecBase;
    for (size_t b = 0; b < vecOptional.size(); ++b)
      if (i & (1u << b)) vecDefines.push_back(vecOptional[b]);
    registerProgram(sPath, entries, vecDefines, vecLayout);
  }
}

// Every combination of the optional defines, each made only when a draw first asks for it.
void registerProgramDefineCombinationsOnDemand(const std::string& sPath, const Entries& entries,
                                               const std::vector<std::string>& vecOptional,
                                               const std::vector<InputElement>& vecLayout,
                                               const std::vector<std::string>& vecBase) {
  const uint32_t uCount = 1u << vecOptional.size();
  for (uint32_t i = 0; i < uCount; ++i) {
    ShaderDesc desc;
    desc.sPath = sPath;
    desc.vecDefines = vecBase;
    for (size_t b = 0; b < vecOptional.size(); ++b)
      if (i & (1u << b)) desc.vecDefines.push_back(vecOptional[b]);
    desc.vecInputElements = vecLayout;
    for (const std::string& sPixel : entries.vecPixel)
      for (const std::string& sVertex : entries.vecVertex) {
        desc.sVertexShader = sVertex;
        desc.sPixelShader = sPixel;
        PipelineCache::registerOnDemand(desc);
      }
  }
}

} // namespace

// The hash set answers contains and the vector gives the list, so both must change together; a
// define already present is ignored. The sorted insertion makes the list independent of the order
// of adding, so entries with the same defines hand the same list to the shader description.
void MaterialDefineSet::add(const std::string& sDefine) {
  const uint64_t uHash = hashString(sDefine);
  if (!m_setHashes.insert(uHash).second) return;
  m_vecDefines.insert(std::lower_bound(m_vecDefines.begin(), m_vecDefines.end(), sDefine), sDefine);
}

void MaterialDefineSet::remove(const std::string& sDefine) {
  if (m_setHashes.erase(hashString(sDefine)) == 0) return;
  const auto found = std::find(m_vecDefines.begin(), m_vecDefines.end(), sDefine);
  if (found != m_vecDefines.end()) m_vecDefines.erase(found);
}

bool MaterialDefineSet::contains(const std::string& sDefine) const {
  return m_setHashes.count(hashString(sDefine)) != 0;
}

// The place in the table is the permutation number: 0 is depth, 1 the G-buffer, 3 visualization, 4
// preview. getPassPermutations writes these numbers out, so moving an entry would make passes
// compile another shader. A number above 10 is reported and gives an empty string.
std::string getPermutationDefine(uint32_t uPermutation) {
  static const char* const arrDefines[] = {
      "PS_PERM_DEPTH",    "PS_PERM_GBUFFER",     "PS_PERM_FORWARD",       "PS_PERM_VISUALIZATION",
      "PS_PERM_PREVIEW",  "PS_PERM_GLASS_COLOR", "PS_PERM_GLASS_FINAL",   "PS_PERM_WATER",
      "PS_PERM_IMPOSTOR", "PS_PERM_WIREFRAME",   "PS_PERM_CHARACTER_ICON"};
  if (uPermutation > 10) {
    materialError(__FILE__, __LINE__, "Unknown perumations has no shader define string");
    RW_ASSERT_TEXT("false");
    return {};
  }
  return arrDefines[uPermutation];
}

// The tests run in order and the first folder that matches decides: a path with both "/Effects/"
// and "/Objects/" in it counts as an effect. Matching is case-sensitive and needs the slashes on
// both sides of the folder name. A path that matches nothing is taken as a part.
MaterialCategory getMaterialCategoryForPath(const std::string& sPath) {
  auto has = [&sPath](const char* pPart) { return sPath.find(pPart) != std::string::npos; };
  if (has("/Character/") || has("/Characters/"))
    return has("preview.rend") ? MaterialCategory_Parts : MaterialCategory_Characters;
  if (has("/Effects/")) return MaterialCategory_PartsFulltransform;
  if (has("/Terrain/") || has("/Harvestables/") || has("/Kinematics/")) return MaterialCategory_Asset;
  if (has("/Objects/")) return has("slants") ? MaterialCategory_Slants : MaterialCategory_Parts;
  if (has("/Projectiles/")) return MaterialCategory_PartsFulltransform;
  return MaterialCategory_Parts;
}

// Publishes the object as the global instance and prepares the inputs that registerFixedPrograms
// reads later. The assertion is there because a second manager would take over the pointer from
// the first.
MaterialManager::MaterialManager() {
  if (g_rigworkMaterialManager != nullptr) RW_ASSERT_TEXT("g_rigworkMaterialManager == nullptr");
  g_rigworkMaterialManager = this;
  m_inputs.vecVoxelLayout = voxelTerrainInputElements(false);
  m_inputs.vecVoxelLodLayout = voxelTerrainInputElements(true);
  // The decal manager's define lists of its material ids (those with a list), in id order.
  m_inputs.vecDecalDefineSets = {{"PS_DIFFUSE_OUTPUT"},
                                 {"PS_NORMAL_OUTPUT"},
                                 {"PS_DIFFUSE_OUTPUT", "PS_NORMAL_OUTPUT"},
                                 {"PS_MATERIAL_OUTPUT"},
                                 {"PS_DIFFUSE_OUTPUT", "PS_MATERIAL_OUTPUT"},
                                 {"PS_MATERIAL_OUTPUT", "PS_NORMAL_OUTPUT"},
                                 {"PS_DIFFUSE_OUTPUT", "PS_NORMAL_OUTPUT", "PS_MATERIAL_OUTPUT"},
                                 {"PS_DIFFUSE_OUTPUT", "PS_SAMPLE_AGS"},
                                 {"PS_DIFFUSE_OUTPUT", "PS_NORMAL_OUTPUT", "PS_SAMPLE_AGS"}};
}

// Only the instance that is published clears the pointer, so destroying another one leaves the
// current manager reachable.
MaterialManager::~MaterialManager() {
  if (g_rigworkMaterialManager == this) g_rigworkMaterialManager = nullptr;
}

// All elements step per instance and sit in slot 0: there is no per-vertex stream, so the vertex
// shader has to make the corners itself. One particle takes 16 + 8 + 8 + 8 + 4 + 2 + 2 + 4 = 52
// bytes, and whatever fills the buffer has to follow this order.
std::vector<InputElement> MaterialManager::particleLayout() {
  return {element("POS_ROT", 0, R32G32B32A32_FLOAT, 0, false),
          element("UV", 0, R16G16B16A16_FLOAT, 0, false),
          element("SIZE", 0, R32G32_FLOAT, 0, false),
          element("ORIENTATION", 0, R16G16B16A16_FLOAT, 0, false),
          element("CUTOFF", 0, R32_FLOAT, 0, false),
          element("GLOW", 0, R16_FLOAT, 0, false),
          element("INDEX", 0, R16_UINT, 0, false),
          element("COLOR", 0, R8G8B8A8_UNORM, 0, false)};
}

std::vector<InputElement> MaterialManager::lightVolumeLayout() {
  return {element("POSITION", 0, R32G32B32_FLOAT, 0, true)};
}

// One vertex is 12 + 4 + 8 = 24 bytes, in this order.
std::vector<InputElement> MaterialManager::guiLayout() {
  return {element("POSITION", 0, R32G32B32_FLOAT, 0, true), element("COLOR", 0, R8G8B8A8_UNORM, 0, true),
          element("TEXCOORD", 0, R32G32_FLOAT, 0, true)};
}

// Finds the base material of an entry by its plain name. An unknown name gives null without a log
// line, so reporting it is up to the caller.
const Material* MaterialManager::getMaterial(uint32_t eCategory, const std::string& sName) const {
  if (eCategory >= MaterialCategory_COUNT) {
    RW_ASSERT_TEXT("eCategory < MaterialCategory_COUNT");
    return nullptr;
  }
  const auto found = m_arrMaterialMap[eCategory].find(hashString(sName));
  return found == m_arrMaterialMap[eCategory].end() ? nullptr : found->second;
}

// A base material is stored under its variant key as well, so asking with the base semantic gives
// the same object as getMaterial. A semantic for which the entry has no variant gives null.
const Material* MaterialManager::getMaterialVariant(uint32_t eCategory, const std::string& sName,
                                                    uint64_t uSemantic) const {
  if (eCategory >= MaterialCategory_COUNT) {
    RW_ASSERT_TEXT("eCategory < MaterialCategory_COUNT");
    return nullptr;
  }
  const auto found = m_arrMaterialMap[eCategory].find(variantKey(sName, uSemantic));
  return found == m_arrMaterialMap[eCategory].end() ? nullptr : found->second;
}

// The result refers to a member that each call refills, so a caller that needs the names beyond
// the next call must copy them.
const std::vector<std::string>& MaterialManager::getMaterialNames(uint32_t eCategory) {
  m_vecNames.clear();
  if (eCategory >= MaterialCategory_COUNT) {
    RW_ASSERT_TEXT("eCategory < MaterialCategory_COUNT");
    return m_vecNames;
  }
  // A base material is in the map under two keys and a variant has its mask in its name. The 0x1
  // flag leaves the variants out, and the set drops the doubles and sorts the names.
  std::set<std::string> setNames;
  for (const auto& [uKey, pMaterial] : m_arrMaterialMap[eCategory])
    if (pMaterial->uFlags & 0x1) setNames.insert(pMaterial->sName);
  m_vecNames.assign(setNames.begin(), setNames.end());
  return m_vecNames;
}

// The three are cleared together because the maps point into m_vecMaterials and the materials
// point at the cache's pipelines. Material pointers handed out earlier are invalid afterwards.
// m_uNextId is not set back, so ids are not given twice.
void MaterialManager::clearMaterials() {
  m_vecMaterials.clear();
  for (auto& map : m_arrMaterialMap)
    map.clear();
  PipelineCache::clear();
}

// Translates the pass name into the permutations to compile, the render queues to draw in and the
// defines the pass needs, which are added to those the entry already has. Passes are compared by
// hash, so uPassHash must be the hash of sPass; the text itself serves for the error message. On
// false, loadMaterialList gives up the rest of its list.
bool MaterialManager::getPassPermutations(const std::string& sName, uint32_t eCategory, uint64_t uPassHash,
                                          const std::string& sPass,
                                          std::vector<uint32_t>& out_vecPermutations,
                                          MaterialDefineSet& defines, uint64_t& out_uRenderQueueMask) {
  const bool bAsset = eCategory == MaterialCategory_Asset, bText = eCategory == MaterialCategory_Text;
  const bool bCharacter = eCategory == MaterialCategory_Characters,
             bBlock = eCategory == MaterialCategory_Blocks;
  const bool bBillboardOrLine =
      eCategory == MaterialCategory_Billboards || eCategory == MaterialCategory_Lines;
  auto is = [uPassHash](const char* pName) { return uPassHash == hashString(pName); };
  auto& perms = out_vecPermutations;
  uint64_t& mask = out_uRenderQueueMask;
  const bool bGBufferLike = is("GBUFFER") || is("BACKFACE") || is("ALPHA");
  if (bGBufferLike) {
    if (eCategory > 9) {
      RW_ASSERT_TEXT("false && \"Missing implementation!\"");
      return false;
    }
    if (bBillboardOrLine) {
      materialError(__FILE__, __LINE__,
                    "Error:' material '" + sName + "' specifies invalid pass '" + sPass + "'");
      RW_ASSERT_TEXT("false");
      return false;
    }
    // Numbers as in getPermutationDefine: G-buffer and depth for everyone, the preview not for
    // assets and texts, and the visualization for neither these nor characters.
    if (bAsset || bText)
      perms = {1, 0};
    else if (bCharacter)
      perms = {1, 0, 4};
    else
      perms = {1, 0, 4, 3};
    if (is("GBUFFER")) {
      // For blocks, parts and slants the even bits 26 to 36 (0x1554000000) go with GBUFFER, and
      // the odd bits 27 to 37 (0x2AA8000000) with BACKFACE and ALPHA.
      mask = bAsset || bText ? 0x822 : bCharacter ? 0x402 : bBlock ? 0x1554000202ull : 0x1554000402ull;
    } else {
      // This define is all that separates ALPHA from BACKFACE. It also makes permutationDefines
      // keep the pixel shader in the depth permutation, so that cut-out pixels write no depth.
      if (is("ALPHA")) defines.add("PS_ALPHA_CUTOFF");
      mask = bAsset || bText || bCharacter ? 0x101 : bBlock ? 0x2AA8004002ull : 0x2AA8000101ull;
    }
  } else if (is("OCCLUDER")) {
    perms = {0};
    mask = 0x20;
  } else if (is("TRANSLUCENT")) {
    perms = {1, 4};
    mask = 0x10000;
    defines.add("PS_MATERIAL_TRANSLUCENT");
  } else if (is("TRANSLUCENT_SELF_FILLING")) {
    // TRANSLUCENT with the depth permutation and the queue bit 0x40 added.
    perms = {1, 0, 4};
    mask = 0x10040;
    defines.add("PS_MATERIAL_TRANSLUCENT");
  } else if (is("FLOATER")) {
    perms = {1};
    mask = 0x8000;
  } else if (is("MESH_DECAL")) {
    perms = {1};
    mask = 0x20000;
    defines.add("PS_MESH_DECAL");
  } else if (is("MESH_DECAL_TRANSPARENT")) {
    perms = {1};
    mask = 0x40000;
    defines.add("PS_MESH_DECAL");
    defines.add("PS_GBUFFER_BLEND");
  } else if (is("ADDITIVE")) {
    perms = {2};
    mask = 0x2000000;
  } else if (is("LIGHT_CONE")) {
    perms = {2};
    mask = 0x2000000;
    defines.add("LIGHT_CONE");
    defines.add("TRANSFER_SCREEN_UV");
  } else if (is("HOLOGRAM")) {
    perms = {2};
    mask = 0x2000000;
    defines.add("PS_HOLOGRAM");
    defines.add("PS_EFFECT_PARAMS");
    defines.add("TRANSFER_SCREEN_UV");
  } else if (is("BACKGROUND")) {
    perms = {2};
    mask = 0x20000000000ull;
  } else if (is("TRANSPARENT")) {
    perms = {2};
    mask = bBillboardOrLine ? 0x14000000018ull : 0x4000000000ull;
  } else if (is("EDITOR_TRANSFORM_TOOL")) {
    perms = {2};
    mask = 0x10000000010ull;
    defines.add("PS_EDITOR_TRANSFORM_TOOL");
  } else if (is("CONNECT_OVERLAY")) {
    perms = {2};
    mask = 0x10;
    defines.add("PS_CONNECT_OVERLAY");
  } else if (is("WATER")) {
    perms = {7, 0};
    mask = 0x800000;
    defines.add("TRANSFER_SCREEN_UV");
  } else if (is("WATER_ALPHA")) {
    perms = {7, 0};
    mask = 0x1000000;
    defines.add("TRANSFER_SCREEN_UV");
    defines.add("PS_ALPHA_CUTOFF");
  } else if (is("GLASS")) {
    // The glass colour and glass final permutations, and depth. Blocks, parts and slants also get
    // the visualization permutation, along with the odd queue bits 27 to 37.
    perms = {5, 6, 0};
    const bool bOther =
        eCategory == MaterialCategory_Parts || eCategory == MaterialCategory_PartsFulltransform ||
        eCategory == MaterialCategory_Slants || eCategory == MaterialCategory_SlantsFulltransform;
    if (bBlock) {
      perms.push_back(3);
      mask = 0x600000ull | 0x2AA8000000ull;
    } else if (bOther) {
      perms.push_back(3);
      mask = 0x80000ull | 0x2AA8000000ull;
    } else {
      mask = 0x80000;
    }
  } else if (is("VISUALIZATION")) {
    // The mask covers bits 26 to 37 without a gap, so it holds the queues of both the GBUFFER and
    // the BACKFACE sets. CONNECT_OVERLAY_VISUALIZATION takes just the odd ones.
    perms = {3, 0};
    mask = 0x3FFC000000ull;
  } else if (is("CONNECT_OVERLAY_VISUALIZATION")) {
    perms = {3, 0};
    mask = 0x2AA8000000ull;
    defines.add("PS_CONNECT_OVERLAY");
  } else if (is("EDITOR_GRID")) {
    perms = {9};
    mask = 0x8000000000ull;
    defines.add("VS_GRID_COLOR");
    defines.add("PS_EDITOR_GRID");
  } else {
    // An unknown pass leaves the permutations empty and the mask 0, as loadMaterialList passed
    // them in, so it ends in the error return below.
    RW_ASSERT_TEXT("false && \"Unimplemented!\"");
  }
  if (perms.empty()) RW_ASSERT_TEXT("out_vecPermutations.size()");
  if (mask == 0) RW_ASSERT_TEXT("out_uRenderQueueMask != 0");
  if (!perms.empty() && mask != 0) return true;
  materialError(__FILE__, __LINE__, "Error:' material '" + sName + "' has no permutations or render queues!");
  return false;
}

// What loadMaterialList gathers from one JSON entry, shared by the base material and its variants.
// pJson points at values that live no longer than the loop turn that made the Entry, so an Entry
// must not be kept beyond it.
struct MaterialManager::Entry {
  uint32_t eCategory = 0;
  std::string sKey;
  std::string sShader, sVertex, sPixel;
  MaterialDefineSet defines;
  std::vector<uint32_t> vecPermutations;
  uint64_t uMask = 0;
  uint32_t uFlags = 0;
  uint32_t uPoseCount = 0;
  // addMaterial compares a mask with this one to tell the base material from a variant.
  uint64_t uBaseSemantic = 0;
  bool bSkipOptimization = false;
  bool bColour = false, bDither = false, bTangents = false, bInstanceAsg = false, bWorldPosition = false;
  std::vector<InputElement> vecInstance;
  const Json::Value* pJson = nullptr;
};

// Creates the materials of one list. A file that cannot be read or a pass that is refused calls
// setError and ends this list; materials made before that stay, and registerShaders goes on with
// the other lists.
void MaterialManager::loadMaterialList(uint32_t eCategory, const std::string& sPath,
                                       const std::string& sDefaultShader, uint32_t uMode,
                                       bool bSkipOptimization,
                                       const std::vector<std::string>& vecExtraDefines) {
  Json::Value root;
  if (!loadJsonFile(sPath, root)) {
    setError();
    return;
  }
  if (!root.isObject()) {
    materialError(__FILE__, __LINE__,
                  "Error: Failed to read material list '" + sPath + "' root is not object !");
    setError();
    return;
  }
  std::vector<std::string> vecNames = root.getMemberNames();
  // The order of the names settles the ids that addMaterial hands out, so the same lists give the
  // same ids in every run.
  std::sort(vecNames.begin(), vecNames.end());
  for (const std::string& sKey : vecNames) {
    const Json::Value& value = root[sKey];
    // An entry that is not an object is read as an empty one and takes every default: the list's
    // shader, mainVS, commonPS, the GBUFFER pass and shadows on.
    const Json::Value empty(Json::objectValue);
    const Json::Value& object = value.isObject() ? value : empty;
    auto text = [&object](const char* pKey, const std::string& sDefault) {
      const Json::Value& member = object[pKey];
      return member.isString() ? member.asString() : sDefault;
    };
    Entry entry;
    entry.eCategory = eCategory;
    entry.sKey = sKey;
    entry.sShader = text("shader", sDefaultShader);
    entry.sVertex = text("vs", "mainVS");
    entry.sPixel = text("ps", "commonPS");
    const std::string sPass = text("pass", "GBUFFER");
    const bool bShadows = !object["shadows"].isBool() || object["shadows"].asBool();
    entry.pJson = &object;
    const uint64_t uPassHash = hashString(sPass);
    const Json::Value& defines = object["defines"];
    if (defines.isArray())
      for (const Json::Value& define : defines)
        entry.defines.add(define.isString() ? define.asString() : define.toStyledString());
    for (const std::string& sExtra : vecExtraDefines)
      entry.defines.add(sExtra);
    if (!getPassPermutations(sKey, eCategory, uPassHash, sPass, entry.vecPermutations, entry.defines,
                             entry.uMask)) {
      setError();
      return;
    }
    if (eCategory == MaterialCategory_Asset) {
      // Assets in any of these queues also get an impostor. GBUFFER's 0x822 shares the bit 0x800
      // with this mask, while WATER's 0x800000 and GLASS's 0x80000 share none.
      if (entry.uMask & 0x6DF00) entry.vecPermutations.push_back(ShaderPermutation_Impostor);
      entry.vecPermutations.push_back(ShaderPermutation_Wireframe);
    } else if (eCategory == MaterialCategory_Characters && (uMode == 1 || uMode == 3)) {
      entry.vecPermutations.push_back(ShaderPermutation_CharacterIcon);
    }
    // Queue bits 0 and 1 are the shadow ones: with shadows off, 0x402 becomes 0x400.
    if (!bShadows) entry.uMask &= ~uint64_t(3);
    MaterialDefineSet& set = entry.defines;
    // Poses count only as an unbroken run from pose 0. With pose 0 and pose 2 set but not pose 1,
    // the define of pose 2 is removed and the count is 1. The count must fit the defines, because
    // vertexInputs adds one vertex stream per pose.
    if (!set.contains("VS_POSE_0_ANIM")) {
      set.remove("VS_POSE_1_ANIM");
      set.remove("VS_POSE_2_ANIM");
    } else {
      entry.uFlags |= 0x2;
      entry.uPoseCount = 1;
      if (!set.contains("VS_POSE_1_ANIM")) {
        set.remove("VS_POSE_2_ANIM");
      } else {
        entry.uPoseCount = set.contains("VS_POSE_2_ANIM") ? 3 : 2;
      }
    }
    // Renderer-side flags taken from the defines. The two scroll defines share one bit, as do the
    // two step defines, so the flag tells that some texture coordinate moves but not which one.
    const std::pair<const char*, uint32_t> arrFlags[] = {{"VS_SKEL_ANIM", 0x4},
                                                         {"VS_TRANSFORM_BUFFER", 0x200},
                                                         {"VS_UV_ANIM", 0x8},
                                                         {"PS_CUSTOM_TILING", 0x10},
                                                         {"PS_MATERIAL_ANISO", 0x20},
                                                         {"PS_MATERIAL_SKIN", 0x400},
                                                         {"PS_MATERIAL_TRANSLUCENT", 0x40},
                                                         {"PARALLAX_PLANE", 0x80},
                                                         {"LIGHT_CONE", 0x100},
                                                         {"VS_UV0_SCROLL", 0x2000},
                                                         {"VS_UV1_SCROLL", 0x2000},
                                                         {"VS_UV0_STEP", 0x4000},
                                                         {"VS_UV1_STEP", 0x4000}};
    for (const auto& [pDefine, uBit] : arrFlags)
      if (set.contains(pDefine)) entry.uFlags |= uBit;
    if (eCategory == MaterialCategory_Characters) entry.uFlags |= 0x1000;
    // For mesh categories this has to stay the same test as the one below that adds
    // VS_INPUT_TANGENTS; otherwise a shader would be told to pass on tangents it does not read, or
    // the reverse.
    entry.bTangents =
        set.contains("PS_TERRAIN_WATER") || set.contains("PS_NOR_TEX") || set.contains("PS_MATERIAL_ANISO");
    entry.bWorldPosition = set.contains("PS_TERRAIN_WATER");
    entry.bColour = eCategory != MaterialCategory_Characters;
    entry.bDither = eCategory == MaterialCategory_Asset;
    entry.bInstanceAsg = eCategory == MaterialCategory_Text;
    entry.vecInstance = instanceLayout(eCategory);
    entry.bSkipOptimization = bSkipOptimization;
    uint64_t uBase = 0;
    if (hasMeshInputs(eCategory)) {
      // The starting mask of the vertex data; the tests below add 0x4 for the second texture
      // coordinate, 0x20 for tangents, 0x80 for colour and 0x100 for skinning. A material with
      // PS_AO_TEX and PS_NOR_TEX ends at 0x1043 | 0x4 | 0x20 = 0x1067. The matching VS_INPUT_
      // defines are set along with the bits so that shader and layout agree.
      uBase = 0x1043;
      if (eCategory == MaterialCategory_PartsFulltransform) set.remove("VS_SKEL_ANIM");
      if (set.contains("VS_SKEL_ANIM")) uBase |= 0x100;
      // The first three need the second coordinate by themselves. For the other textures both
      // defines must be there: PS_ASG_UV1 without PS_ASG_TEX asks for nothing.
      const bool bUv1 = set.contains("PS_AO_TEX") || set.contains("PS_LIGHT_MAP") ||
                        set.contains("PS_DIF_UV1") ||
                        (set.contains("PS_ASG_TEX") && set.contains("PS_ASG_UV1")) ||
                        (set.contains("PS_AGS_TEX") && set.contains("PS_AGS_UV1")) ||
                        (set.contains("PS_NOR_TEX") && set.contains("PS_NOR_UV1")) ||
                        (set.contains("PS_NOR_D_TEX") && set.contains("PS_NOR_D_UV1"));
      if (bUv1) {
        uBase |= 0x4;
        set.add("VS_INPUT_UV1");
      }
      if (set.contains("PS_NOR_TEX") || set.contains("PS_MATERIAL_ANISO") ||
          set.contains("PS_TERRAIN_WATER")) {
        uBase |= 0x20;
        set.add("VS_INPUT_TANGENTS");
      }
      // One match is enough, since each of these defines leads to the same colour input.
      for (const char* pDefine :
           {"VS_WIND_SOFT", "VS_OCCLUSION_CHANNEL_R", "VS_OCCLUSION_CHANNEL_G", "VS_OCCLUSION_CHANNEL_B",
            "VS_OCCLUSION_CHANNEL_A", "PS_MATERIAL_FOILAGED", "VS_WIND_BASE"}) {
        if (set.contains(pDefine)) {
          uBase |= 0x80;
          set.add("VS_INPUT_COLOR");
          break;
        }
      }
    }
    entry.uBaseSemantic = uBase;
    createMaterial(entry, uBase);
    // A variant draws the same material with meshes whose vertices hold more than it reads. The
    // mask changes the input layout and the vertex stride; the defines stay those of the base.
    if (uBase != 0) {
      std::vector<uint64_t> vecDone;
      // Runs through the combinations of the four optional bits. From base 0x1043 this makes 15
      // variants. From 0x1067, which already holds 0x4 and 0x20, many turns give a mask seen
      // before and just three remain: with 0x80, with 0x100 and with both.
      for (uint32_t i = 0; i < 16; ++i) {
        uint64_t uMask = uBase;
        if (i & 1) uMask |= 0x4;
        if (i & 2) uMask |= 0x20;
        if (i & 4) uMask |= 0x80;
        if (i & 8) uMask |= 0x100;
        if (uMask == uBase || std::find(vecDone.begin(), vecDone.end(), uMask) != vecDone.end()) continue;
        vecDone.push_back(uMask);
        createMaterial(entry, uMask);
      }
    }
  }
}

// Builds the per-vertex part of the layout, which starts in slot 0. It may also add a define to
// the entry, so it has to run before the entry's pipelines are described.
std::vector<InputElement> MaterialManager::vertexInputs(Entry& entry, uint64_t uMask) {
  std::vector<InputElement> vecVertex;
  switch (entry.eCategory) {
  case MaterialCategory_Blocks:
    vecVertex = {element("POSITION", 0, R16G16B16A16_SINT, 0, true),
                 element("COLORNORMALTILING", 0, R32_UINT, 0, true)};
    break;
  case MaterialCategory_Text:
    vecVertex = {element("POSITION", 0, R16G16_FLOAT, 0, true), element("UV", 0, R16G16_FLOAT, 0, true)};
    break;
  case MaterialCategory_Slants:
  case MaterialCategory_SlantsFulltransform:
    vecVertex = {element("POSITION", 0, R32G32B32_FLOAT, 0, true),
                 element("ORIENT", 0, R32G32B32_UINT, 0, true), element("INDICES", 0, R32G32_UINT, 0, true),
                 element("TEXCOORD", 0, R32G32_FLOAT, 0, true)};
    break;
  case MaterialCategory_Billboards:
    vecVertex = {element("POSITION", 0, R32G32B32A32_FLOAT, 0, true)};
    break;
  // Lines have no per-vertex input: both ends and the colour come from the instance data.
  case MaterialCategory_Lines:
    break;
  default:
    vecVertex = MeshVertexFormat::getVertexLayout(uMask);
    // Slots 0 and 1 are taken by the mesh and the instances, so pose 1 is read from slot 2, pose 2
    // from slot 3 and so on. The semantic index is k because index 0 belongs to the mesh itself.
    // Pose positions follow the mask's 0x1000 bit: half floats with it, full floats without.
    for (uint32_t k = 1; k <= entry.uPoseCount; ++k) {
      vecVertex.push_back(element("POSITION", uint8_t(k),
                                  (uMask & 0x1000) ? R16G16B16A16_FLOAT : R32G32B32_FLOAT, uint8_t(k + 1),
                                  true));
      vecVertex.push_back(element("NORMAL", uint8_t(k), R16G16B16A16_FLOAT, uint8_t(k + 1), true));
    }
    if (entry.eCategory == MaterialCategory_Parts && entry.bSkipOptimization)
      entry.defines.add("VS_SKIP_OPTIMIZATION");
    break;
  }
  return vecVertex;
}

// Takes ownership of a new material in m_vecMaterials and files it in its category's map: a
// variant under its variant key, the base material under its plain name as well. The pipeline
// slots are still null here; createMaterial fills them next.
Material* MaterialManager::addMaterial(const Entry& entry, uint64_t uMask,
                                       const std::vector<InputElement>& vecVertex) {
  auto pOwned = std::make_unique<Material>();
  Material* pMaterial = pOwned.get();
  m_vecMaterials.push_back(std::move(pOwned));
  pMaterial->uFlags = entry.uFlags;
  auto& map = m_arrMaterialMap[entry.eCategory];
  if (uMask == entry.uBaseSemantic) {
    pMaterial->uFlags |= 0x1;
    // The lookup makes an empty slot for a new name, so a filled one means the name is already
    // loaded in this category, as when registerShaders runs again without clearMaterials before
    // it.
    Material*& pSlot = map[hashString(entry.sKey)];
    if (pSlot != nullptr) RW_ASSERT_TEXT("m_arrMaterialMap[eCategory][XXH3String( sName )] == nullptr");
    pSlot = pMaterial;
    pMaterial->sName = entry.sKey;
  } else {
    // The mask is appended in decimal: the variant 0x1047 of "stone" is named "stone4167".
    pMaterial->sName = entry.sKey + std::to_string(uMask);
  }
  Material*& pVariantSlot = map[variantKey(entry.sKey, uMask)];
  if (pVariantSlot != nullptr)
    RW_ASSERT_TEXT("m_arrMaterialMap[eCategory][XXH3String( sName, XXH3Type( uSemantic ) )] == nullptr");
  pVariantSlot = pMaterial;
  pMaterial->uId = m_uNextId++;
  pMaterial->eCategory = static_cast<uint8_t>(entry.eCategory);
  pMaterial->uRenderQueueMask = entry.uMask;
  pMaterial->uSemantic = uMask;
  pMaterial->uPoseCount = entry.uPoseCount;
  // For texts the instance is 48 + 4 + 4 = 56 bytes and the vertex 4 + 4 = 8. Both strides have to
  // be whole four-byte words, so an added 16-bit element needs a partner.
  pMaterial->uInstanceStride = getInputElementBits(entry.vecInstance) / 8;
  pMaterial->uVertexStride = getInputElementBits(vecVertex) / 8;
  if ((pMaterial->uInstanceStride & 3) != 0) RW_ASSERT_TEXT("( pMaterial->uInstanceStride & 3 ) == 0");
  if ((pMaterial->uVertexStride & 3) != 0) RW_ASSERT_TEXT("( pMaterial->uVertexStride & 3 ) == 0");
  // Copied, because the JSON document ends with loadMaterialList while the material lives on.
  if (entry.pJson && entry.pJson->isMember("custom"))
    pMaterial->custom = std::make_unique<Json::Value>((*entry.pJson)["custom"]);
  return pMaterial;
}

// Works on a copy of the entry's defines, so what one permutation adds or removes does not reach
// the next. The TRANSFER_ defines choose what the vertex stage hands to the pixel stage.
// out_bDepthOnly tells the caller to leave the pixel shader out.
MaterialDefineSet MaterialManager::permutationDefines(const Entry& entry, uint32_t uPermutation,
                                                      bool& out_bDepthOnly) {
  MaterialDefineSet set = entry.defines;
  set.add(getPermutationDefine(uPermutation));
  // The visualization drops these shading maps. VS_INPUT_UV1 stays even if PS_AO_TEX was what
  // asked for it, so the shader still matches the vertex layout, which was settled before.
  if (uPermutation == ShaderPermutation_Visualization)
    for (const char* pDefine : {"PS_FBDRF_DIF", "PS_LIGHT_CAP", "PS_LIGHT_CAP_MASKED", "PS_MAT_CAP_DIF",
                                "PS_MAT_CAP_MASKED", "PS_MAT_CAP_MASKED_GLOW", "PS_TRANSLUCENT_MAP_DIF",
                                "PS_TRANSLUCENT_MAP_MUL", "PS_TRANSLUCENT_MAP_ADD", "PS_AO_TEX"})
      set.remove(pDefine);
  out_bDepthOnly = false;
  // Used by every permutation except depth and glass colour, which hand on less.
  auto commonTransfers = [&] {
    set.add("TRANSFER_VIEW_POSITION");
    set.add("TRANSFER_UV0");
    set.add("TRANSFER_NORMAL");
    if (set.contains("VS_INPUT_UV1")) set.add("TRANSFER_UV1");
    if (entry.bTangents) set.add("TRANSFER_TANGENTS");
    if (entry.bInstanceAsg) set.add("TRANSFER_INSTANCE_ASG");
    if (entry.bWorldPosition) set.add("TRANSFER_WORLD_POSITION");
    if (entry.bColour) {
      set.add("TRANSFER_COLOR");
      if (set.contains("PS_MATERIAL_FOILAGED")) set.add("VS_OCCLUSION_CHANNEL_G");
    }
    if (set.contains("PS_MATERIAL_FOILAGED") || set.contains("VS_OCCLUSION_CHANNEL_R") ||
        set.contains("VS_OCCLUSION_CHANNEL_G") || set.contains("VS_OCCLUSION_CHANNEL_B") ||
        set.contains("VS_OCCLUSION_CHANNEL_A"))
      set.add("TRANSFER_OCCLUSION");
    if (set.contains("PS_MESH_DECAL") || set.contains("PS_BEND_GBUFFER_NORMAL") ||
        set.contains("PS_MATERIAL_TRANSLUCENT"))
      set.add("TRANSFER_SCREEN_UV");
  };
  switch (uPermutation) {
  // Plain depth needs no pixel shader at all. With an alpha cutoff the pixel stage has to run to
  // drop pixels, and for that it needs the texture coordinate.
  case ShaderPermutation_Depth:
    if (set.contains("PS_ALPHA_CUTOFF"))
      set.add("TRANSFER_UV0");
    else
      out_bDepthOnly = true;
    break;
  case ShaderPermutation_GlassColor:
    set.add("TRANSFER_SCREEN_UV");
    set.add("TRANSFER_UV0");
    if (entry.bColour) set.add("TRANSFER_COLOR");
    break;
  case ShaderPermutation_Visualization:
  case ShaderPermutation_Water:
    set.add("TRANSFER_SCREEN_UV");
    commonTransfers();
    break;
  case ShaderPermutation_GBuffer:
    if (entry.bDither) set.add("TRANSFER_DITHER");
    commonTransfers();
    break;
  default:
    commonTransfers();
    break;
  }
  return set;
}

// Fills the twelve slots of one permutation, four reflection levels by three shader qualities, so
// that a draw can index any combination. Most slots share a pipeline. Permutation 1 at level 2 and
// quality 1 is slot (1 * 4 + 2) * 3 + 1 = 19.
void MaterialManager::createPermutationPipelines(Material& material, const Entry& entry,
                                                 uint32_t uPermutation,
                                                 const std::vector<InputElement>& vecLayout) {
  bool bDepthOnly = false;
  const MaterialDefineSet set = permutationDefines(entry, uPermutation, bDepthOnly);
  ShaderDesc desc;
  desc.sVertexShader = entry.sVertex;
  desc.sPixelShader = bDepthOnly ? std::string() : entry.sPixel;
  desc.sPath = entry.sShader;
  desc.vecDefines = set.list();
  desc.vecInputElements = vecLayout;
  if (uPermutation == ShaderPermutation_GlassFinal || uPermutation == ShaderPermutation_Water) {
    // One pipeline per reflection level, the same at every shader quality.
    for (uint32_t r = 0; r < 4; ++r) {
      ShaderDesc reflection = desc;
      reflection.vecDefines.push_back(kReflectionDefines[r]);
      Pipeline* pPipeline = PipelineCache::createPipeline(reflection);
      for (uint32_t q = 0; q < 3; ++q)
        material.arrPipelines[materialPipelineIndex(uPermutation, r, q)] = pPipeline;
    }
    return;
  }
  Pipeline* pX = PipelineCache::createPipeline(desc);
  Pipeline* pL = nullptr;
  const bool bSkin = uPermutation == ShaderPermutation_GBuffer && set.contains("PS_MATERIAL_SKIN");
  if (uPermutation == ShaderPermutation_Visualization || bSkin) {
    ShaderDesc low = desc;
    low.vecDefines.push_back("PS_SHADER_QUALITY_LOW");
    pL = PipelineCache::createPipeline(low);
  }
  // These permutations do not depend on the reflection level, so the four levels repeat the same
  // choice. The low-quality pipeline, where there is one, serves quality 0, and for a skin
  // material in the G-buffer quality 1 too. Quality 2 always gets the full one.
  for (uint32_t r = 0; r < 4; ++r) {
    material.arrPipelines[materialPipelineIndex(uPermutation, r, 0)] = pL ? pL : pX;
    material.arrPipelines[materialPipelineIndex(uPermutation, r, 1)] = bSkin ? pL : pX;
    material.arrPipelines[materialPipelineIndex(uPermutation, r, 2)] = pX;
  }
}

// Makes one material for one vertex mask, with the pipelines of each of the entry's permutations.
// vertexInputs comes first because it may add VS_SKIP_OPTIMIZATION to the entry, and the pipelines
// must see it. The cast is allowed since the entry is a non-const local of loadMaterialList.
void MaterialManager::createMaterial(const Entry& entryIn, uint64_t uMask) {
  Entry& entry = const_cast<Entry&>(entryIn);
  const std::vector<InputElement> vecVertex = vertexInputs(entry, uMask);
  // The pipeline takes vertex and instance elements as one layout, while addMaterial gets the
  // vertex part alone, because the two strides belong to separate buffers.
  std::vector<InputElement> vecLayout = vecVertex;
  vecLayout.insert(vecLayout.end(), entry.vecInstance.begin(), entry.vecInstance.end());
  Material* pMaterial = addMaterial(entry, uMask, vecVertex);
  for (uint32_t uPermutation : entry.vecPermutations)
    if (uPermutation < kMaterialPermutations)
      createPermutationPipelines(*pMaterial, entry, uPermutation, vecLayout);
}

// Registers the programs that no material list names. Those drawn through a member keep their
// pipeline there; the rest are left to the PipelineCache. It reads the layouts and decal sets that
// the constructor put in m_inputs.
void MaterialManager::registerFixedPrograms() {
  m_pImpostorPipeline = registerProgram(shaderFile("main_impostor"), kStandard, {"GBUFFER"}, [] {
    return std::vector<InputElement>{
        element("DATA", 0, R32G32_UINT, 0, false),       element("LTW", 0, R16G16_FLOAT, 0, false),
        element("LTW", 1, R16G16B16A16_FLOAT, 0, false), element("LTW", 2, R16G16B16A16_FLOAT, 0, false),
        element("POS", 0, R32G32_FLOAT, 0, false),       element("VIEW_DIR", 0, R32G32B32_FLOAT, 0, false)};
  }());
  // The depth version takes the layout from the first pipeline's description, so the same instance
  // buffer feeds both.
  const std::vector<InputElement> vecImpostor =
      m_pImpostorPipeline ? m_pImpostorPipeline->desc.vecInputElements : std::vector<InputElement>{};
  m_pImpostorDepthPipeline = registerProgram(shaderFile("main_impostor"), kStandard, {"DEPTH"}, vecImpostor);
  // Nine optional defines make 512 combinations, which is why these are registered on demand
  // instead of being compiled at start-up.
  registerProgramDefineCombinationsOnDemand(shaderFile("forward_particles"), kStandard,
                                            {"SHADOWS", "OUTDOOR_FOG", "CUTOFF", "PS_BLEND_ADD",
                                             "PS_ADDITIVE_BLEND", "NORMALS", "VS_AMBIENT_LIGHT",
                                             "VS_TYPE_SPRITE", "VS_TYPE_AXIAL_SELF"},
                                            particleLayout(), {"FORWARD"});
  m_pParticlePreviewPipeline = registerProgram(
      shaderFile("forward_particles"), kStandard,
      {"PREVIEW", "CUTOFF", "PS_BLEND_ADD", "PS_ADDITIVE_BLEND", "VS_TYPE_SPRITE", "VS_TYPE_AXIAL_SELF"},
      particleLayout());
  m_pSkyPipeline =
      registerProgram(shaderFile("main_sky"), kStandard, {"FORWARD"}, MeshVertexFormat::getVertexLayout(3));
  const std::vector<InputElement> vecSurface = {element("HEIGHT", 0, R32G32_FLOAT, 0, true),
                                                element("NORMAL", 0, R16G16B16A16_SNORM, 0, true),
                                                element("COLOR", 0, R8G8B8A8_UINT, 0, true)};
  m_pTerrainSurfacePipeline =
      registerProgram(shaderFile("main_terrain_surface"), kStandard, {"GBUFFER"}, vecSurface);
  // The depth pipeline keeps the layout of the colour one, so both passes can draw from one vertex
  // buffer.
  m_pTerrainSurfaceDepthPipeline =
      registerProgram(shaderFile("main_terrain_surface"), kDepthOnly, {"DEPTH"}, vecSurface);
  const std::vector<InputElement> vecEditorSurface = {element("NORMAL", 0, R32G32B32_FLOAT, 0, true),
                                                      element("HEIGHT", 0, R32_FLOAT, 0, true),
                                                      element("COLOR", 0, R8G8B8A8_UNORM, 0, true)};
  m_pEditorTerrainSurfacePipeline =
      registerProgram(shaderFile("main_editor_terrain_surface"), kStandard, {"GBUFFER"}, vecEditorSurface);
  m_pEditorTerrainSurfaceDepthPipeline =
      registerProgram(shaderFile("main_editor_terrain_surface"), kDepthOnly, {"DEPTH"}, vecEditorSurface);
  // Four programs: G-buffer and depth, each with and without VS_LOD. VS_LOD has to go with the LOD
  // layout, as its vertices differ from the normal ones.
  registerProgram(shaderFile("main_voxel_terrain"), kStandard, {"GBUFFER"}, m_inputs.vecVoxelLayout);
  registerProgram(shaderFile("main_voxel_terrain"), kDepthOnly, {"DEPTH"}, m_inputs.vecVoxelLayout);
  registerProgram(shaderFile("main_voxel_terrain"), kStandard, {"GBUFFER", "VS_LOD"},
                  m_inputs.vecVoxelLodLayout);
  registerProgram(shaderFile("main_voxel_terrain"), kDepthOnly, {"DEPTH", "VS_LOD"},
                  m_inputs.vecVoxelLodLayout);
  const std::vector<InputElement> vecClutterInstance = {
      element("WORLD_POSITION_XY", 0, R32G32_FLOAT, 1, false),
      element("WORLD_NORMAL_POSITION_Z", 0, R16G16B16A16_FLOAT, 1, false),
      element("COLOR_INDEX", 0, R32_UINT, 1, false)};
  std::vector<InputElement> vecClutter = {element("POSITION", 0, R16G16B16A16_FLOAT, 0, true),
                                          element("TEXCOORD", 0, R16G16_FLOAT, 0, true),
                                          element("NORMAL", 0, R16G16B16A16_FLOAT, 0, true)};
  vecClutter.insert(vecClutter.end(), vecClutterInstance.begin(), vecClutterInstance.end());
  m_pClutterPipeline = registerProgram(shaderFile("main_clutter"), kStandard, {"GBUFFER"}, vecClutter);
  // Impostors have no mesh stream, so the instance elements move from slot 1 to slot 0. The change
  // is made on a copy, as vecClutter was built from the same list.
  std::vector<InputElement> vecClutterImpostor = vecClutterInstance;
  for (InputElement& e : vecClutterImpostor)
    e.uInputSlot = 0;
  m_pClutterImpostorPipeline =
      registerProgram(shaderFile("main_clutter_impostor"), kStandard, {"GBUFFER"}, vecClutterImpostor);
  m_pDebugDrawerPipeline = registerProgram(
      shaderFile("main_debug_drawer"), kStandard, {},
      {element("POSITION", 0, R32G32B32_FLOAT, 0, true), element("COLOR", 0, R8G8B8A8_UNORM, 0, true)});

  // For each shader quality this makes 4 * 4 + 4 fullscreen light programs, 3 * 2 + 2 for
  // spotlights and 2 for point lights: 30 per quality, 90 in all. One more optional define in the
  // fullscreen group would double its 20.
  for (const char* pQuality : kShaderQualityDefines) {
    for (const char* pShadow : kShadowDefines)
      registerProgramDefineCombinations(shaderFile("light_main"), kFullscreen,
                                        {"PS_CAMERA_LIGHT", "PS_AMBIENT_LIGHT"}, {},
                                        {pShadow, pQuality, "PS_DIRECTIONAL_LIGHT"});
    registerProgramDefineCombinations(shaderFile("light_main"), kFullscreen,
                                      {"PS_CAMERA_LIGHT", "PS_AMBIENT_LIGHT"}, {}, {pQuality});
    // Starts at 1 because a spotlight with shadows off is the program below, registered without
    // the SHADOWS define.
    for (uint32_t s = 1; s < 4; ++s)
      registerProgramDefineCombinations(shaderFile("light_spotlight"), kStandard, {"ADDITIVE"},
                                        lightVolumeLayout(), {"SHADOWS", kShadowDefines[s], pQuality});
    registerProgramDefineCombinations(shaderFile("light_spotlight"), kStandard, {"ADDITIVE"},
                                      lightVolumeLayout(), {pQuality});
    registerProgramDefineCombinations(shaderFile("light_pointlight"), kStandard, {"ADDITIVE"},
                                      lightVolumeLayout(), {pQuality});
  }
  registerProgramPerDefine(shaderFile("post_ssao"), kFullscreen,
                           {kSsaoDefines[0], kSsaoDefines[1], kSsaoDefines[2]}, {}, {});
  // Levels 0 to 2 have two optional defines, so four programs each. Level 3 adds global
  // illumination and has eight. That is 20 for each fog kind and 120 for the six.
  for (const char* pFog : kFogDefines)
    for (uint32_t r = 0; r < 4; ++r) {
      std::vector<std::string> vecOptional = {"PS_ADDITIONAL_SHADOWS", "PS_AMBIENT_OCCLUSION"};
      if (r == 3) vecOptional.push_back("PS_GLOBAL_ILLUMINATION");
      registerProgramDefineCombinations(shaderFile("post_composition"), kFullscreen, vecOptional, {},
                                        {pFog, kReflectionDefines[r]});
    }
  m_pCubeMapCompositionPipeline = registerProgram(shaderFile("cube_map_composition"), kFullscreen, {}, {});
  registerProgramDefineCombinations(shaderFile("cube_map_face_composition"), kFullscreen,
                                    {"PS_DIRECTIONAL_LIGHT", "PS_AMBIENT_LIGHT", "PS_DYNAMIC_LIGHT"}, {}, {});
  m_pBloomPipeline = registerProgram(shaderFile("post_bloom"), kFullscreen, {}, {});
  m_pAddBloomPipeline = registerProgram(shaderFile("post_add_bloom"), kFullscreen, {}, {});
  m_pAddBloomNoisePipeline = registerProgram(shaderFile("post_add_bloom_noise"), kFullscreen, {}, {});
  m_pGodraysPipeline = registerProgram(shaderFile("post_godrays"), kFullscreen, {}, {});
  m_pFxaaPipeline = registerProgram(shaderFile("post_fxaa"), kStandard, {}, {});
  // With kSeparable the member holds the mainVerticalPS pipeline, the last one made; the
  // horizontal one is created too but not stored here. The two lines below work the same way.
  m_pBlurPipeline = registerProgram(shaderFile("post_blur"), kSeparable, {}, {});
  m_pSmartBlurPipeline = registerProgram(shaderFile("post_smart_blur"), kSeparable, {}, {});
  m_pDofPipeline = registerProgram(shaderFile("post_dof"), kSeparable, {}, {});
  m_pCopyPipeline = registerProgram(shaderFile("post_copy"), kFullscreen, {}, {});
  m_pCopyDepthPipeline = registerProgram(shaderFile("post_copy_depth"), kFullscreen, {}, {});
  m_pCopyBrightnessPipeline = registerProgram(shaderFile("post_copy_brightness"), kFullscreen, {}, {});
  registerProgram(shaderFile("post_downsample"), kDownsample, {}, {});
  // One program for each of the nine define lists set up in the constructor, all reading a single
  // four-float position.
  registerProgramDefineSets(shaderFile("main_decals"), kStandard, m_inputs.vecDecalDefineSets,
                            {element("POSITION", 0, R32G32B32A32_FLOAT, 0, true)});
  m_pGuiBlurryBackgroundPipeline =
      registerProgram(shaderFile("gui_blurry_background"), kStandard, {}, guiLayout());
  m_pGuiTextureBoxArrayPipeline =
      registerProgram(shaderFile("gui_texture_box_array"), kStandard, {}, guiLayout());
}

// The order of the steps matters. The shader files are scanned before any program is described,
// and the input layouts come after the wait because D3D11 checks a layout against compiled vertex
// shader code. Returns 0 when done and also when there is no device, or the scan's error code;
// errors in the material lists end in an exception.
int32_t MaterialManager::registerShaders(uint32_t uMode) {
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  if (!pDevice) return 0;
  const auto start = std::chrono::steady_clock::now();
  if (const int32_t iResult = rend::ShaderCompiler::scanShaderFiles(*pDevice); iResult != 0) return iResult;
  // Mode 2 never skips optimization and mode 3 always does; in other modes isIntelAdapter decides.
  // The flag has an effect on the parts category alone, where vertexInputs turns it into a define.
  const bool bSkipOptimization = uMode != 2 && (pDevice->isIntelAdapter() || uMode == 3);
  struct List {
    uint32_t eCategory;
    const char* pSuffix;
    const char* pShader;
    std::vector<std::string> vecExtra;
  };
  // The part and slant lists are each read twice, the second time with VS_FULL_TRANSFORM and under
  // another category. Each category has its own map, so the repeated names do not clash. Ids are
  // handed out across the lists, so their order here shapes the ids as well.
  const List arrLists[] = {
      {MaterialCategory_Parts, "/Render/Materials/part_materials.json", "main_part", {}},
      {MaterialCategory_PartsFulltransform,
       "/Render/Materials/part_materials.json",
       "main_part",
       {"VS_FULL_TRANSFORM"}},
      {MaterialCategory_Blocks, "/Render/Materials/block_materials.json", "main_block", {}},
      {MaterialCategory_Slants, "/Render/Materials/slant_materials.json", "main_slant", {}},
      {MaterialCategory_SlantsFulltransform,
       "/Render/Materials/slant_materials.json",
       "main_slant",
       {"VS_FULL_TRANSFORM"}},
      {MaterialCategory_Asset, "/Render/Materials/asset_materials.json", "main_asset", {}},
      {MaterialCategory_Characters, "/Render/Materials/character_materials.json", "main_character", {}},
      {MaterialCategory_Billboards, "/Render/Materials/billboard_materials.json", "main_billboard", {}},
      {MaterialCategory_Lines, "/Render/Materials/line_materials.json", "main_line", {}},
      {MaterialCategory_Text, "/Render/Materials/text_materials.json", "main_text", {}},
  };
  for (const char* pRoot : {"$GAME_DATA"})
    for (const List& list : arrLists)
      loadMaterialList(list.eCategory, std::string(pRoot) + list.pSuffix, shaderFile(list.pShader), uMode,
                       bSkipOptimization, list.vecExtra);
  registerFixedPrograms();
  rend::ShaderCompiler::waitForShaders(*pDevice);
  PipelineCache::createLayouts();
  const rend::ShaderCompilerState& state = pDevice->getShaderCompilerState();
  const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The one summary of the registry: tagged Render as well, so that the log file, whose mask
  // leaves out the per-shader lines, names the counts.
  RW_LOG(UTILS::LogFlag::Shader | UTILS::LogFlag::Render,
         UTILS::concat("Shaders ready: ", m_vecMaterials.size(), " materials, ",
                       PipelineCache::getPipelineCount(), " pipelines, ", PipelineCache::getProgramCount(),
                       " programs, ", state.mapShaderJobs.size(), " shaders (", state.uCacheHits.load(),
                       " from the shader cache, ", state.uCompiled, " compiled), ",
                       state.m_mapBlobCache.size(), " distinct codes, ", PipelineCache::getLayoutCount(),
                       " input layouts in ", dSeconds, " s"));
  // Looked at only after every list has been read and the shaders are done, so the log can hold
  // the errors of several lists before the exception ends the start-up.
  if (m_bError) {
    platform::showMessageBox("Shader Error", "Material manager encountered errors.");
    materialError(__FILE__, __LINE__, "Material manager encountered errors, shutting down");
    throw RigworkException("Material manager encountered errors");
  }
  return 0;
}

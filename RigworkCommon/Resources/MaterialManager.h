#pragma once
// The material manager: every material of the renderer and every fixed shader program. At
// start-up registerShaders reads the material lists (one per category), expands each entry into
// its permutations and vertex-input variants, registers every resulting pipeline with the
// pipeline cache, registers the fixed programs (impostors, particles, sky, terrain, clutter,
// debug lines, lights, SSAO, composition, cube maps, post-processing, decals, GUI), waits for the
// compiles and creates the input layouts. Afterwards render code only looks materials up.
// Main thread only.
#include "Resources/Material.h"
#include "renderer/dx11/Pipeline.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Json {
class Value;
}

// A sorted list of defines without duplicates, with the hashes of its strings.
class MaterialDefineSet {
public:
  void add(const std::string& sDefine);
  void remove(const std::string& sDefine);
  bool contains(const std::string& sDefine) const;
  const std::vector<std::string>& list() const { return m_vecDefines; }

private:
  std::vector<std::string> m_vecDefines;
  std::unordered_set<uint64_t> m_setHashes;
};

enum ShaderPermutation : uint32_t {
  ShaderPermutation_Depth = 0,
  ShaderPermutation_GBuffer = 1,
  ShaderPermutation_Forward = 2,
  ShaderPermutation_Visualization = 3,
  ShaderPermutation_Preview = 4,
  ShaderPermutation_GlassColor = 5,
  ShaderPermutation_GlassFinal = 6,
  ShaderPermutation_Water = 7,
  ShaderPermutation_Impostor = 8,
  ShaderPermutation_Wireframe = 9,
  ShaderPermutation_CharacterIcon = 10,
};

// The define of a permutation; "" (logged and reported) above 10.
std::string getPermutationDefine(uint32_t uPermutation);
// The category of a renderable file from its path.
MaterialCategory getMaterialCategoryForPath(const std::string& sPath);

// What registerShaders takes from the layers above it, given before it runs.
struct FixedProgramInputs {
  std::vector<std::vector<std::string>> vecDecalDefineSets;
  std::vector<InputElement> vecVoxelLayout;
  std::vector<InputElement> vecVoxelLodLayout;
};

class MaterialManager {
public:
  MaterialManager();
  ~MaterialManager();
  MaterialManager(const MaterialManager&) = delete;
  MaterialManager& operator=(const MaterialManager&) = delete;

  // 0, or the shader scan's code (19: no shader folder). Throws RigworkException when a material
  // list was faulty or a shader failed to compile, after everything else was registered.
  int32_t registerShaders(uint32_t uMode);
  void setFixedProgramInputs(FixedProgramInputs inputs) { m_inputs = std::move(inputs); }

  const Material* getMaterial(uint32_t eCategory, const std::string& sName) const;
  const Material* getMaterialVariant(uint32_t eCategory, const std::string& sName, uint64_t uSemantic) const;
  const std::vector<std::string>& getMaterialNames(uint32_t eCategory);
  void clearMaterials();

  // One material list (see registerShaders); failures set the error flag.
  void loadMaterialList(uint32_t eCategory, const std::string& sPath, const std::string& sDefaultShader,
                        uint32_t uMode, bool bSkipOptimization,
                        const std::vector<std::string>& vecExtraDefines);
  // The permutations, mask and added defines of a pass; false (logged) when it has none.
  bool getPassPermutations(const std::string& sName, uint32_t eCategory, uint64_t uPassHash,
                           const std::string& sPass, std::vector<uint32_t>& out_vecPermutations,
                           MaterialDefineSet& defines, uint64_t& out_uRenderQueueMask);

  bool hasError() const { return m_bError; }
  const std::vector<std::unique_ptr<Material>>& getMaterials() const { return m_vecMaterials; }

  // The fixed programs.
  Pipeline* m_pParticlePreviewPipeline = nullptr;
  Pipeline* m_pFxaaPipeline = nullptr;
  Pipeline* m_pGodraysPipeline = nullptr;
  Pipeline* m_pClutterImpostorPipeline = nullptr;
  Pipeline* m_pClutterPipeline = nullptr;
  Pipeline* m_pDebugDrawerPipeline = nullptr;
  Pipeline* m_pGuiBlurryBackgroundPipeline = nullptr;
  Pipeline* m_pGuiTextureBoxArrayPipeline = nullptr;
  Pipeline* m_pCubeMapCompositionPipeline = nullptr;
  Pipeline* m_pBloomPipeline = nullptr;
  Pipeline* m_pAddBloomPipeline = nullptr;
  Pipeline* m_pAddBloomNoisePipeline = nullptr;
  Pipeline* m_pBlurPipeline = nullptr;
  Pipeline* m_pSmartBlurPipeline = nullptr;
  Pipeline* m_pDofPipeline = nullptr;
  Pipeline* m_pCopyPipeline = nullptr;
  Pipeline* m_pCopyDepthPipeline = nullptr;
  Pipeline* m_pCopyBrightnessPipeline = nullptr;
  Pipeline* m_pTerrainSurfacePipeline = nullptr;
  Pipeline* m_pTerrainSurfaceDepthPipeline = nullptr;
  Pipeline* m_pEditorTerrainSurfacePipeline = nullptr;
  Pipeline* m_pEditorTerrainSurfaceDepthPipeline = nullptr;
  Pipeline* m_pSkyPipeline = nullptr;
  Pipeline* m_pImpostorPipeline = nullptr;
  Pipeline* m_pImpostorDepthPipeline = nullptr;

  // Fixed input layouts (a new list per call).
  static std::vector<InputElement> particleLayout();
  static std::vector<InputElement> lightVolumeLayout();
  static std::vector<InputElement> guiLayout();

private:
  struct Entry;
  // One material of the entry for the vertex-input mask: its record and its pipelines.
  void createMaterial(const Entry& entry, uint64_t uMask);
  // The vertex inputs of the entry's category for the mask (a part skipping optimisation gains its
  // define here).
  static std::vector<InputElement> vertexInputs(Entry& entry, uint64_t uMask);
  // The record, found by the entry's name for its base mask and by name and mask for every mask.
  Material* addMaterial(const Entry& entry, uint64_t uMask, const std::vector<InputElement>& vecVertex);
  // The entry's defines for one permutation with the transfers it needs; out_bDepthOnly when the
  // permutation has no pixel stage.
  static MaterialDefineSet permutationDefines(const Entry& entry, uint32_t uPermutation,
                                              bool& out_bDepthOnly);
  // The permutation's pipelines in every (reflection level, shader quality) slot of the material.
  static void createPermutationPipelines(Material& material, const Entry& entry, uint32_t uPermutation,
                                         const std::vector<InputElement>& vecLayout);
  void registerFixedPrograms();
  void setError() { m_bError = true; }

  std::unordered_map<uint64_t, Material*> m_arrMaterialMap[MaterialCategory_COUNT];
  std::vector<std::unique_ptr<Material>> m_vecMaterials;
  std::vector<std::string> m_vecNames;
  FixedProgramInputs m_inputs;
  uint32_t m_uNextId = 0;
  bool m_bError = false;
};

extern MaterialManager* g_rigworkMaterialManager;

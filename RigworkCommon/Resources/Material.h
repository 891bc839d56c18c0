#pragma once
// A material: a named surface kind of one render category with the pipelines it draws with, one
// per (permutation, reflection level, shader quality), and its vertex and instance strides.
#include <cstdint>
#include <memory>
#include <string>

namespace Json {
class Value;
}
struct Pipeline;

enum MaterialCategory : uint8_t {
  MaterialCategory_Asset = 0,
  MaterialCategory_Characters = 1,
  MaterialCategory_Blocks = 2,
  MaterialCategory_Parts = 3,
  MaterialCategory_PartsFulltransform = 4,
  MaterialCategory_Text = 5,
  MaterialCategory_Slants = 6,
  MaterialCategory_SlantsFulltransform = 7,
  MaterialCategory_Billboards = 8,
  MaterialCategory_Lines = 9,
  MaterialCategory_COUNT = 10,
};

inline constexpr uint32_t kMaterialPermutations = 11;
inline constexpr uint32_t kMaterialPipelineCount = kMaterialPermutations * 4 * 3;

// The index of a pipeline within a material.
inline constexpr uint32_t materialPipelineIndex(uint32_t uPermutation, uint32_t uVariant, uint32_t uQuality) {
  return (uPermutation * 4 + uVariant) * 3 + uQuality;
}

struct Material {
  Material();
  ~Material();
  Material(const Material&) = delete;
  Material& operator=(const Material&) = delete;

  uint32_t uId = 0;
  std::string sName;
  uint8_t eCategory = MaterialCategory_Parts;
  uint32_t uFlags = 0;
  uint64_t uRenderQueueMask = 0x402;
  uint64_t uSemantic = 0;
  uint32_t uPoseCount = 0;
  uint32_t uVertexStride = 0;
  uint32_t uInstanceStride = 0;
  std::unique_ptr<Json::Value> custom; // the entry's "custom" member, null when absent
  Pipeline* arrPipelines[kMaterialPipelineCount] = {};
};

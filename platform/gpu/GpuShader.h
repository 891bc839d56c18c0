#pragma once
// Shader compilation and reflection. Our shaders are GLSL 4.50 sources; compiling one makes a
// separable program for one stage on the device's context and keeps its program binary, its
// processed source (to rebuild it when the driver refuses the binary) and what reflection
// reports: constant buffers, bound resources and vertex inputs. Blobs serialise to bytes for the
// shader cache.
//
// Conventions of our GLSL:
// - Constant buffers are uniform blocks with an explicit `layout(binding = N)`, N being the slot
//   the renderer binds them at; blocks of the vertex and the pixel stage have separate slots.
// - Textures are sampler uniforms with `layout(binding = T)`, T being the shader-resource slot.
//   A texture samples with the sampler slot named by `#pragma sampler <uniform> <slot>`; without
//   one, with the sampler slot equal to T (slot 0 above the sampler slots).
// - Vertex inputs are named after their semantic with the index appended (`POSITION`, `TEXCOORD1`;
//   index 0 may be left out); input layouts match their elements to them by that name.
#include "platform/gpu/GpuTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gpu {

enum class ShaderStage : uint32_t { Vertex = 0, Pixel = 1 };

struct ShaderDefine {
  std::string sName;
  std::string sValue;
};

// Finds the text of an included file; false when there is none.
using ShaderIncludeHandler = std::function<bool(const std::string& sName, std::string& sText)>;

struct ShaderVariableInfo {
  std::string sName;
  uint32_t uOffset = 0;
  uint32_t uSize = 0;
};

struct ConstantBufferInfo {
  std::string sName;
  uint32_t uSlot = 0;
  uint32_t uSize = 0;
  std::vector<ShaderVariableInfo> vecVariables;
};

enum class BindingKind : uint32_t { ConstantBuffer = 0, Texture = 2, Sampler = 3 };

struct ResourceBindingInfo {
  std::string sName;
  BindingKind eKind = BindingKind::Texture;
  uint32_t uBindPoint = 0;
  uint32_t uBindCount = 1;
  uint32_t uSamplerSlot = 0; // textures: the sampler slot they sample with
};

enum class ComponentType : uint32_t { Unknown = 0, UInt32 = 1, SInt32 = 2, Float32 = 3 };

struct InputParameterInfo {
  std::string sSemanticName; // upper case
  uint32_t uSemanticIndex = 0;
  uint32_t uLocation = 0;
  ComponentType eComponentType = ComponentType::Float32;
  uint32_t uComponentCount = 4;
};

struct ShaderReflection {
  std::vector<ConstantBufferInfo> vecConstantBuffers;
  std::vector<ResourceBindingInfo> vecBindings;
  std::vector<InputParameterInfo> vecInputs; // vertex stage only

  const ConstantBufferInfo* findConstantBuffer(const std::string& sName) const;
  const ResourceBindingInfo* findBinding(const std::string& sName) const;
};

struct ShaderBlob {
  ShaderStage eStage = ShaderStage::Vertex;
  std::string sSource; // after defines and includes
  uint32_t uBinaryFormat = 0;
  std::vector<uint8_t> vecBinary;
  ShaderReflection reflection;

  std::vector<uint8_t> serialize() const;
  // False (and the blob untouched) for bytes that are not a blob.
  bool deserialize(const uint8_t* pData, size_t uSize);
};

class Device;

struct ShaderCompileRequest {
  std::string sSource;
  std::string sFileName; // for messages
  ShaderStage eStage = ShaderStage::Vertex;
  std::vector<ShaderDefine> vecDefines;
  ShaderIncludeHandler includeHandler;
};

// Compiles on the calling thread, which must have the device's context current (the main
// thread). A failure logs the compiler's messages, returns them in *pErrors and gives
// Result::Fail (Result::InvalidArg for a source without a #version line or a broken include).
// A success leaves in *pWarnings what the driver said about the code it accepted (its compile
// and link logs, empty when it said nothing); the caller decides where that is reported.
Result compileShader(Device& device, const ShaderCompileRequest& request, ShaderBlob& blob,
                     std::string* pErrors = nullptr, std::string* pWarnings = nullptr);

// The reflection stored in a blob.
const ShaderReflection& reflectShader(const ShaderBlob& blob);

} // namespace gpu

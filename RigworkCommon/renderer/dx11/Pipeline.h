#pragma once
// Shader descriptions, shader programs, input layouts and the pipeline cache. A pipeline is the
// vertex shader, pixel shader and input layout one draw binds, made once per distinct description
// and found again by the description's hash. Programs are shared by every pipeline with the same
// shader file, entries and defines; layouts by every pipeline with the same vertex input signature
// and elements. The shader compiler fills the programs. Main thread only.
#include "renderer/dx11/d3d11_resource.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace gpu {
class InputLayout;
class VertexShader;
class PixelShader;
struct ShaderBlob;
} // namespace gpu

struct InputElement {
  std::string sSemanticName;
  uint8_t uSemanticIndex = 0;
  uint32_t eFormat = 0;
  uint8_t uInputSlot = 0;
  bool bPerVertex = true;

  bool operator==(const InputElement& other) const = default;
};

struct Pipeline;
// The pipeline a look-up last found for a description, and the pipeline cache's generation then.
struct PipelineMemo {
  Pipeline* pPipeline = nullptr;
  uint64_t uGeneration = 0;
};

struct ShaderDesc {
  std::string sVertexShader;
  std::string sPixelShader; // empty: no pixel shader
  std::string sPath;        // "$GAME_DATA/Shaders/hlsl/" and the file name
  std::vector<std::string> vecDefines;
  std::vector<InputElement> vecInputElements;
  // Written by PipelineCache::findPipeline and used again while the description still equals the
  // pipeline's own and the cache was not cleared since: a description drawn every frame is then
  // neither hashed nor looked up again. Not part of what the description says.
  mutable PipelineMemo memo;
};

// Sets a define list in place: its strings are assigned rather than made again, so that a list
// refilled each frame with the same number of defines allocates nothing once its strings have
// grown to their longest.
void setDefines(std::vector<std::string>& vecDefines, std::initializer_list<std::string_view> defines);
void setDefines(std::vector<std::string>& vecDefines, const std::string_view* pDefines, size_t uCount);

// A frame's defines gathered on the stack, then written sorted into a description's list in place.
struct DefineList {
  static constexpr size_t kCapacity = 16;
  std::string_view arrDefines[kCapacity];
  size_t uCount = 0;

  void add(std::string_view sDefine) {
    if (uCount < kCapacity) arrDefines[uCount++] = sDefine;
  }
  void applySorted(std::vector<std::string>& vecDefines);
};

namespace rend {

class D3D11ShaderProgram final : public D3D11Resource {
public:
  D3D11ShaderProgram() = default;
  ~D3D11ShaderProgram() override;

  // Requests the two shaders from the shader compiler (an empty entry requests nothing) and keeps
  // the names. A request may fill the program at once or when its job completes.
  void load(const std::string& sPath, const std::string& sVertexEntry, const std::string& sPixelEntry,
            const std::vector<std::string>& vecDefines);

  gpu::Object* getNativeObject(uint32_t uKind) const override;
  gpu::Object* getResource() const override { return nullptr; }

  // Filled by the shader compiler's completion.
  std::shared_ptr<const gpu::ShaderBlob> m_pVertexCode;
  std::shared_ptr<const gpu::ShaderBlob> m_pPixelCode;
  uint32_t m_uVertexCodeSize = 0;
  uint32_t m_uPixelCodeSize = 0;
  std::shared_ptr<gpu::PixelShader> m_pPixelShader;
  std::shared_ptr<gpu::VertexShader> m_pVertexShader;
  std::string m_sPath;
  std::string m_sVertexEntry;
  std::string m_sPixelEntry;
  std::unordered_map<uint64_t, uint32_t> m_mapPixelConstantSlots;  // XXH3 of the buffer name -> slot
  std::unordered_map<uint64_t, uint32_t> m_mapVertexConstantSlots; // the same for the vertex stage
  uint64_t m_uInputSignatureHash = 0;
  std::vector<std::string> m_vecDefines;
};

class D3D11Layout final : public D3D11Resource {
public:
  ~D3D11Layout() override;
  // Creates the native layout from the elements and the program's vertex code; nothing without a
  // program. A failure leaves the layout null (logged by the device).
  void create(const std::vector<InputElement>& vecElements, const D3D11ShaderProgram* pProgram);
  gpu::Object* getNativeObject(uint32_t uKind) const override;
  gpu::Object* getResource() const override;

  std::shared_ptr<gpu::InputLayout> m_pDxLayout;
};

} // namespace rend

struct Pipeline {
  ShaderDesc desc; // defines sorted
  rend::D3D11Layout* pLayout = nullptr;
  rend::D3D11ShaderProgram* pProgram = nullptr;
};

class PipelineCache {
public:
  static Pipeline* createPipeline(const ShaderDesc& desc);
  // After the compile jobs completed: the layouts of every pipeline with input elements.
  static void createLayouts();
  // The pipeline of an equal description, or null (logged once per description, reported always).
  // Remembers what it found in the description's memo.
  static Pipeline* findPipeline(const ShaderDesc& desc);
  // Registers a description whose pipeline is made, and its program compiled, when findPipeline
  // first asks for it (for families of many variants a frame rarely draws).
  static void registerOnDemand(const ShaderDesc& desc);
  // For draws that may go without for a few frames: the pipeline of an equal description once its
  // program is compiled, null until then. The first ask of an on-demand description starts its
  // compile and waits for none of it; each frame's asks then complete at most one finished shader
  // job between them, so a frame pays for one shader compile at most, never for a family of them.
  // A description neither made nor registered is a miss, as for findPipeline.
  static Pipeline* findReadyPipeline(const ShaderDesc& desc);
  // Whether an equal description's pipeline is made but its program not yet compiled.
  static bool isCompiling(const ShaderDesc& desc);
  static size_t getOnDemandCount();
  // The descriptions still waiting to be made on demand (a cache builder makes them all at once).
  static std::vector<ShaderDesc> getOnDemandDescriptions();
  // Makes those of the descriptions that wait to be made on demand now (while a game loads rather
  // than inside a frame): their compile jobs run together, then their layouts are made. The
  // others are left as they are. Gives how many were made.
  static size_t makeOnDemand(const std::vector<ShaderDesc>& vecDescs);
  // As makeOnDemand, waiting for none of their compile jobs: a load that makes a family of them
  // goes on with its frames (and keeps its connections answered) while they compile, which on a
  // software rasteriser can take longer than a peer waits for a silent connection. Gives how many
  // were started; completeStarted finishes them.
  static size_t startOnDemand(const std::vector<ShaderDesc>& vecDescs);
  // Completes at most uMaxJobs finished compile jobs and makes the layouts of the pipelines
  // startOnDemand started that are compiled since. True while one of them is still compiling.
  static bool completeStarted(size_t uMaxJobs);
  // Waits for every compile job and completes those startOnDemand started.
  static void waitForStarted();
  // How often a frame's look-up had to make a pipeline and start its compile itself (findPipeline
  // waits for it: a hitch of its compile time; findReadyPipeline leaves its draws out until it is
  // compiled); makeOnDemand's work is not counted.
  static uint64_t getLookUpCompileCount();
  static uint64_t hashPipeline(const ShaderDesc& desc);
  static uint64_t hashProgram(const ShaderDesc& desc);
  // Deletes every pipeline, program and layout (and so outdates every description's memo); the set
  // of reported misses stays.
  static void clear();

  static size_t getPipelineCount();
  static size_t getProgramCount();
  static size_t getLayoutCount();
  // Every registered program (for the compiler's checks and the start-up log).
  static std::vector<rend::D3D11ShaderProgram*> getPrograms();
};

// Bits of one vertex (or instance) the elements describe.
uint32_t getInputElementBits(const std::vector<InputElement>& vecElements);
uint32_t getFormatBits(uint32_t eFormat);

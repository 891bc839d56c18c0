#pragma once
// The shader compiler: the GLSL files of "$GAME_DATA/Shaders/hlsl/" become the vertex and pixel
// shaders of the pipeline cache's programs. Each distinct request (file, entry, filtered defines,
// stage) is one job; jobs run in parallel on worker threads, where they read and check the ".sco"
// cache file or, on a miss, expand the includes (only files of the shader folder, no relative
// paths), record the dependencies and compile through one of the device's loader contexts (GL
// contexts sharing the device's objects), so that misses compile in parallel too. Completion runs
// on the main thread, which owns the device's context: it compiles a miss no loader context took,
// writes the new cache file, creates each distinct code once (from its program binary) and hands
// it to every waiting program with its reflected constant-buffer slots and input signature. Any error sets
// one process-wide flag that ends the load at the next wait with a message box and an exception.
#include "core/task/LightTaskVector.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace gpu {
struct ShaderBlob;
class VertexShader;
class PixelShader;
} // namespace gpu

namespace rend {

class D3D11Device;
class D3D11ShaderProgram;

enum ShaderStage : uint32_t { ShaderStage_Vertex = 0, ShaderStage_Pixel = 1 };

inline constexpr const char* kShaderFolder = "$GAME_DATA/Shaders/hlsl/";
inline constexpr uint32_t kShaderCacheVersion = 5;

struct ShaderFile {
  uint64_t uContentHash = 0;
  std::string sContent;
};

// The base shader files by the XXH3 of their data path.
struct ShaderFileCache {
  std::unordered_map<uint64_t, ShaderFile> mapFiles;
  // The file of a path; one not yet read is read under the file-read mutex. Null when missing or
  // empty.
  const ShaderFile* get(const std::string& sPath);
};

struct ShaderCompileInput {
  std::string sPath;
  std::string sEntry;
  std::vector<std::string> vecDefines; // sorted, with the stage define
  uint32_t uStage = 0;
  uint64_t uJobHash = 0;
  const ShaderFileCache* pBaseFiles = nullptr;
};

struct ShaderCompileOutput {
  // From the cache file: the code and its hash.
  std::shared_ptr<gpu::ShaderBlob> pCode;
  uint64_t uCodeHash = 0;
  // A miss: the expanded source to compile, the dependencies for the new file.
  bool bNeedsCompile = false;
  std::string sExpandedSource;
  // A miss the job compiled itself on one of the device's loader contexts: the code, or the
  // compiler's messages when it failed, or its warnings when it succeeded (reported at
  // completion, on the main thread). Otherwise the main thread compiles it at completion.
  bool bCompiledOnLoader = false;
  std::shared_ptr<gpu::ShaderBlob> pCompiled;
  std::string sCompileErrors;
  std::string sCompileWarnings;
  // Its cache file written there too (false only for a cache name outside the cache folder).
  bool bCacheWritten = false;
  std::vector<std::pair<uint64_t, uint64_t>> vecDependencies; // (path hash, content hash)
  std::string sCacheName;
  bool bFailed = false;
};

void runShaderCompileJob(LightTask<ShaderCompileInput, ShaderCompileOutput>& job);

struct ShaderBlobEntry {
  std::unordered_map<uint64_t, uint32_t> mapConstantSlots;
  std::shared_ptr<const gpu::ShaderBlob> pCode;
  std::shared_ptr<gpu::PixelShader> pPixelShader;
  std::shared_ptr<gpu::VertexShader> pVertexShader;
  uint64_t uInputSignatureHash = 0;
  uint32_t uCodeSize = 0;
};

struct ShaderJobEntry {
  std::vector<D3D11ShaderProgram*> vecWaiting;
  uint64_t uCodeHash = 0;
};

// The compiler's state, held by the device.
struct ShaderCompilerState {
  using TaskVector = LightTaskVector<ShaderCompileInput, ShaderCompileOutput, &runShaderCompileJob>;
  ShaderCompilerState();
  ~ShaderCompilerState();

  std::unique_ptr<TaskVector> pTasks;
  ShaderFileCache baseFiles;
  std::unordered_map<uint64_t, ShaderJobEntry> mapShaderJobs;
  std::unordered_map<uint64_t, ShaderBlobEntry> m_mapBlobCache;
  uint64_t uTotalCodeBytes = 0;
  // Counts of the last load, for the start-up log.
  std::atomic<uint32_t> uCacheHits{0};
  std::atomic<uint32_t> uCacheMisses{0};
  uint32_t uCompiled = 0;
  // Of those, the ones a worker compiled on a loader context.
  std::atomic<uint32_t> uCompiledOnLoaders{0};
  // Set by the first cache file of a load that could not be written: the rest skip writing.
  std::atomic<bool> bCacheUnwritable{false};
  // Set by any error of a load, never cleared while the device lives.
  std::atomic<bool> bShaderError{false};
};

namespace ShaderCompiler {

// The device's error flag: set by any error, never cleared.
bool hasError();
void raiseError();

// Waits for running jobs, reads every "*.glsl"/"*.hlsl" file directly in the shader folder, drops
// all compiled code and jobs. 0, or 19 when the folder is missing.
int32_t scanShaderFiles(D3D11Device& device);
// False for a stage other than 0 and 1.
bool requestShader(D3D11Device& device, const std::string& sPath, const std::string& sEntry,
                   const std::vector<std::string>& vecDefines, uint32_t uStage, D3D11ShaderProgram* pProgram);
// Waits for every job and completes them; an error anywhere ends the load: message box, error line
// and RigworkException("Shader compiler encountered errors").
void waitForShaders(D3D11Device& device);
// Completes at most uMax jobs that have finished on the workers, waiting for none (a miss among
// them compiles on this thread); an error ends the load as waitForShaders does. True while jobs
// are left.
bool completeFinishedShaders(D3D11Device& device, size_t uMax);
void releaseShaderCache(D3D11Device& device);
// Takes a program that is being destroyed off the jobs still waiting to fill it.
void forgetProgram(D3D11Device& device, const D3D11ShaderProgram* pProgram);
// Cancels and waits for the jobs (device destruction).
void shutdown(D3D11Device& device);

// "$CACHE_DATA/Shaders/Release/<stem>_VS_|_PS_<16 hex digits, bytes in memory order>.sco".
std::string getCacheName(const std::string& sPath, uint32_t uStage, uint64_t uJobHash);
// The defines a stage compiles with: the stage define, the caller's minus those aimed at the
// other stage (a second and third character "S_" with another first letter), sorted.
std::vector<std::string> stageDefines(const std::vector<std::string>& vecDefines, uint32_t uStage);
uint64_t jobHash(const std::string& sPath, const std::string& sEntry,
                 const std::vector<std::string>& vecSorted, uint32_t uStage);
// The cache content: dependencies, code hash, code size, code (big-endian numbers).
std::vector<uint8_t> serializeCacheContent(const std::vector<std::pair<uint64_t, uint64_t>>& vecDependencies,
                                           uint64_t uCodeHash, const std::vector<uint8_t>& vecCode);

} // namespace ShaderCompiler

} // namespace rend

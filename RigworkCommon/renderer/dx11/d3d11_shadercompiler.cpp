/*
 * Turns shader requests into device shaders and hands them to the programs that asked.
 * requestShader keys a request by its job hash: a new key becomes a task, an unfinished one gains
 * a waiting program, a finished one is answered at once. On a worker the job tries its cache file;
 * on a miss it expands the includes and compiles on a loader context if there is one. Its
 * completion, run through processFinished, compiles what is left, creates the shader object and
 * fills the waiting programs. Failures raise a shared flag, which the waiting calls turn into an
 * exception.
 */
#include "renderer/dx11/d3d11_shadercompiler.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/GenericCache.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShader.h"
#include "platform/window/Window.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"

#include <xxhash.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace rend {

namespace {

// Held by ShaderFileCache::get while it reads and stores a file. The workers of scanShaderFiles do
// without it, since each result goes to a slot of its own.
std::mutex s_fileReadMutex;

constexpr uint32_t kShaderFlag = UTILS::LogFlag::Shader;

void shaderErrorLine(const char* szFile, int iLine, const std::string& sText) {
  UTILS::logText(UTILS::sourcePrefix(szFile, iLine) + sText, UTILS::LogColour::Error,
                 UTILS::LogFlag::Error | UTILS::LogFlag::Shader);
}

// Zero stands for no text. Paths are hashed in their exact spelling, so lookups in mapFiles are
// case sensitive.
uint64_t hashText(const std::string& sText) {
  return sText.empty() ? 0 : XXH3_64bits(sText.data(), sText.size());
}
// Chains texts into one hash: the result of one call is the seed of the next, so order counts. An
// empty text returns the seed and leaves no trace.
uint64_t foldText(const std::string& sText, uint64_t uSeed) {
  return sText.empty() ? uSeed : XXH3_64bits_withSeed(sText.data(), sText.size(), uSeed);
}

// The engine's wildcard match: the pieces around each '*' occur in order, the first at the start
// and the last at the end.
bool wildcardMatch(const std::string& sText, const std::string& sPattern) {
  // The pattern is cut at each star: "*.glsl" gives an empty first piece and ".glsl". Without a
  // star there is one piece, and the text must equal it.
  std::vector<std::string> vecPieces;
  size_t uStart = 0;
  while (true) {
    const size_t uStar = sPattern.find('*', uStart);
    vecPieces.push_back(
        sPattern.substr(uStart, uStar == std::string::npos ? std::string::npos : uStar - uStart));
    if (uStar == std::string::npos) break;
    uStart = uStar + 1;
  }
  if (vecPieces.size() == 1) return sText == sPattern;
  if (sText.compare(0, vecPieces.front().size(), vecPieces.front()) != 0) return false;
  size_t uPos = vecPieces.front().size();
  // Each middle piece is taken at its earliest place after the one before, which leaves the most
  // room for the rest.
  for (size_t i = 1; i + 1 < vecPieces.size(); ++i) {
    const size_t uFound = sText.find(vecPieces[i], uPos);
    if (uFound == std::string::npos) return false;
    uPos = uFound + vecPieces[i].size();
  }
  const std::string& sLast = vecPieces.back();
  // The length check keeps the last piece from overlapping what is already matched: "ab*ba" on
  // "aba" has uPos 2 and needs 4 characters, but there are only 3.
  return sText.size() >= uPos + sLast.size() &&
         sText.compare(sText.size() - sLast.size(), sLast.size(), sLast) == 0;
}

bool isShaderFileName(const std::string& sName) {
  return wildcardMatch(sName, "*.glsl") || wildcardMatch(sName, "*.hlsl");
}

// Expands the includes of one compile against its own copy of the base files. A refused include
// logs its error and marks the compile failed; expansion goes on so every problem is named.
struct IncludeExpander {
  // Points to the base files that all jobs share, so they must not change while a job runs.
  // scanShaderFiles waits for the jobs before it replaces them.
  const ShaderFileCache* pFiles = nullptr;
  // Pairs of path hash and content hash. The cache file holds the two in the opposite order.
  std::vector<std::pair<uint64_t, uint64_t>> vecDependencies;
  bool bError = false;

  // Finds an included file among the base files, or returns null after logging and setting bError.
  // Nothing is read from disk here.
  const ShaderFile* open(const std::string& sName) {
    std::string sPath = std::string(kShaderFolder) + sName;
    std::replace(sPath.begin(), sPath.end(), '\\', '/');
    // Backslashes are already turned, so this one search also refuses "..\x.hlsl", which has
    // become "../x.hlsl".
    if (sPath.find("./") != std::string::npos) {
      shaderErrorLine(__FILE__, __LINE__,
                      UTILS::concat("Relative paths are not allowed. Used in #include: '", sName, "' ."));
      bError = true;
      return nullptr;
    }
    const uint64_t uHash = hashText(sPath);
    if (sPath.empty() || sPath[0] != '$' || !isShaderFileName(sPath) || uHash == 0 || !pFiles ||
        !pFiles->mapFiles.count(uHash)) {
      shaderErrorLine(__FILE__, __LINE__,
                      UTILS::concat("Failed to #include: '", sName, "' filename not allowed."));
      bError = true;
      return nullptr;
    }
    const ShaderFile& file = pFiles->mapFiles.at(uHash);
    // The scan lists a file even if its read gave nothing, so empty content has to be caught here.
    if (file.sContent.empty()) {
      shaderErrorLine(__FILE__, __LINE__, UTILS::concat("Failed to #include: '", sName, "' file not found."));
      bError = true;
      return nullptr;
    }
    const bool bKnown = std::any_of(vecDependencies.begin(), vecDependencies.end(),
                                    [uHash](const auto& dependency) { return dependency.first == uHash; });
    // A file included several times is one dependency, though expand copies its text in each time.
    if (!bKnown) vecDependencies.emplace_back(uHash, file.uContentHash);
    return &file;
  }

  // Appends the source to sOut line by line and puts a file's text in place of each include line.
  // Preprocessor conditions are not evaluated: an include inside an inactive #if block is opened,
  // expanded and recorded like any other.
  void expand(const std::string& sSource, int iDepth, std::string& sOut) {
    std::istringstream stream(sSource);
    std::string sLine;
    while (std::getline(stream, sLine)) {
      const std::string sTrimmed = trimBlanks(sLine);
      if (sTrimmed.rfind("#include", 0) == 0) {
        const size_t uOpen = sTrimmed.find_first_of("\"<");
        const char cClose = uOpen != std::string::npos && sTrimmed[uOpen] == '<' ? '>' : '"';
        const size_t uClose =
            uOpen == std::string::npos ? std::string::npos : sTrimmed.find(cClose, uOpen + 1);
        // Covers both a missing opening quote or bracket and a missing closing one.
        if (uClose == std::string::npos) {
          shaderErrorLine(__FILE__, __LINE__,
                          UTILS::concat("Unknown #include type for file: '", sTrimmed, "' ."));
          bError = true;
          continue;
        }
        const std::string sName = sTrimmed.substr(uOpen + 1, uClose - uOpen - 1);
        // The main file has depth 0, so includes may nest sixteen levels deep. The limit is what
        // ends a cycle, because include guards have no effect on this expansion.
        if (iDepth >= 16) {
          shaderErrorLine(__FILE__, __LINE__,
                          UTILS::concat("Failed to #include: '", sName, "' nested too deep."));
          bError = true;
          continue;
        }
        if (const ShaderFile* pFile = open(sName)) expand(pFile->sContent, iDepth + 1, sOut);
        continue;
      }
      sOut += sLine;
      sOut += '\n';
    }
  }
};

// The stage goes into the seed because m_mapBlobCache holds both stages under this key: equal
// source in two stages must give two entries.
uint64_t codeHashOf(const gpu::ShaderBlob& blob) {
  return XXH3_64bits_withSeed(blob.sSource.data(), blob.sSource.size(), uint64_t(blob.eStage) + 1);
}

// Writes the most significant byte first whatever the machine's order: 0x01020304 becomes 01 02 03
// 04. Reader joins the bytes the same way.
void putU32(std::vector<uint8_t>& vec, uint32_t u) {
  for (int i = 3; i >= 0; --i)
    vec.push_back(uint8_t(u >> (i * 8)));
}
void putU64(std::vector<uint8_t>& vec, uint64_t u) {
  for (int i = 7; i >= 0; --i)
    vec.push_back(uint8_t(u >> (i * 8)));
}

// Reads big-endian values from a buffer it does not own. uPos must not pass uSize, or the unsigned
// subtraction in the checks would wrap. A failed read consumes nothing and leaves the output
// unchanged.
struct Reader {
  const uint8_t* pData;
  size_t uSize;
  size_t uPos = 0;
  bool u32(uint32_t& u) {
    if (uSize - uPos < 4) return false;
    u = 0;
    for (int i = 0; i < 4; ++i)
      u = (u << 8) | pData[uPos++];
    return true;
  }
  bool u64(uint64_t& u) {
    if (uSize - uPos < 8) return false;
    u = 0;
    for (int i = 0; i < 8; ++i)
      u = (u << 8) | pData[uPos++];
    return true;
  }
};

void warn(const std::string& sText) { UTILS::logWarning(__FILE__, __LINE__, sText); }

// The cached code of a job, or null on a miss (each miss is one warning line).
std::shared_ptr<gpu::ShaderBlob> readCache(const ShaderCompileInput& input, const std::string& sCacheName,
                                           uint64_t& uCodeHash, bool& bMiss) {
  // Set to a miss before anything is read, so that each early return reports one.
  uCodeHash = 0;
  bMiss = true;
  uint8_t* pContent = nullptr;
  uint32_t uContentSize = 0, uSourceHash = 0;
  // writeCache passes the same version key, so both have to use this one constant.
  const uint32_t uKey = kShaderCacheVersion;
  const uint32_t uResult =
      GenericCache::read(sCacheName, input.sPath, &uKey, sizeof(uKey), pContent, uContentSize, uSourceHash);
  if (uResult != GenericCache::Success) {
    // A missing, foreign, stale or damaged file is rebuilt from the source; its bytes are never used.
    UTILS::logText(UTILS::concat("Failed to load shader cache for '", input.sPath, "' EntryName: '",
                                 input.sEntry, "' CacheName: '", sCacheName, "' error code: ", uResult),
                   8, UTILS::LogFlag::Default);
    return nullptr;
  }
  // Owns the buffer from here on and frees it at whichever return is taken.
  std::unique_ptr<uint8_t, decltype(&std::free)> content(pContent, &std::free);
  // The program's own file is not among the listed dependencies: an updated game whose shader file
  // changed must not keep the code compiled from the old one (with caches validated the read has
  // already compared it).
  if (!g_rigworkValidateCaches) {
    uint32_t uCurrent = 0;
    if (!Util::hashFile(input.sPath, uCurrent) || uCurrent != uSourceHash) {
      warn(UTILS::concat("Shader cache miss, the source changed: '", input.sPath, "' EntryName: '",
                         input.sEntry, "' CacheName: '", sCacheName, "'"));
      return nullptr;
    }
  }
  // Walks the layout of serializeCacheContent: dependency count, a content hash and a path hash
  // per dependency, code hash, code size, code. With two dependencies the code starts at byte 4 +
  // 32 + 8 + 4 = 48.
  Reader reader{pContent, uContentSize};
  uint32_t uDependencies = 0;
  if (!reader.u32(uDependencies)) {
    warn(UTILS::concat("Shader cache miss, failed to read Dependency count in '", sCacheName, "'"));
    return nullptr;
  }
  // Each dependency takes 16 bytes: a count the file cannot hold is damage, not a list to walk.
  if (uint64_t(uDependencies) * 16 > uContentSize - reader.uPos) {
    // The product is taken in 64 bits: in 32 bits a count of 0x10000000 times 16 would wrap to 0
    // and pass.
    warn(UTILS::concat("Shader cache miss, DEPENDENCE was invalid at : ", 0, " in '", sCacheName, "'"));
    return nullptr;
  }
  for (uint32_t i = 0; i < uDependencies; ++i) {
    uint64_t uContentHash = 0, uPathHash = 0;
    if (!reader.u64(uContentHash) || !reader.u64(uPathHash)) {
      warn(UTILS::concat("Shader cache miss, DEPENDENCE was invalid at : ", i, " in '", sCacheName, "'"));
      return nullptr;
    }
    // Each recorded include must still be a base file with the same content. Nested includes are
    // on the list too, so a change at any depth forces a new compile.
    const auto found = input.pBaseFiles->mapFiles.find(uPathHash);
    if (found == input.pBaseFiles->mapFiles.end()) {
      warn(UTILS::concat("Shader cache miss, unknown or missing DEPENDENCE in '", input.sPath,
                         "' EntryName: '", input.sEntry, "' CacheName: '", sCacheName,
                         "' hash: ", uPathHash));
      return nullptr;
    }
    if (found->second.uContentHash != uContentHash) {
      warn(UTILS::concat("Shader cache miss, DEPENDENCE hash mismatched: '", input.sPath, "' EntryName: '",
                         input.sEntry, "' CacheName: '", sCacheName, "' hash: ", found->second.uContentHash,
                         " != ", uContentHash));
      return nullptr;
    }
  }
  uint64_t uStoredHash = 0;
  if (!reader.u64(uStoredHash)) {
    warn(UTILS::concat("Shader cache miss, failed to read blob hash in '", sCacheName, "'"));
    return nullptr;
  }
  uint32_t uCodeSize = 0;
  if (!reader.u32(uCodeSize)) {
    warn(UTILS::concat("Shader cache miss, failed to read blob size in '", sCacheName, "'"));
    return nullptr;
  }
  // The code must fill the rest of the content exactly; a cut file and one with trailing bytes are
  // both misses.
  if (uCodeSize == 0 || uCodeSize != uContentSize - reader.uPos) {
    warn(UTILS::concat("Shader cache miss, BLOB hade invalid size at : ", uCodeSize, " in '", sCacheName,
                       "'"));
    return nullptr;
  }
  auto pBlob = std::make_shared<gpu::ShaderBlob>();
  // The code must be a blob of this stage whose source is the one the stored hash names.
  if (!pBlob->deserialize(pContent + reader.uPos, uCodeSize) ||
      pBlob->eStage != gpu::ShaderStage(input.uStage) || codeHashOf(*pBlob) != uStoredHash) {
    warn(UTILS::concat("Shader cache miss, BLOB hade invalid size at : ", uCodeSize, " in '", sCacheName,
                       "'"));
    return nullptr;
  }
  uCodeHash = uStoredHash;
  bMiss = false;
  return pBlob;
}

// Fills one stage's half of the program and leaves the other alone, so the two stages may arrive
// in either order. The input signature hash belongs to the vertex half.
void applyShaderCode(uint32_t uStage, D3D11ShaderProgram& program, const ShaderBlobEntry& entry) {
  if (uStage == ShaderStage_Pixel) {
    program.m_pPixelShader = entry.pPixelShader;
    program.m_pPixelCode = entry.pCode;
    program.m_uPixelCodeSize = entry.uCodeSize;
    program.m_mapPixelConstantSlots = entry.mapConstantSlots;
  } else if (uStage == ShaderStage_Vertex) {
    program.m_pVertexShader = entry.pVertexShader;
    program.m_pVertexCode = entry.pCode;
    program.m_uVertexCodeSize = entry.uCodeSize;
    program.m_mapVertexConstantSlots = entry.mapConstantSlots;
    program.m_uInputSignatureHash = entry.uInputSignatureHash;
  } else {
    RW_LOG_ERROR("Unkown shader stage target!");
    RW_ASSERT_TEXT("false");
  }
}

// False only for a cache name outside the cache folder. A cache that cannot be written (a
// read-only or full folder) costs the next start its compile time, never this one its shaders:
// the first such failure of a load is logged once and the code is used without its file.
bool writeCache(ShaderCompilerState& state, const ShaderCompileInput& input,
                const ShaderCompileOutput& output, const gpu::ShaderBlob& blob, uint64_t uCodeHash) {
  // The star also covers slashes, so names from getCacheName, which lie in the Release folder
  // below, match.
  if (!wildcardMatch(output.sCacheName, "$CACHE_DATA/Shaders/*.sco")) {
    RW_LOG_ERROR("Failed to write SCO for shader '", input.sPath, "' invalid cache path '", output.sCacheName,
                 "'");
    return false;
  }
  if (state.bCacheUnwritable) return true;
  const std::vector<uint8_t> vecContent =
      ShaderCompiler::serializeCacheContent(output.vecDependencies, uCodeHash, blob.serialize());
  const uint32_t uKey = kShaderCacheVersion;
  uint32_t uSourceHash = 0;
  std::string sReason;
  if (!GenericCache::write(output.sCacheName, input.sPath, &uKey, sizeof(uKey), vecContent.data(),
                           static_cast<uint32_t>(vecContent.size()), uSourceHash, &sReason)) {
    // Several workers can fail at once; exchange returns false to just one of them, and that one
    // logs. Later calls stop at the check above until scanShaderFiles clears the flag.
    if (!state.bCacheUnwritable.exchange(true))
      RW_LOG_WARNING("Failed to write SCO for shader '", input.sPath, "' cache path '", output.sCacheName,
                     "' (", sReason, "): shaders are compiled without their cache");
  }
  return true;
}

// Takes the source from the output, so the includes must be expanded before this is called. Each
// define gets the value 1.
gpu::ShaderCompileRequest compileRequest(const ShaderCompileInput& input, const ShaderCompileOutput& output) {
  gpu::ShaderCompileRequest request;
  request.sSource = output.sExpandedSource;
  request.sFileName = DirectoryManager::resolvePath(input.sPath);
  request.eStage = gpu::ShaderStage(input.uStage);
  for (const std::string& sDefine : input.vecDefines)
    request.vecDefines.push_back({sDefine, "1"});
  // One file holds several entry points: the requested one becomes the stage's main function.
  request.vecDefines.push_back({input.sEntry, "main"});
  return request;
}

// A miss on a worker: compiled there when the device has a loader context for it (waiting for a
// free one), so that the misses of a load compile side by side instead of one after the other on
// the main thread.
void compileOnLoader(const ShaderCompileInput& input, ShaderCompileOutput& output) {
  D3D11Device* pDevice = D3D11Device::getInstance();
  gpu::Device* pGpu = pDevice != nullptr ? pDevice->getGpuDevice() : nullptr;
  // Returning before bCompiledOnLoader is set leaves the compile to the main thread. The same
  // happens when runOnLoaderContext returns false.
  if (pGpu == nullptr || pGpu->getLoaderContextCount() == 0) return;
  const gpu::ShaderCompileRequest request = compileRequest(input, output);
  auto pBlob = std::make_shared<gpu::ShaderBlob>();
  gpu::Result eResult = gpu::Result::Fail;
  std::string sErrors;
  std::string sWarnings;
  if (!pGpu->runOnLoaderContext(
          [&] { eResult = gpu::compileShader(*pGpu, request, *pBlob, &sErrors, &sWarnings); }))
    return;
  // Set even if the compile failed: the main thread then reports the errors kept here and does not
  // compile a second time.
  output.bCompiledOnLoader = true;
  if (eResult != gpu::Result::Ok) {
    output.sCompileErrors = sErrors;
    return;
  }
  output.sCompileWarnings = std::move(sWarnings);
  ++pDevice->getShaderCompilerState().uCompiledOnLoaders;
  // Its file is compressed and written here as well, beside the other jobs' compiles.
  output.uCodeHash = codeHashOf(*pBlob);
  output.bCacheWritten =
      writeCache(pDevice->getShaderCompilerState(), input, output, *pBlob, output.uCodeHash);
  output.pCompiled = std::move(pBlob);
}

// A miss, on the main thread: the code a loader context compiled, or compiled here; then the
// cache file is written.
std::shared_ptr<gpu::ShaderBlob> compileOnMainThread(D3D11Device& device, const ShaderCompileInput& input,
                                                     ShaderCompileOutput& output, uint64_t& uCodeHash) {
  std::string sDefines;
  for (const std::string& sDefine : input.vecDefines)
    sDefines += sDefine + " ";
  UTILS::logText(
      UTILS::concat("Compiling shader: ", input.sPath, " - Entry: ", input.sEntry, " - Defines: ", sDefines),
      8, kShaderFlag);
  std::shared_ptr<gpu::ShaderBlob> pBlob = output.pCompiled;
  std::string sErrors = output.sCompileErrors;
  std::string sWarnings = output.sCompileWarnings;
  if (!output.bCompiledOnLoader) {
    auto pHere = std::make_shared<gpu::ShaderBlob>();
    if (device.getGpuDevice() != nullptr &&
        gpu::compileShader(*device.getGpuDevice(), compileRequest(input, output), *pHere, &sErrors,
                           &sWarnings) == gpu::Result::Ok)
      pBlob = std::move(pHere);
  }
  if (!pBlob) {
    std::string sText =
        UTILS::concat("Shader compile error: ", input.sPath, " : ", input.sEntry, "\n\tDEFINES:");
    for (const std::string& sDefine : input.vecDefines)
      sText += " " + sDefine;
    sText += "\n\t" + sErrors;
    RW_LOG_ERROR(sText);
    ShaderCompiler::raiseError();
    return nullptr;
  }
  // Accepted code the driver still found fault with: worth a look, not an error of the load.
  if (!sWarnings.empty()) UTILS::logText(UTILS::concat("[SHADER COMPILER]", sWarnings), 5, kShaderFlag);
  ++device.getShaderCompilerState().uCompiled;
  // A loader context's result comes with its hash and its cache file already done.
  if (output.bCompiledOnLoader) {
    uCodeHash = output.uCodeHash;
  } else {
    uCodeHash = codeHashOf(*pBlob);
    output.bCacheWritten = writeCache(device.getShaderCompilerState(), input, output, *pBlob, uCodeHash);
  }
  // writeCache also returns true for a cache that cannot be written, so a refused cache name is
  // what leads here.
  if (!output.bCacheWritten) {
    RW_LOG_ERROR("Failed to compile shader at path '", input.sPath, "'!");
    ShaderCompiler::raiseError();
    return nullptr;
  }
  return pBlob;
}

// Finishes a job when processFinished gets to it: settles the code, records its hash in the job
// entry, creates the shader object unless an equal blob has one, and fills the waiting programs. A
// return before the hash is recorded leaves the job marked as unfinished.
void completeJob(D3D11Device& device, const ShaderCompileInput& input, ShaderCompileOutput& output) {
  ShaderCompilerState& state = device.getShaderCompilerState();
  if (output.bFailed) {
    RW_LOG_ERROR("Failed to compile shader at path '", input.sPath, "'!");
    ShaderCompiler::raiseError();
    return;
  }
  uint64_t uCodeHash = output.uCodeHash;
  std::shared_ptr<gpu::ShaderBlob> pCode = output.pCode;
  if (output.bNeedsCompile) pCode = compileOnMainThread(device, input, output, uCodeHash);
  // compileOnMainThread has already logged and raised its own failure, so only a job that needed
  // no compile is reported here.
  if (!pCode) {
    if (!output.bNeedsCompile) {
      RW_LOG_ERROR("Shader compile job came back with no shader!");
      RW_ASSERT_TEXT("false");
      ShaderCompiler::raiseError();
    }
    return;
  }
  // Zero in a job entry means not finished. If it were stored, requestShader would go on adding
  // programs to a job that has already had its completion.
  if (uCodeHash == 0) {
    RW_LOG_ERROR("Shader compile job came back with no shader!");
    RW_ASSERT_TEXT("false");
    ShaderCompiler::raiseError();
    return;
  }
  auto jobIter = state.mapShaderJobs.find(input.uJobHash);
  if (jobIter == state.mapShaderJobs.end()) {
    RW_ASSERT_TEXT("jobIter != mapShaderJobs.end()");
    return;
  }
  jobIter->second.uCodeHash = uCodeHash;
  // Jobs whose blobs have the same stage and source share one entry, and with it one shader
  // object.
  auto blobIter = state.m_mapBlobCache.find(uCodeHash);
  if (blobIter == state.m_mapBlobCache.end()) {
    ShaderBlobEntry entry;
    entry.pCode = pCode;
    gpu::Result eResult = gpu::Result::Fail;
    if (input.uStage == ShaderStage_Pixel) {
      eResult = device.getGpuDevice()->createPixelShader(*pCode, entry.pPixelShader);
      if (eResult != gpu::Result::Ok)
        RW_LOG_ERROR("DirectX Error \"CreatePixelShader\" failed. Error code: 0x", std::hex,
                     static_cast<uint32_t>(eResult), "\n", gpu::resultName(eResult));
    } else if (input.uStage == ShaderStage_Vertex) {
      eResult = device.getGpuDevice()->createVertexShader(*pCode, entry.pVertexShader);
      if (eResult != gpu::Result::Ok)
        RW_LOG_ERROR("DirectX Error \"CreateVertexShader\" failed. Error code: 0x", std::hex,
                     static_cast<uint32_t>(eResult), "\n", gpu::resultName(eResult));
    } else {
      RW_LOG_ERROR("Unkown shader stage target! while compileing");
      ShaderCompiler::raiseError();
      RW_ASSERT_TEXT("false");
      return;
    }
    // Only raises the flag; the exception comes from endOnShaderError once the batch of
    // completions is through.
    if (eResult != gpu::Result::Ok) ShaderCompiler::raiseError();
    // Serialised just for its length, which goes into the entry and the running total.
    const std::vector<uint8_t> vecBytes = pCode->serialize();
    entry.uCodeSize = static_cast<uint32_t>(vecBytes.size());
    state.uTotalCodeBytes += entry.uCodeSize;
    for (const gpu::ConstantBufferInfo& buffer : pCode->reflection.vecConstantBuffers) {
      // Slots are keyed by the hash of the buffer's name. A second buffer of the same name could
      // not be stored beside the first, so it counts as a shader error.
      const uint64_t uNameHash = hashText(buffer.sName);
      if (!entry.mapConstantSlots.emplace(uNameHash, buffer.uSlot).second) {
        RW_LOG_ERROR("Shader has to buffers with the same name '", buffer.sName, "' hash '", uNameHash,
                     "' !");
        RW_ASSERT_TEXT("false");
        ShaderCompiler::raiseError();
      }
    }
    if (input.uStage == ShaderStage_Vertex) {
      // Folds in each input's name, index, location, type and component count, so the order of the
      // inputs matters too. A shader without inputs gets 0.
      uint64_t uSignature = 0;
      for (const gpu::InputParameterInfo& parameter : pCode->reflection.vecInputs) {
        uSignature = foldText(parameter.sSemanticName, uSignature);
        const uint32_t arrFields[4] = {parameter.uSemanticIndex, parameter.uLocation,
                                       static_cast<uint32_t>(parameter.eComponentType),
                                       parameter.uComponentCount};
        uSignature = XXH3_64bits_withSeed(arrFields, sizeof(arrFields), uSignature);
      }
      entry.uInputSignatureHash = uSignature;
    }
    blobIter = state.m_mapBlobCache.emplace(uCodeHash, std::move(entry)).first;
  }
  // Programs may have joined the list after the job was queued. Null entries come from requests
  // made without a program.
  for (D3D11ShaderProgram* pProgram : jobIter->second.vecWaiting)
    if (pProgram) applyShaderCode(input.uStage, *pProgram, blobIter->second);
}

} // namespace

// Looks a file up by its path hash and reads it from disk if it is not there. Empty content gives
// null and is not stored, so a later call tries again.
const ShaderFile* ShaderFileCache::get(const std::string& sPath) {
  const uint64_t uHash = hashText(sPath);
  const auto found = mapFiles.find(uHash);
  if (found != mapFiles.end()) return &found->second;
  std::lock_guard<std::mutex> lock(s_fileReadMutex);
  std::string sContent = stripBom(readFileToString(sPath));
  if (sContent.empty()) return nullptr;
  ShaderFile file;
  file.uContentHash = hashText(sContent);
  file.sContent = std::move(sContent);
  return &mapFiles.emplace(uHash, std::move(file)).first->second;
}

ShaderCompilerState::ShaderCompilerState() : pTasks(std::make_unique<TaskVector>()) {}
// The jobs read baseFiles, which as a later member goes before pTasks does: they are waited for first
// (the device's shutdown has done so already; any other way out of the state is as safe).
ShaderCompilerState::~ShaderCompilerState() {
  if (pTasks) pTasks->cancelAndWaitAll();
}

// The worker's part of a job. It leaves the output in one of three states for completeJob:
// bFailed, pCode from a cache hit, or bNeedsCompile with the expanded source and whatever a loader
// context made of it.
void runShaderCompileJob(LightTask<ShaderCompileInput, ShaderCompileOutput>& job) {
  const ShaderCompileInput& input = job.m_input;
  ShaderCompileOutput& output = job.m_output;
  // The path must match the scanned name in case as well, although jobHash ignores case.
  if (!input.pBaseFiles || !input.pBaseFiles->mapFiles.count(hashText(input.sPath))) {
    RW_LOG_ERROR("Failed to load shader at path '", input.sPath, "', file is not part of base shaders!");
    ShaderCompiler::raiseError();
    output.bFailed = true;
    return;
  }
  output.sCacheName = ShaderCompiler::getCacheName(input.sPath, input.uStage, input.uJobHash);
  bool bMiss = true;
  output.pCode = readCache(input, output.sCacheName, output.uCodeHash, bMiss);
  ShaderCompilerState* pState =
      D3D11Device::getInstance() ? &D3D11Device::getInstance()->getShaderCompilerState() : nullptr;
  if (pState) ++(bMiss ? pState->uCacheMisses : pState->uCacheHits);
  if (!bMiss) return;
  // A miss: expand the includes here, then compile on a loader context where there is one.
  IncludeExpander expander;
  expander.pFiles = input.pBaseFiles;
  const ShaderFile& main = input.pBaseFiles->mapFiles.at(hashText(input.sPath));
  expander.expand(main.sContent, 0, output.sExpandedSource);
  if (expander.bError) {
    ShaderCompiler::raiseError();
    output.bFailed = true;
    return;
  }
  // Has to come before compileOnLoader, which writes this list into the cache file.
  output.vecDependencies = std::move(expander.vecDependencies);
  output.bNeedsCompile = true;
  compileOnLoader(input, output);
}

namespace ShaderCompiler {

bool hasError() {
  D3D11Device* pDevice = D3D11Device::getInstance();
  return pDevice && pDevice->getShaderCompilerState().bShaderError.load();
}
// Called by workers as well as by completions, hence the atomic exchange. The flag stays up once
// raised: scanShaderFiles does not reset it. Without a device the call does nothing.
void raiseError() {
  if (D3D11Device* pDevice = D3D11Device::getInstance())
    pDevice->getShaderCompilerState().bShaderError.exchange(true);
}

// The hash, not the stem, keeps apart the entry points and define sets of one file. Its lowest
// byte comes first: "a/light.hlsl" as a pixel shader with hash 0x0123456789ABCDEF ends in
// "light_PS_EFCDAB8967452301.sco".
std::string getCacheName(const std::string& sPath, uint32_t uStage, uint64_t uJobHash) {
  const size_t uSeparator = sPath.find_last_of("/\\");
  const size_t uStart = uSeparator == std::string::npos ? 0 : uSeparator + 1;
  const size_t uDot = sPath.find_last_of('.');
  // A dot before the last separator belongs to a folder name and must not end the stem.
  std::string sStem = uDot != std::string::npos && uDot >= uStart ? sPath.substr(uStart, uDot - uStart)
                                                                  : sPath.substr(uStart);
  static const char* const kDigits = "0123456789ABCDEF";
  std::string sHex;
  for (int i = 0; i < 8; ++i) {
    const uint8_t uByte = uint8_t(uJobHash >> (i * 8));
    sHex += kDigits[uByte >> 4];
    sHex += kDigits[uByte & 15];
  }
  return "$CACHE_DATA/Shaders/Release/" + sStem + (uStage == ShaderStage_Pixel ? "_PS_" : "_VS_") + sHex +
         ".sco";
}

// Adds the stage's own define and drops those meant for another stage. For a pixel shader "VS_FOG"
// goes while "PS_FOG" and "FOG" stay, prefix included. A different letter before "S_", as in
// "GS_FOG", is dropped for both stages.
std::vector<std::string> stageDefines(const std::vector<std::string>& vecDefines, uint32_t uStage) {
  std::vector<std::string> vecOut;
  vecOut.push_back(uStage == ShaderStage_Vertex ? "VERTEX_SHADER" : "PIXEL_SHADER");
  const char cStage = uStage == ShaderStage_Vertex ? 'V' : 'P';
  for (const std::string& sDefine : vecDefines) {
    if (sDefine.size() > 3 && sDefine[1] == 'S' && sDefine[2] == '_' && sDefine[0] != cStage) continue;
    vecOut.push_back(sDefine);
  }
  // jobHash depends on order, so sorting lets the same defines given in another order find the
  // same job.
  std::sort(vecOut.begin(), vecOut.end());
  return vecOut;
}

// Identifies a job by stage, entry point, defines and path. It also names the cache file, so a
// change to this hash leaves the existing files unfound. vecSorted must come from stageDefines.
uint64_t jobHash(const std::string& sPath, const std::string& sEntry,
                 const std::vector<std::string>& vecSorted, uint32_t uStage) {
  uint64_t uHash = XXH3_64bits(uStage == ShaderStage_Vertex ? "VS" : "PS", 2);
  uHash = foldText(sEntry, uHash);
  for (const std::string& sDefine : vecSorted)
    uHash = foldText(sDefine, uHash);
  // Spellings of a path that differ only in case become one job. The cast is needed because
  // tolower is undefined for negative char values.
  std::string sLower = sPath;
  for (char& c : sLower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return foldText(sLower, uHash);
}

// readCache walks this same layout, so the two have to change together. The content hash is
// written before the path hash, the reverse of the pair's order.
std::vector<uint8_t> serializeCacheContent(const std::vector<std::pair<uint64_t, uint64_t>>& vecDependencies,
                                           uint64_t uCodeHash, const std::vector<uint8_t>& vecCode) {
  std::vector<uint8_t> vecOut;
  putU32(vecOut, static_cast<uint32_t>(vecDependencies.size()));
  for (const auto& [uPathHash, uContentHash] : vecDependencies) {
    putU64(vecOut, uContentHash);
    putU64(vecOut, uPathHash);
  }
  putU64(vecOut, uCodeHash);
  putU32(vecOut, static_cast<uint32_t>(vecCode.size()));
  vecOut.insert(vecOut.end(), vecCode.begin(), vecCode.end());
  return vecOut;
}

// Replaces the base files with what the shader folder holds now. Returns 0, or 19 when the folder
// is missing; the old files and caches then stay.
int32_t scanShaderFiles(D3D11Device& device) {
  // Jobs read the base files without a lock, so none may be running when the map is cleared. This
  // throws if an earlier job raised the error flag.
  waitForShaders(device);
  UTILS::logText(UTILS::concat("Scanning directory: '", kShaderFolder, "'"), 7, UTILS::LogFlag::Default);
  const std::string sFolder = DirectoryManager::resolvePath(kShaderFolder);
  std::error_code error;
  if (!std::filesystem::is_directory(sFolder, error)) {
    RW_LOG_ERROR("Missing path ", kShaderFolder);
    return 19;
  }
  std::vector<std::string> vecNames;
  for (const auto& entry : std::filesystem::directory_iterator(sFolder, error)) {
    if (!entry.is_regular_file(error)) continue;
    const std::string sName = entry.path().filename().string();
    const std::string sExtension = entry.path().extension().string();
    if ((sExtension != ".glsl" && sExtension != ".hlsl") || !isShaderFileName(sName)) continue;
    if (sName.find_first_of("/\\") != std::string::npos || sName.find("..") != std::string::npos) continue;
    vecNames.push_back(sName);
  }
  std::sort(vecNames.begin(), vecNames.end());
  std::vector<std::pair<uint64_t, ShaderFile>> vecFiles(vecNames.size());
  // The reads and hashes run in parallel; each worker writes its own slot.
  std::vector<std::thread> vecThreads;
  // Half the hardware threads, at least one, and no more than there are files: 16 threads and 5
  // files give min(8, 5) = 5. An unknown thread count of 0 gives one worker, an empty folder none.
  const size_t uThreads =
      std::min<size_t>(std::max(1u, std::thread::hardware_concurrency() / 2), vecNames.size());
  std::atomic<size_t> uNext{0};
  for (size_t t = 0; t < uThreads; ++t) {
    vecThreads.emplace_back([&] {
      // The atomic increment hands out each index once. vecFiles already has its full size, so no
      // slot moves while the workers write.
      for (size_t i = uNext++; i < vecNames.size(); i = uNext++) {
        const std::string sPath = std::string(kShaderFolder) + vecNames[i];
        ShaderFile file;
        file.sContent = stripBom(readFileToString(sPath));
        file.uContentHash = hashText(file.sContent);
        vecFiles[i] = {hashText(sPath), std::move(file)};
      }
    });
  }
  for (std::thread& thread : vecThreads)
    thread.join();
  // Finished jobs hold code from the old files. If they stayed, requestShader would answer new
  // requests with it.
  releaseShaderCache(device);
  ShaderCompilerState& state = device.getShaderCompilerState();
  state.baseFiles.mapFiles.clear();
  for (auto& [uHash, file] : vecFiles)
    state.baseFiles.mapFiles.emplace(uHash, std::move(file));
  state.uCacheHits = 0;
  state.uCacheMisses = 0;
  state.uCompiled = 0;
  state.uCompiledOnLoaders = 0;
  state.bCacheUnwritable = false;
  return 0;
}

// Asks for one stage of a program. True means that the request was accepted, not that the shader
// is ready: the program is filled now if the job is finished, otherwise when it completes. The job
// maps have no lock, so workers must not call this.
bool requestShader(D3D11Device& device, const std::string& sPath, const std::string& sEntry,
                   const std::vector<std::string>& vecDefines, uint32_t uStage,
                   D3D11ShaderProgram* pProgram) {
  if (uStage != ShaderStage_Vertex && uStage != ShaderStage_Pixel) {
    RW_ASSERT_TEXT("false && \"Unknown shader stage\"");
    return false;
  }
  ShaderCompilerState& state = device.getShaderCompilerState();
  std::vector<std::string> vecSorted = stageDefines(vecDefines, uStage);
  const uint64_t uJob = jobHash(sPath, sEntry, vecSorted, uStage);
  auto found = state.mapShaderJobs.find(uJob);
  if (found == state.mapShaderJobs.end()) {
    ShaderJobEntry entry;
    entry.vecWaiting.push_back(pProgram);
    // The entry goes in before the task is added, because completeJob finds the job through it.
    state.mapShaderJobs.emplace(uJob, std::move(entry));
    ShaderCompileInput input;
    input.sPath = sPath;
    input.sEntry = sEntry;
    input.vecDefines = std::move(vecSorted);
    input.uStage = uStage;
    input.uJobHash = uJob;
    input.pBaseFiles = &state.baseFiles;
    D3D11Device* pDevice = &device;
    // The completion receives only the output and the task takes the input away, so it keeps a
    // copy of its own. The device is held as a plain pointer and must outlive the tasks; shutdown
    // cancels and waits for them.
    auto pInput = std::make_shared<ShaderCompileInput>(input);
    state.pTasks->add(std::move(input), [pDevice, pInput](ShaderCompileOutput& output) {
      completeJob(*pDevice, *pInput, output);
    });
    return true;
  }
  // The job has no code yet, so its completion will fill this program together with the others.
  if (found->second.uCodeHash == 0) {
    found->second.vecWaiting.push_back(pProgram);
    return true;
  }
  const auto blobIter = state.m_mapBlobCache.find(found->second.uCodeHash);
  // A recorded hash must have its blob. releaseShaderCache keeps that true by clearing both maps
  // together.
  if (blobIter == state.m_mapBlobCache.end()) {
    RW_ASSERT_TEXT("blobIter != getInstance()->m_mapBlobCache.end()");
    RW_LOG_ERROR("Shader compile job was complete but has no blob cache!");
    RW_ASSERT_TEXT("false");
    raiseError();
    return true;
  }
  if (pProgram) applyShaderCode(uStage, *pProgram, blobIter->second);
  return true;
}

namespace {
// Turns the error flag into a message box and an exception, which passes out of the calls that
// wait for shaders. It must run on the thread that waits, not in a job.
void endOnShaderError() {
  if (!hasError()) return;
  platform::showMessageBox("Shader Error",
                           "Shader compiler encountered errors.\nPlease verify integrity of game files.");
  RW_LOG_ERROR("Shader compiler encountered errors, shutting down");
  throw RigworkException("Shader compiler encountered errors");
}
} // namespace

// Blocks until the jobs are done and their completions have run, after which the waiting programs
// are filled. Throws if the error flag is up.
void waitForShaders(D3D11Device& device) {
  ShaderCompilerState& state = device.getShaderCompilerState();
  state.pTasks->waitAll();
  // Misses compile during completion (the GL context is this thread's), so completion comes
  // before the error check.
  state.pTasks->processFinished();
  endOnShaderError();
}

// Runs up to uMax completions without waiting for running jobs, and returns true while tasks
// remain. Calling it until it returns false spreads a load over many frames. Throws as
// waitForShaders does.
bool completeFinishedShaders(D3D11Device& device, size_t uMax) {
  ShaderCompilerState& state = device.getShaderCompilerState();
  state.pTasks->processFinished(uMax);
  endOnShaderError();
  return state.pTasks->size() != 0;
}

// Both maps go together, since a job entry without its blob is an error in requestShader. The
// waiting lists go as well, so jobs must be finished or cancelled first, or their completions
// would find no entry.
void releaseShaderCache(D3D11Device& device) {
  ShaderCompilerState& state = device.getShaderCompilerState();
  state.mapShaderJobs.clear();
  state.m_mapBlobCache.clear();
  state.uTotalCodeBytes = 0;
}

// Must be called before a program is destroyed, because the waiting lists hold plain pointers that
// completeJob writes through. It searches each job, as a program can wait for both of its stages.
void forgetProgram(D3D11Device& device, const D3D11ShaderProgram* pProgram) {
  for (auto& [uHash, entry] : device.getShaderCompilerState().mapShaderJobs)
    std::erase(entry.vecWaiting, pProgram);
}

// Cancels the tasks before the maps go, as completions use them. It does not check the error flag,
// so it shows no message box.
void shutdown(D3D11Device& device) {
  ShaderCompilerState& state = device.getShaderCompilerState();
  state.pTasks->cancelAndWaitAll();
  releaseShaderCache(device);
}

} // namespace ShaderCompiler

} // namespace rend

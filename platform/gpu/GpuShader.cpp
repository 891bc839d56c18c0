#include "platform/gpu/GpuShader.h"

#include "core/Log.h"
#include "core/Util.h"
#include "platform/gpu/GpuDevice.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <sstream>

namespace gpu {

const ConstantBufferInfo* ShaderReflection::findConstantBuffer(const std::string& sName) const {
  for (const ConstantBufferInfo& info : vecConstantBuffers)
    if (info.sName == sName) return &info;
  return nullptr;
}

const ResourceBindingInfo* ShaderReflection::findBinding(const std::string& sName) const {
  for (const ResourceBindingInfo& info : vecBindings)
    if (info.sName == sName) return &info;
  return nullptr;
}

const ShaderReflection& reflectShader(const ShaderBlob& blob) { return blob.reflection; }

namespace {

constexpr int kMaxIncludeDepth = 16;

bool expandIncludes(const std::string& sSource, const ShaderIncludeHandler& handler, int iDepth,
                    std::string& sOut, std::string& sError) {
  if (iDepth > kMaxIncludeDepth) {
    sError = "includes nest deeper than 16 levels";
    return false;
  }
  std::istringstream stream(sSource);
  std::string sLine;
  while (std::getline(stream, sLine)) {
    const std::string sTrimmed = trimBlanks(sLine);
    if (sTrimmed.rfind("#include", 0) == 0) {
      const size_t uOpen = sTrimmed.find('"');
      const size_t uClose = uOpen == std::string::npos ? std::string::npos : sTrimmed.find('"', uOpen + 1);
      if (uClose == std::string::npos) {
        sError = "malformed include: " + sTrimmed;
        return false;
      }
      const std::string sName = sTrimmed.substr(uOpen + 1, uClose - uOpen - 1);
      std::string sText;
      if (!handler || !handler(sName, sText)) {
        sError = "cannot open include \"" + sName + "\"";
        return false;
      }
      if (!expandIncludes(sText, handler, iDepth + 1, sOut, sError)) return false;
      continue;
    }
    sOut += sLine;
    sOut += '\n';
  }
  return true;
}

// The first line must be the #version line; defines go right after it.
bool preprocess(const ShaderCompileRequest& request, std::string& sOut,
                std::map<std::string, uint32_t>& mapSamplers, std::string& sError) {
  std::string sExpanded;
  if (!expandIncludes(request.sSource, request.includeHandler, 0, sExpanded, sError)) return false;
  std::istringstream stream(sExpanded);
  std::string sLine;
  bool bHaveVersion = false;
  uint32_t uLine = 0;
  while (std::getline(stream, sLine)) {
    ++uLine;
    const std::string sTrimmed = trimBlanks(sLine);
    if (!bHaveVersion && sTrimmed.rfind("#version", 0) == 0) {
      bHaveVersion = true;
      sOut = sLine + "\n";
      for (const ShaderDefine& define : request.vecDefines)
        sOut += "#define " + define.sName + " " + define.sValue + "\n";
      sOut += "#line " + std::to_string(uLine + 1) + "\n";
      continue;
    }
    if (sTrimmed.rfind("#pragma", 0) == 0) {
      std::istringstream words(sTrimmed.substr(7));
      std::string sWord, sName;
      uint32_t uSlot = 0;
      if (words >> sWord && sWord == "sampler" && words >> sName >> uSlot) mapSamplers[sName] = uSlot;
    }
    if (!bHaveVersion && !sTrimmed.empty() && sTrimmed.rfind("//", 0) != 0) break;
  }
  if (!bHaveVersion) {
    sError = "the source has no #version line before its first statement";
    return false;
  }
  // Whatever followed the version line, in order.
  std::istringstream rest(sExpanded);
  bool bPastVersion = false;
  while (std::getline(rest, sLine)) {
    if (!bPastVersion) {
      if (trimBlanks(sLine).rfind("#version", 0) == 0) bPastVersion = true;
      continue;
    }
    sOut += sLine + "\n";
  }
  return true;
}

uint32_t typeSize(GLenum eType) {
  switch (eType) {
  case GL_FLOAT:
  case GL_INT:
  case GL_UNSIGNED_INT:
  case GL_BOOL:
    return 4;
  case GL_FLOAT_VEC2:
  case GL_INT_VEC2:
  case GL_UNSIGNED_INT_VEC2:
  case GL_BOOL_VEC2:
    return 8;
  case GL_FLOAT_VEC3:
  case GL_INT_VEC3:
  case GL_UNSIGNED_INT_VEC3:
  case GL_BOOL_VEC3:
    return 12;
  case GL_FLOAT_VEC4:
  case GL_INT_VEC4:
  case GL_UNSIGNED_INT_VEC4:
  case GL_BOOL_VEC4:
    return 16;
  case GL_FLOAT_MAT2:
    return 32;
  case GL_FLOAT_MAT3:
    return 48;
  case GL_FLOAT_MAT4:
    return 64;
  case GL_FLOAT_MAT3x4:
    return 48;
  case GL_FLOAT_MAT4x3:
    return 64;
  default:
    return 16;
  }
}

bool isSamplerType(GLenum eType) {
  switch (eType) {
  case GL_SAMPLER_2D:
  case GL_SAMPLER_2D_ARRAY:
  case GL_SAMPLER_CUBE:
  case GL_SAMPLER_CUBE_MAP_ARRAY:
  case GL_SAMPLER_2D_SHADOW:
  case GL_SAMPLER_2D_ARRAY_SHADOW:
  case GL_SAMPLER_CUBE_SHADOW:
  case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
  case GL_INT_SAMPLER_2D:
  case GL_UNSIGNED_INT_SAMPLER_2D:
  case GL_INT_SAMPLER_2D_ARRAY:
  case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
    return true;
  default:
    return false;
  }
}

void componentsOf(GLenum eType, ComponentType& eComponent, uint32_t& uCount) {
  switch (eType) {
  case GL_FLOAT:
    eComponent = ComponentType::Float32;
    uCount = 1;
    return;
  case GL_FLOAT_VEC2:
    eComponent = ComponentType::Float32;
    uCount = 2;
    return;
  case GL_FLOAT_VEC3:
    eComponent = ComponentType::Float32;
    uCount = 3;
    return;
  case GL_FLOAT_VEC4:
    eComponent = ComponentType::Float32;
    uCount = 4;
    return;
  case GL_INT:
    eComponent = ComponentType::SInt32;
    uCount = 1;
    return;
  case GL_INT_VEC2:
    eComponent = ComponentType::SInt32;
    uCount = 2;
    return;
  case GL_INT_VEC3:
    eComponent = ComponentType::SInt32;
    uCount = 3;
    return;
  case GL_INT_VEC4:
    eComponent = ComponentType::SInt32;
    uCount = 4;
    return;
  case GL_UNSIGNED_INT:
    eComponent = ComponentType::UInt32;
    uCount = 1;
    return;
  case GL_UNSIGNED_INT_VEC2:
    eComponent = ComponentType::UInt32;
    uCount = 2;
    return;
  case GL_UNSIGNED_INT_VEC3:
    eComponent = ComponentType::UInt32;
    uCount = 3;
    return;
  case GL_UNSIGNED_INT_VEC4:
    eComponent = ComponentType::UInt32;
    uCount = 4;
    return;
  default:
    eComponent = ComponentType::Unknown;
    uCount = 0;
    return;
  }
}

std::string resourceName(GLuint uProgram, GLenum eInterface, GLuint uIndex) {
  char arrName[256] = {};
  GLsizei iLength = 0;
  glGetProgramResourceName(uProgram, eInterface, uIndex, sizeof(arrName), &iLength, arrName);
  std::string sName(arrName, static_cast<size_t>(std::max(iLength, 0)));
  if (sName.size() > 3 && sName.compare(sName.size() - 3, 3, "[0]") == 0) sName.resize(sName.size() - 3);
  return sName;
}

void reflectProgram(GLuint uProgram, ShaderStage eStage, const std::map<std::string, uint32_t>& mapSamplers,
                    ShaderReflection& out) {
  out = {};
  GLint iBlocks = 0;
  glGetProgramInterfaceiv(uProgram, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &iBlocks);
  for (GLint i = 0; i < iBlocks; ++i) {
    const GLenum arrProps[] = {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE, GL_NUM_ACTIVE_VARIABLES};
    GLint arrValues[3] = {};
    glGetProgramResourceiv(uProgram, GL_UNIFORM_BLOCK, static_cast<GLuint>(i), 3, arrProps, 3, nullptr,
                           arrValues);
    ConstantBufferInfo info;
    info.sName = resourceName(uProgram, GL_UNIFORM_BLOCK, static_cast<GLuint>(i));
    info.uSlot = static_cast<uint32_t>(arrValues[0]);
    info.uSize = static_cast<uint32_t>(arrValues[1]);
    std::vector<GLint> vecVariables(static_cast<size_t>(arrValues[2]));
    if (!vecVariables.empty()) {
      const GLenum eProp = GL_ACTIVE_VARIABLES;
      glGetProgramResourceiv(uProgram, GL_UNIFORM_BLOCK, static_cast<GLuint>(i), 1, &eProp,
                             static_cast<GLsizei>(vecVariables.size()), nullptr, vecVariables.data());
    }
    for (GLint iVariable : vecVariables) {
      const GLenum arrVarProps[] = {GL_OFFSET, GL_TYPE, GL_ARRAY_SIZE, GL_ARRAY_STRIDE};
      GLint arrVar[4] = {};
      glGetProgramResourceiv(uProgram, GL_UNIFORM, static_cast<GLuint>(iVariable), 4, arrVarProps, 4, nullptr,
                             arrVar);
      ShaderVariableInfo variable;
      variable.sName = resourceName(uProgram, GL_UNIFORM, static_cast<GLuint>(iVariable));
      variable.uOffset = static_cast<uint32_t>(arrVar[0]);
      variable.uSize = arrVar[2] > 1 && arrVar[3] > 0 ? static_cast<uint32_t>(arrVar[2] * arrVar[3])
                                                      : typeSize(static_cast<GLenum>(arrVar[1]));
      info.vecVariables.push_back(std::move(variable));
    }
    std::sort(info.vecVariables.begin(), info.vecVariables.end(),
              [](const ShaderVariableInfo& a, const ShaderVariableInfo& b) { return a.uOffset < b.uOffset; });
    out.vecBindings.push_back({info.sName, BindingKind::ConstantBuffer, info.uSlot, 1, 0});
    out.vecConstantBuffers.push_back(std::move(info));
  }
  std::sort(out.vecConstantBuffers.begin(), out.vecConstantBuffers.end(),
            [](const ConstantBufferInfo& a, const ConstantBufferInfo& b) { return a.uSlot < b.uSlot; });

  GLint iUniforms = 0;
  glGetProgramInterfaceiv(uProgram, GL_UNIFORM, GL_ACTIVE_RESOURCES, &iUniforms);
  for (GLint i = 0; i < iUniforms; ++i) {
    const GLenum arrProps[] = {GL_BLOCK_INDEX, GL_TYPE, GL_LOCATION, GL_ARRAY_SIZE};
    GLint arrValues[4] = {};
    glGetProgramResourceiv(uProgram, GL_UNIFORM, static_cast<GLuint>(i), 4, arrProps, 4, nullptr, arrValues);
    if (arrValues[0] != -1 || !isSamplerType(static_cast<GLenum>(arrValues[1])) || arrValues[2] < 0) continue;
    GLint iUnit = 0;
    glGetUniformiv(uProgram, arrValues[2], &iUnit);
    ResourceBindingInfo binding;
    binding.sName = resourceName(uProgram, GL_UNIFORM, static_cast<GLuint>(i));
    binding.eKind = BindingKind::Texture;
    binding.uBindPoint = static_cast<uint32_t>(iUnit);
    binding.uBindCount = static_cast<uint32_t>(std::max(arrValues[3], 1));
    const auto it = mapSamplers.find(binding.sName);
    binding.uSamplerSlot =
        it != mapSamplers.end() ? it->second : (binding.uBindPoint < kSamplerSlots ? binding.uBindPoint : 0);
    out.vecBindings.push_back(binding);
  }

  if (eStage != ShaderStage::Vertex) return;
  GLint iInputs = 0;
  glGetProgramInterfaceiv(uProgram, GL_PROGRAM_INPUT, GL_ACTIVE_RESOURCES, &iInputs);
  for (GLint i = 0; i < iInputs; ++i) {
    const std::string sName = resourceName(uProgram, GL_PROGRAM_INPUT, static_cast<GLuint>(i));
    if (sName.rfind("gl_", 0) == 0) continue;
    const GLenum arrProps[] = {GL_LOCATION, GL_TYPE};
    GLint arrValues[2] = {};
    glGetProgramResourceiv(uProgram, GL_PROGRAM_INPUT, static_cast<GLuint>(i), 2, arrProps, 2, nullptr,
                           arrValues);
    InputParameterInfo input;
    size_t uDigits = sName.size();
    while (uDigits > 0 && std::isdigit(static_cast<unsigned char>(sName[uDigits - 1])))
      --uDigits;
    input.sSemanticName = sName.substr(0, uDigits);
    std::transform(input.sSemanticName.begin(), input.sSemanticName.end(), input.sSemanticName.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    input.uSemanticIndex =
        uDigits < sName.size() ? static_cast<uint32_t>(std::stoul(sName.substr(uDigits))) : 0;
    input.uLocation = static_cast<uint32_t>(arrValues[0]);
    componentsOf(static_cast<GLenum>(arrValues[1]), input.eComponentType, input.uComponentCount);
    out.vecInputs.push_back(std::move(input));
  }
  std::sort(
      out.vecInputs.begin(), out.vecInputs.end(),
      [](const InputParameterInfo& a, const InputParameterInfo& b) { return a.uLocation < b.uLocation; });
}

// ---- blob bytes --------------------------------------------------------------------------------

constexpr uint32_t kBlobMagic = 0x42535752; // "RWSB"
constexpr uint32_t kBlobVersion = 1;

struct Writer {
  std::vector<uint8_t> vec;
  void u32(uint32_t u) {
    for (int i = 0; i < 4; ++i)
      vec.push_back(uint8_t(u >> (8 * i)));
  }
  void bytes(const void* p, size_t n) {
    u32(static_cast<uint32_t>(n));
    const auto* b = static_cast<const uint8_t*>(p);
    vec.insert(vec.end(), b, b + n);
  }
  void str(const std::string& s) { bytes(s.data(), s.size()); }
};

struct Reader {
  const uint8_t* p;
  size_t n;
  bool bOk = true;
  uint32_t u32() {
    if (n < 4) {
      bOk = false;
      return 0;
    }
    uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4;
    n -= 4;
    return u;
  }
  template <typename T> void bytes(T& out) {
    const uint32_t uLength = u32();
    if (!bOk || uLength > n) {
      bOk = false;
      return;
    }
    out.assign(reinterpret_cast<const typename T::value_type*>(p),
               reinterpret_cast<const typename T::value_type*>(p) + uLength);
    p += uLength;
    n -= uLength;
  }
  // Counts are bounded by the bytes left, so a corrupt count cannot make us allocate wildly.
  uint32_t count() {
    const uint32_t u = u32();
    if (u > n) bOk = false;
    return bOk ? u : 0;
  }
};

} // namespace

std::vector<uint8_t> ShaderBlob::serialize() const {
  Writer w;
  w.u32(kBlobMagic);
  w.u32(kBlobVersion);
  w.u32(static_cast<uint32_t>(eStage));
  w.str(sSource);
  w.u32(uBinaryFormat);
  w.bytes(vecBinary.data(), vecBinary.size());
  w.u32(static_cast<uint32_t>(reflection.vecConstantBuffers.size()));
  for (const ConstantBufferInfo& cb : reflection.vecConstantBuffers) {
    w.str(cb.sName);
    w.u32(cb.uSlot);
    w.u32(cb.uSize);
    w.u32(static_cast<uint32_t>(cb.vecVariables.size()));
    for (const ShaderVariableInfo& v : cb.vecVariables) {
      w.str(v.sName);
      w.u32(v.uOffset);
      w.u32(v.uSize);
    }
  }
  w.u32(static_cast<uint32_t>(reflection.vecBindings.size()));
  for (const ResourceBindingInfo& b : reflection.vecBindings) {
    w.str(b.sName);
    w.u32(static_cast<uint32_t>(b.eKind));
    w.u32(b.uBindPoint);
    w.u32(b.uBindCount);
    w.u32(b.uSamplerSlot);
  }
  w.u32(static_cast<uint32_t>(reflection.vecInputs.size()));
  for (const InputParameterInfo& in : reflection.vecInputs) {
    w.str(in.sSemanticName);
    w.u32(in.uSemanticIndex);
    w.u32(in.uLocation);
    w.u32(static_cast<uint32_t>(in.eComponentType));
    w.u32(in.uComponentCount);
  }
  return std::move(w.vec);
}

bool ShaderBlob::deserialize(const uint8_t* pData, size_t uSize) {
  if (!pData) return false;
  Reader r{pData, uSize};
  if (r.u32() != kBlobMagic || r.u32() != kBlobVersion) return false;
  ShaderBlob blob;
  const uint32_t uStage = r.u32();
  if (uStage > 1) return false;
  blob.eStage = static_cast<ShaderStage>(uStage);
  r.bytes(blob.sSource);
  blob.uBinaryFormat = r.u32();
  r.bytes(blob.vecBinary);
  for (uint32_t i = 0, uCount = r.count(); r.bOk && i < uCount; ++i) {
    ConstantBufferInfo cb;
    r.bytes(cb.sName);
    cb.uSlot = r.u32();
    cb.uSize = r.u32();
    for (uint32_t k = 0, uVars = r.count(); r.bOk && k < uVars; ++k) {
      ShaderVariableInfo v;
      r.bytes(v.sName);
      v.uOffset = r.u32();
      v.uSize = r.u32();
      cb.vecVariables.push_back(std::move(v));
    }
    blob.reflection.vecConstantBuffers.push_back(std::move(cb));
  }
  for (uint32_t i = 0, uCount = r.count(); r.bOk && i < uCount; ++i) {
    ResourceBindingInfo b;
    r.bytes(b.sName);
    b.eKind = static_cast<BindingKind>(r.u32());
    b.uBindPoint = r.u32();
    b.uBindCount = r.u32();
    b.uSamplerSlot = r.u32();
    blob.reflection.vecBindings.push_back(std::move(b));
  }
  for (uint32_t i = 0, uCount = r.count(); r.bOk && i < uCount; ++i) {
    InputParameterInfo in;
    r.bytes(in.sSemanticName);
    in.uSemanticIndex = r.u32();
    in.uLocation = r.u32();
    in.eComponentType = static_cast<ComponentType>(r.u32());
    in.uComponentCount = r.u32();
    blob.reflection.vecInputs.push_back(std::move(in));
  }
  if (!r.bOk || r.n != 0) return false;
  *this = std::move(blob);
  return true;
}

Result compileShader(Device& /*device*/, const ShaderCompileRequest& request, ShaderBlob& blob,
                     std::string* pErrors) {
  std::string sSource, sError;
  std::map<std::string, uint32_t> mapSamplers;
  if (!preprocess(request, sSource, mapSamplers, sError)) {
    RW_LOG_ERROR("Shader compile failed: ", request.sFileName, ": ", sError);
    if (pErrors) *pErrors = sError;
    return Result::InvalidArg;
  }
  const GLenum eType = request.eStage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
  const GLuint uShader = glCreateShader(eType);
  const char* pSource = sSource.c_str();
  glShaderSource(uShader, 1, &pSource, nullptr);
  glCompileShader(uShader);
  GLint iStatus = GL_FALSE;
  glGetShaderiv(uShader, GL_COMPILE_STATUS, &iStatus);
  auto infoLog = [](GLuint uObject, bool bProgram) {
    GLint iLength = 0;
    if (bProgram)
      glGetProgramiv(uObject, GL_INFO_LOG_LENGTH, &iLength);
    else
      glGetShaderiv(uObject, GL_INFO_LOG_LENGTH, &iLength);
    std::string sLog(static_cast<size_t>(std::max(iLength, 0)), '\0');
    if (iLength > 0) {
      if (bProgram)
        glGetProgramInfoLog(uObject, iLength, nullptr, sLog.data());
      else
        glGetShaderInfoLog(uObject, iLength, nullptr, sLog.data());
    }
    while (!sLog.empty() && (sLog.back() == '\0' || sLog.back() == '\n'))
      sLog.pop_back();
    return sLog;
  };
  if (iStatus != GL_TRUE) {
    sError = infoLog(uShader, false);
    glDeleteShader(uShader);
    RW_LOG_ERROR("Shader compile failed: ", request.sFileName, "\n", sError);
    if (pErrors) *pErrors = sError;
    return Result::Fail;
  }
  const GLuint uProgram = glCreateProgram();
  glProgramParameteri(uProgram, GL_PROGRAM_SEPARABLE, GL_TRUE);
  glProgramParameteri(uProgram, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glAttachShader(uProgram, uShader);
  glLinkProgram(uProgram);
  glDetachShader(uProgram, uShader);
  glDeleteShader(uShader);
  glGetProgramiv(uProgram, GL_LINK_STATUS, &iStatus);
  if (iStatus != GL_TRUE) {
    sError = infoLog(uProgram, true);
    glDeleteProgram(uProgram);
    RW_LOG_ERROR("Shader link failed: ", request.sFileName, "\n", sError);
    if (pErrors) *pErrors = sError;
    return Result::Fail;
  }
  ShaderBlob result;
  result.eStage = request.eStage;
  result.sSource = std::move(sSource);
  reflectProgram(uProgram, request.eStage, mapSamplers, result.reflection);
  GLint iBinaryLength = 0;
  glGetProgramiv(uProgram, GL_PROGRAM_BINARY_LENGTH, &iBinaryLength);
  if (iBinaryLength > 0) {
    result.vecBinary.resize(static_cast<size_t>(iBinaryLength));
    GLenum eFormat = 0;
    GLsizei iWritten = 0;
    glGetProgramBinary(uProgram, iBinaryLength, &iWritten, &eFormat, result.vecBinary.data());
    result.vecBinary.resize(static_cast<size_t>(std::max(iWritten, 0)));
    result.uBinaryFormat = eFormat;
  }
  glDeleteProgram(uProgram);
  blob = std::move(result);
  if (pErrors) pErrors->clear();
  return Result::Ok;
}

} // namespace gpu

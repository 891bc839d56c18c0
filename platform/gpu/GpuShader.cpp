/*
 * Turns GLSL source into a ShaderBlob holding the expanded text, the driver's program binary when
 * there is one, and a reflection of what the program reads. compileShader drives it: preprocess
 * the text, compile and link a one-stage program, query its blocks, samplers and vertex inputs,
 * fetch the binary, then delete the program. Struct arrays in blocks are reflected by a shortcut
 * whose result is checked, with a full query as the fallback. serialize and deserialize handle the
 * same fields in the same order and must change together. Compiling needs a current GL context;
 * the byte functions need none.
 */
#include "platform/gpu/GpuShader.h"

#include "core/Log.h"
#include "core/Util.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/internal/GlUniformTypes.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <sstream>

namespace gpu {

// A linear, case-sensitive search. The pointer leads into vecConstantBuffers, so it lasts only
// until that vector changes or the reflection is destroyed or assigned; null means no block has
// the name.
const ConstantBufferInfo* ShaderReflection::findConstantBuffer(const std::string& sName) const {
  for (const ConstantBufferInfo& info : vecConstantBuffers)
    if (info.sName == sName) return &info;
  return nullptr;
}

// Constant buffers and textures share this list, so check eKind on the result. Array bindings are
// stored without their "[0]" and must be asked for that way. The pointer has the same lifetime
// limits as findConstantBuffer's.
const ResourceBindingInfo* ShaderReflection::findBinding(const std::string& sName) const {
  for (const ResourceBindingInfo& info : vecBindings)
    if (info.sName == sName) return &info;
  return nullptr;
}

// The reference is into the blob itself, so the blob must outlive it.
const ShaderReflection& reflectShader(const ShaderBlob& blob) { return blob.reflection; }

namespace {

// The request's own source is depth 0, so sixteen includes may nest below it. This limit is also
// what ends a file that includes itself, as nothing here remembers which names were already
// expanded.
constexpr int kMaxIncludeDepth = 16;

// Appends the text to sOut with each include line replaced by the included text, recursively. A
// name included twice is expanded twice. On failure sOut may already hold part of the text, so
// callers use it only after true.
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
    // The match is textual and made before GL sees any conditional, so an include inside a
    // disabled #if block is expanded too and must be resolvable.
    if (sTrimmed.rfind("#include", 0) == 0) {
      const size_t uOpen = sTrimmed.find('"');
      // Only the quoted form is accepted: an include in angle brackets has no quote, leaves uClose
      // at npos and is reported as malformed. For #include "a.glsl", uOpen is 9 and uClose 16, and
      // the name is the 6 characters from 10.
      const size_t uClose = uOpen == std::string::npos ? std::string::npos : sTrimmed.find('"', uOpen + 1);
      if (uClose == std::string::npos) {
        sError = "malformed include: " + sTrimmed;
        return false;
      }
      const std::string sName = sTrimmed.substr(uOpen + 1, uClose - uOpen - 1);
      std::string sText;
      // An empty handler is tested first because calling an empty std::function throws; a source
      // without includes therefore needs no handler.
      if (!handler || !handler(sName, sText)) {
        sError = "cannot open include \"" + sName + "\"";
        return false;
      }
      if (!expandIncludes(sText, handler, iDepth + 1, sOut, sError)) return false;
      continue;
    }
    sOut += sLine;
    // getline drops the line end, so it is put back. The last line gains one even if the text had
    // none, which keeps an included file's last line from running into the line after the include.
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
  // Counts lines of the expanded text, so line numbers in the driver's messages refer to that
  // text, not to the file as written when includes come before the line.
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
  // Lines up to and including the version line are skipped, as the first pass already wrote that
  // line with its defines.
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

// Splits a vertex input's GL type into component type and count, so GL_FLOAT_VEC3 gives Float32
// and 3. Types outside the list, matrices among them, give Unknown and 0.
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

// The name exactly as GL spells it, which for an array ends in "[0]". iLength does not count the
// terminator and stays 0 if the query fails, which gives an empty string.
std::string rawResourceName(GLuint uProgram, GLenum eInterface, GLuint uIndex) {
  char arrName[256] = {};
  GLsizei iLength = 0;
  glGetProgramResourceName(uProgram, eInterface, uIndex, sizeof(arrName), &iLength, arrName);
  return std::string(arrName, static_cast<size_t>(std::max(iLength, 0)));
}

// Strips only a trailing "[0]": "weights[0]" becomes "weights", while "lights[0].colour" stays as
// it is.
std::string withoutArraySuffix(std::string sName) {
  if (sName.size() > 3 && sName.compare(sName.size() - 3, 3, "[0]") == 0) sName.resize(sName.size() - 3);
  return sName;
}

std::string resourceName(GLuint uProgram, GLenum eInterface, GLuint uIndex) {
  return withoutArraySuffix(rawResourceName(uProgram, eInterface, uIndex));
}

// One active uniform as GL reports it (sRawName keeps a trailing "[0]").
struct UniformQuery {
  std::string sRawName;
  // GL's index of the uniform's block, or -1 for a uniform outside any block, as samplers are.
  GLint iBlock = -1;
  GLint iType = 0;
  // GL gives -1 for block members, which are reached through iOffset instead; outside a block it
  // is iOffset that is -1.
  GLint iLocation = -1;
  GLint iArraySize = 0;
  GLint iOffset = -1;
  GLint iArrayStride = 0;
};

// Fetches the six properties in one call. GL writes the values in the order of arrProps, so the
// assignments below must follow that order.
UniformQuery queryUniform(GLuint uProgram, GLuint uIndex) {
  const GLenum arrProps[] = {GL_BLOCK_INDEX, GL_TYPE, GL_LOCATION, GL_ARRAY_SIZE, GL_OFFSET, GL_ARRAY_STRIDE};
  GLint arrValues[6] = {};
  glGetProgramResourceiv(uProgram, GL_UNIFORM, uIndex, 6, arrProps, 6, nullptr, arrValues);
  UniformQuery query;
  query.sRawName = rawResourceName(uProgram, GL_UNIFORM, uIndex);
  query.iBlock = arrValues[0];
  query.iType = arrValues[1];
  query.iLocation = arrValues[2];
  query.iArraySize = arrValues[3];
  query.iOffset = arrValues[4];
  query.iArrayStride = arrValues[5];
  return query;
}

// Compares what equal members of two elements of one array must share. Offsets and names are left
// out because they differ from element to element.
bool sameShape(const UniformQuery& a, const UniformQuery& b) {
  return a.iBlock == b.iBlock && a.iType == b.iType && a.iArraySize == b.iArraySize &&
         a.iArrayStride == b.iArrayStride;
}

// GL names every member of every element of an array of structs in a block as a resource of its
// own ("lights[7].colour"), and drivers find a resource by its index by walking their resource
// list, so asking about each of them costs the square of the block's size (seconds for the
// particle techniques' 2048 records). Members of a block's struct array follow one layout: element
// k's members lie k array strides after element 0's. Given element 0's members (from iFirst on,
// with their names starting "<array>[0]."), this asks GL where elements 1 and the last one are and
// adds the members of elements 1 on to vecOut; it gives the number of resources they cover, or 0
// (nothing added) when GL lists them in another order, so that the caller asks about each.
GLint foldStructArray(GLuint uProgram, GLint iUniforms, GLint iFirst, const std::string& sArray,
                      const std::vector<UniformQuery>& vecElement0, std::vector<UniformQuery>& vecOut) {
  // Example for the steps below: element 0 of "lights" has two members at indices 10 and 11 with
  // offsets 0 and 16, the array has four elements, and GL lists 30 uniforms.
  const GLint iMembers = static_cast<GLint>(vecElement0.size());
  const std::string sPrefix0 = sArray + "[0].";
  // Swaps the element number in a member's name: element 3 of "lights[0].colour" is
  // "lights[3].colour".
  auto memberName = [&](GLint iElement, const UniformQuery& member) {
    return sArray + "[" + std::to_string(iElement) + "]." + member.sRawName.substr(sPrefix0.size());
  };
  // Where GL has element k's first member: -1 when there is no such element, -2 when it is not
  // where the order of elements puts it.
  auto firstMemberAt = [&](GLint iElement) -> GLint {
    const std::string sName = memberName(iElement, vecElement0.front());
    const GLuint uIndex = glGetProgramResourceIndex(uProgram, GL_UNIFORM, sName.c_str());
    if (uIndex == GL_INVALID_INDEX) return -1;
    return static_cast<GLint>(uIndex) == iFirst + iElement * iMembers ? static_cast<GLint>(uIndex) : -2;
  };
  // With no room for a second element, or with element 1 missing or out of place, there is nothing
  // to fold. In the example element 1 must start at index 12.
  if (iFirst + iMembers >= iUniforms || firstMemberAt(1) < 0) return 0;
  const UniformQuery second = queryUniform(uProgram, static_cast<GLuint>(iFirst + iMembers));
  // The byte distance between elements is measured rather than computed: if element 1 starts at
  // offset 32, the stride is 32. It must be positive, as the offsets of all later elements are
  // built from it.
  const GLint iStride = second.iOffset - vecElement0.front().iOffset;
  if (!sameShape(second, vecElement0.front()) || iStride <= 0) return 0;
  // The elements present are 0 .. count - 1: the count is found by halving.
  GLint iPresent = 1;
  // A bound no element can reach: in the example (30 - 10) / 2 + 1 = 11, while the 20 indices left
  // hold at most elements 0 to 9.
  GLint iAbsent = (iUniforms - iFirst) / iMembers + 1;
  // Element iPresent is known to exist and iAbsent known not to. In the example 6 is absent, 3
  // present and 4 absent, so the loop ends with iPresent at 3 and a count of 4.
  while (iAbsent - iPresent > 1) {
    const GLint iMiddle = iPresent + (iAbsent - iPresent) / 2;
    const GLint iAt = firstMemberAt(iMiddle);
    if (iAt == -2) return 0;
    (iAt >= 0 ? iPresent : iAbsent) = iMiddle;
  }
  const GLint iCount = iPresent + 1;
  // Checking the very last member by index, name, shape and offset confirms the extrapolation at
  // its far end. In the example that is "lights[3].colour" at index 10 + 4 * 2 - 1 = 17, with
  // offset 16 + 3 * 32 = 112.
  const GLint iLast = iFirst + iCount * iMembers - 1;
  const std::string sLastName = memberName(iCount - 1, vecElement0.back());
  if (glGetProgramResourceIndex(uProgram, GL_UNIFORM, sLastName.c_str()) != static_cast<GLuint>(iLast))
    return 0;
  const UniformQuery last = queryUniform(uProgram, static_cast<GLuint>(iLast));
  if (last.sRawName != sLastName || !sameShape(last, vecElement0.back()) ||
      last.iOffset != vecElement0.back().iOffset + (iCount - 1) * iStride)
    return 0;
  // Nothing is added before every check has passed, so a return of 0 above leaves vecOut unchanged
  // for the caller to go on one by one.
  for (GLint iElement = 1; iElement < iCount; ++iElement) {
    for (const UniformQuery& member : vecElement0) {
      UniformQuery copy = member;
      copy.sRawName = memberName(iElement, member);
      copy.iOffset = member.iOffset + iElement * iStride;
      vecOut.push_back(std::move(copy));
    }
  }
  // Element 0 is not counted, since the caller has already stepped over it; the example gives 3 *
  // 2 = 6.
  return (iCount - 1) * iMembers;
}

// The active uniforms in GL's order, struct arrays of blocks folded unless bFold is false.
std::vector<UniformQuery> queryUniforms(GLuint uProgram, bool bFold) {
  GLint iUniforms = 0;
  glGetProgramInterfaceiv(uProgram, GL_UNIFORM, GL_ACTIVE_RESOURCES, &iUniforms);
  std::vector<UniformQuery> vecUniforms;
  vecUniforms.reserve(static_cast<size_t>(std::max(iUniforms, 0)));
  GLint i = 0;
  while (i < iUniforms) {
    UniformQuery query = queryUniform(uProgram, static_cast<GLuint>(i));
    // The first "[0]." belongs to the outermost struct array, so members of arrays nested in
    // element 0 count among that element's members and are folded with it.
    const size_t uArrayEnd = query.sRawName.find("[0].");
    if (!bFold || query.iBlock < 0 || uArrayEnd == std::string::npos) {
      vecUniforms.push_back(std::move(query));
      ++i;
      continue;
    }
    const std::string sArray = query.sRawName.substr(0, uArrayEnd);
    const std::string sPrefix0 = sArray + "[0].";
    const GLint iFirst = i;
    std::vector<UniformQuery> vecElement0{std::move(query)};
    // Gathers the run of element 0's members. It stops at the first uniform with another prefix or
    // block and leaves i on it, so that uniform is either covered by the fold or queried again by
    // the outer loop.
    for (++i; i < iUniforms; ++i) {
      UniformQuery member = queryUniform(uProgram, static_cast<GLuint>(i));
      if (member.sRawName.compare(0, sPrefix0.size(), sPrefix0) != 0 ||
          member.iBlock != vecElement0[0].iBlock)
        break;
      vecElement0.push_back(std::move(member));
    }
    vecUniforms.insert(vecUniforms.end(), vecElement0.begin(), vecElement0.end());
    // Moves past the folded members. On 0, i stays at the first uniform after element 0 and the
    // outer loop takes the rest from there.
    i += foldStructArray(uProgram, iUniforms, iFirst, sArray, vecElement0, vecUniforms);
  }
  return vecUniforms;
}

// Fills the constant buffers and bindings from the linked program. It returns false only when
// folding, if a block's member count is wrong; out may then already hold bindings, so the caller
// must clear it before trying again.
bool reflectUniforms(GLuint uProgram, const std::map<std::string, uint32_t>& mapSamplers, bool bFold,
                     ShaderReflection& out) {
  const std::vector<UniformQuery> vecUniforms = queryUniforms(uProgram, bFold);
  GLint iBlocks = 0;
  glGetProgramInterfaceiv(uProgram, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &iBlocks);
  std::vector<ConstantBufferInfo> vecBlocks(static_cast<size_t>(std::max(iBlocks, 0)));
  // How many active members GL counts in each block, kept to check the folding. It is indexed by
  // GL's block index, like vecBlocks until that is sorted.
  std::vector<GLint> vecMembers(vecBlocks.size());
  for (GLint i = 0; i < iBlocks; ++i) {
    const GLenum arrProps[] = {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE, GL_NUM_ACTIVE_VARIABLES};
    GLint arrValues[3] = {};
    glGetProgramResourceiv(uProgram, GL_UNIFORM_BLOCK, static_cast<GLuint>(i), 3, arrProps, 3, nullptr,
                           arrValues);
    ConstantBufferInfo& info = vecBlocks[static_cast<size_t>(i)];
    info.sName = resourceName(uProgram, GL_UNIFORM_BLOCK, static_cast<GLuint>(i));
    info.uSlot = static_cast<uint32_t>(arrValues[0]);
    info.uSize = static_cast<uint32_t>(arrValues[1]);
    vecMembers[static_cast<size_t>(i)] = arrValues[2];
  }
  for (const UniformQuery& uniform : vecUniforms) {
    if (uniform.iBlock < 0 || uniform.iBlock >= iBlocks) continue;
    ShaderVariableInfo variable;
    variable.sName = withoutArraySuffix(uniform.sRawName);
    variable.uOffset = static_cast<uint32_t>(uniform.iOffset);
    // An array's size includes the padding after each element: float[4] with a stride of 16 gives
    // 64 bytes. A single variable takes the size of its type alone, so a vec3 gives 12.
    variable.uSize = uniform.iArraySize > 1 && uniform.iArrayStride > 0
                         ? static_cast<uint32_t>(uniform.iArraySize * uniform.iArrayStride)
                         : gl::uniformTypeSize(static_cast<uint32_t>(uniform.iType));
    vecBlocks[static_cast<size_t>(uniform.iBlock)].vecVariables.push_back(std::move(variable));
  }
  for (size_t uBlock = 0; uBlock < vecBlocks.size(); ++uBlock) {
    ConstantBufferInfo& info = vecBlocks[uBlock];
    if (bFold && static_cast<GLint>(info.vecVariables.size()) != vecMembers[uBlock]) return false;
    std::sort(info.vecVariables.begin(), info.vecVariables.end(),
              [](const ShaderVariableInfo& a, const ShaderVariableInfo& b) { return a.uOffset < b.uOffset; });
    out.vecBindings.push_back({info.sName, BindingKind::ConstantBuffer, info.uSlot, 1, 0});
  }
  // Sorting by slot has to wait until here, because above this point a block's place in the vector
  // is the index the uniforms refer to it by.
  out.vecConstantBuffers = std::move(vecBlocks);
  std::sort(out.vecConstantBuffers.begin(), out.vecConstantBuffers.end(),
            [](const ConstantBufferInfo& a, const ConstantBufferInfo& b) { return a.uSlot < b.uSlot; });

  for (const UniformQuery& uniform : vecUniforms) {
    // Leaves only samplers outside blocks that have a location; without one the unit cannot be
    // read back.
    if (uniform.iBlock != -1 || !gl::isSamplerUniformType(static_cast<uint32_t>(uniform.iType)) ||
        uniform.iLocation < 0)
      continue;
    GLint iUnit = 0;
    // A sampler uniform's value is its texture unit. After linking, and with nothing set since,
    // that is the shader's layout binding, or 0 if it declares none. For an array this reads the
    // first element's unit.
    glGetUniformiv(uProgram, uniform.iLocation, &iUnit);
    ResourceBindingInfo binding;
    binding.sName = withoutArraySuffix(uniform.sRawName);
    binding.eKind = BindingKind::Texture;
    binding.uBindPoint = static_cast<uint32_t>(iUnit);
    binding.uBindCount = static_cast<uint32_t>(std::max(uniform.iArraySize, 1));
    const auto it = mapSamplers.find(binding.sName);
    binding.uSamplerSlot =
        it != mapSamplers.end() ? it->second : (binding.uBindPoint < kSamplerSlots ? binding.uBindPoint : 0);
    out.vecBindings.push_back(binding);
  }
  return true;
}

// Replaces out with the reflection of a linked program, which must still exist. Vertex inputs are
// read for the vertex stage only; for the pixel stage vecInputs stays empty.
void reflectProgram(GLuint uProgram, ShaderStage eStage, const std::map<std::string, uint32_t>& mapSamplers,
                    ShaderReflection& out) {
  out = {};
  // A block whose members do not add up to what GL counts in it means the folding misread the
  // driver's order: ask about every uniform instead.
  if (!reflectUniforms(uProgram, mapSamplers, true, out)) {
    out = {};
    reflectUniforms(uProgram, mapSamplers, false, out);
  }

  if (eStage != ShaderStage::Vertex) return;
  GLint iInputs = 0;
  glGetProgramInterfaceiv(uProgram, GL_PROGRAM_INPUT, GL_ACTIVE_RESOURCES, &iInputs);
  for (GLint i = 0; i < iInputs; ++i) {
    const std::string sName = resourceName(uProgram, GL_PROGRAM_INPUT, static_cast<GLuint>(i));
    // Built-in inputs such as gl_VertexID are not fed from a vertex buffer, so an input layout has
    // nothing to match them with.
    if (sName.rfind("gl_", 0) == 0) continue;
    const GLenum arrProps[] = {GL_LOCATION, GL_TYPE};
    GLint arrValues[2] = {};
    glGetProgramResourceiv(uProgram, GL_PROGRAM_INPUT, static_cast<GLuint>(i), 2, arrProps, 2, nullptr,
                           arrValues);
    InputParameterInfo input;
    // Splits the trailing digits off the name to get semantic and index: "texcoord1" becomes
    // "TEXCOORD" with 1, and "position" becomes "POSITION" with 0. Digits inside a name stay part
    // of it.
    size_t uDigits = sName.size();
    while (uDigits > 0 && std::isdigit(static_cast<unsigned char>(sName[uDigits - 1])))
      --uDigits;
    input.sSemanticName = sName.substr(0, uDigits);
    std::transform(input.sSemanticName.begin(), input.sSemanticName.end(), input.sSemanticName.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    // The length test is needed because std::stoul throws on an empty string.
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
// Raise this whenever the fields or their order change in serialize. The format carries no field
// tags, so bytes of another layout would be read as the wrong fields; deserialize refuses any
// other version.
constexpr uint32_t kBlobVersion = 1;

// Appends values to a byte vector. Integers go lowest byte first whatever the host's byte order,
// and blocks and strings get a 32-bit length in front: "ab" is written as 2, 0, 0, 0, then the two
// characters.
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

// Walks bytes it does not own, so they must outlive it; n is what remains. A read that does not
// fit clears bOk, and nothing sets it again, so a caller may read several fields and test once at
// the end.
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
  // Meant for containers of one-byte elements, such as std::string and byte vectors, because the
  // stored length counts bytes but is used as an element count. If the length exceeds what is
  // left, out keeps its value.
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
    // Each record takes more than one byte, so a genuine count can't exceed the bytes left. On
    // failure the 0 returned keeps the caller's loop from running.
    if (u > n) bOk = false;
    return bOk ? u : 0;
  }
};

} // namespace

// Writes the header, source, binary and then the three reflection lists, each list led by its
// count. deserialize reads by position, so every write here has its matching read there.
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
  // w.vec is a member of a local, not a local itself, so without the move the whole vector would
  // be copied.
  return std::move(w.vec);
}

// Reads into a local blob and assigns it only at the end, so this object is unchanged whenever
// false is returned.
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
  // The count is read once, in the loop's initialiser. Testing bOk on each round stops at the
  // first short read; a half-read record may have been added by then, but the whole local blob is
  // dropped below.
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
  // Bytes left over are refused as well as missing ones: the data must be exactly one blob.
  if (!r.bOk || r.n != 0) return false;
  *this = std::move(blob);
  return true;
}

// Returns InvalidArg if the text cannot be preprocessed and Fail if GL rejects it. blob and
// pWarnings are written only on success, when pErrors is cleared. All GL objects made here are
// deleted again on each path.
Result compileShader(Device& /*device*/, const ShaderCompileRequest& request, ShaderBlob& blob,
                     std::string* pErrors, std::string* pWarnings) {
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
  // GL's log length includes the terminating zero, so the string is read at that size and trailing
  // zeros and newlines are cut off afterwards. An empty result therefore means the driver had
  // nothing to say.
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
  // An accepted shader may still come with the driver's warnings; read them before the shader goes.
  std::string sWarnings = infoLog(uShader, false);
  const GLuint uProgram = glCreateProgram();
  // Both parameters take effect at linking, so they must be set before glLinkProgram. Separable
  // lets this one-stage program be combined with another stage's in a program pipeline; the hint
  // tells the driver that the binary will be asked for.
  glProgramParameteri(uProgram, GL_PROGRAM_SEPARABLE, GL_TRUE);
  glProgramParameteri(uProgram, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glAttachShader(uProgram, uShader);
  glLinkProgram(uProgram);
  // GL keeps a deleted shader alive while it is attached, so it is detached first. The linked
  // program no longer needs it.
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
  const std::string sLinkWarnings = infoLog(uProgram, true);
  if (!sLinkWarnings.empty()) sWarnings += (sWarnings.empty() ? "" : "\n") + sLinkWarnings;
  ShaderBlob result;
  result.eStage = request.eStage;
  // The blob keeps the preprocessed text, with includes and defines already in place, so it can be
  // compiled again without the request's include handler.
  result.sSource = std::move(sSource);
  reflectProgram(uProgram, request.eStage, mapSamplers, result.reflection);
  GLint iBinaryLength = 0;
  glGetProgramiv(uProgram, GL_PROGRAM_BINARY_LENGTH, &iBinaryLength);
  // A length of 0 means the driver offers no binary; the blob then has an empty vecBinary and only
  // its source to build from.
  if (iBinaryLength > 0) {
    result.vecBinary.resize(static_cast<size_t>(iBinaryLength));
    GLenum eFormat = 0;
    GLsizei iWritten = 0;
    glGetProgramBinary(uProgram, iBinaryLength, &iWritten, &eFormat, result.vecBinary.data());
    // Cut to what GL really wrote, so that after a failed retrieval the binary is empty rather
    // than a run of zeros.
    result.vecBinary.resize(static_cast<size_t>(std::max(iWritten, 0)));
    result.uBinaryFormat = eFormat;
  }
  glDeleteProgram(uProgram);
  blob = std::move(result);
  if (pErrors) pErrors->clear();
  if (pWarnings) *pWarnings = std::move(sWarnings);
  return Result::Ok;
}

namespace gl {

// Bytes a single, non-array block member takes. Matrices count each column as 16 bytes, as std140
// lays them out: a mat3 is 3 * 16 = 48, and GL_FLOAT_MAT4x3, four columns of three, is 64. Vectors
// count without padding.
uint32_t uniformTypeSize(uint32_t eType) {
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

// Decides which uniforms reflectUniforms lists as textures; a uniform of a type not named here
// gets no binding.
bool isSamplerUniformType(uint32_t eType) {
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

} // namespace gl

} // namespace gpu

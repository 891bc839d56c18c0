// Reflection against GL asked about every resource one at a time: each shader the game ships (each
// entry point of each file, in its default permutation) and layouts made to trip up the folding of
// struct arrays must reflect exactly as the plain queries say, in the same order.
#include "GpuTestFixture.h"
#include "platform/gpu/internal/GlUniformTypes.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace gpu_reflection_test {

namespace {

using GpuReflectionTest = GpuTest;

// Turns GL's name for a resource into the form the reflection uses. GL reports an array by its
// first element, so "shadows[0]" becomes "shadows" and "outers[0].inner[1].weights[0]" becomes
// "outers[0].inner[1].weights". Only a trailing "[0]" goes: "lone[0].transform" keeps its index,
// since that one picks an element of a struct array.
std::string plainName(GLuint uProgram, GLenum eInterface, GLuint uIndex) {
  char arrName[256] = {};
  GLsizei iLength = 0;
  glGetProgramResourceName(uProgram, eInterface, uIndex, sizeof(arrName), &iLength, arrName);
  // The length GL returns leaves out the terminator. A failed query leaves it at 0, which gives an
  // empty name.
  std::string sName(arrName, static_cast<size_t>(std::max(iLength, 0)));
  if (sName.size() > 3 && sName.compare(sName.size() - 3, 3, "[0]") == 0) sName.resize(sName.size() - 3);
  return sName;
}

// What a program reflects as, asking GL about every block, every block member (through the block's
// list of its members) and every uniform by its index.
gpu::ShaderReflection askEachResource(const gpu::ShaderBlob& blob) {
  const GLenum eType = blob.eStage == gpu::ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
  const char* pSource = blob.sSource.c_str();
  // Compiles and links the blob's source as a one-stage program, so blob.sSource has to be
  // complete GLSL with main() in it. A current GL context is needed from here to glDeleteProgram.
  const GLuint uProgram = glCreateShaderProgramv(eType, 1, &pSource);
  GLint iLinked = GL_FALSE;
  glGetProgramiv(uProgram, GL_LINK_STATUS, &iLinked);
  // A failed link is recorded and the function goes on, because gtest's ASSERT macros cannot be
  // used in a function that returns a value.
  EXPECT_EQ(iLinked, GL_TRUE);
  std::map<std::string, uint32_t> mapSamplers;
  std::istringstream lines(blob.sSource);
  std::string sLine;
  while (std::getline(lines, sLine)) {
    std::istringstream words(sLine);
    std::string sPragma, sWord, sName;
    uint32_t uSlot = 0;
    if (words >> sPragma >> sWord >> sName >> uSlot && sPragma == "#pragma" && sWord == "sampler")
      mapSamplers[sName] = uSlot;
  }

  gpu::ShaderReflection out;
  GLint iBlocks = 0;
  glGetProgramInterfaceiv(uProgram, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &iBlocks);
  for (GLint i = 0; i < iBlocks; ++i) {
    const GLenum arrProps[] = {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE, GL_NUM_ACTIVE_VARIABLES};
    GLint arrValues[3] = {};
    glGetProgramResourceiv(uProgram, GL_UNIFORM_BLOCK, GLuint(i), 3, arrProps, 3, nullptr, arrValues);
    gpu::ConstantBufferInfo info;
    info.sName = plainName(uProgram, GL_UNIFORM_BLOCK, GLuint(i));
    info.uSlot = uint32_t(arrValues[0]);
    info.uSize = uint32_t(arrValues[1]);
    // The member count from the query above sizes this list, which is then filled with indices
    // into the GL_UNIFORM interface, not with offsets or names.
    std::vector<GLint> vecMembers(static_cast<size_t>(arrValues[2]));
    const GLenum eMembers = GL_ACTIVE_VARIABLES;
    if (!vecMembers.empty())
      glGetProgramResourceiv(uProgram, GL_UNIFORM_BLOCK, GLuint(i), 1, &eMembers, GLsizei(vecMembers.size()),
                             nullptr, vecMembers.data());
    for (GLint iMember : vecMembers) {
      const GLenum arrMemberProps[] = {GL_OFFSET, GL_TYPE, GL_ARRAY_SIZE, GL_ARRAY_STRIDE};
      GLint arrMember[4] = {};
      glGetProgramResourceiv(uProgram, GL_UNIFORM, GLuint(iMember), 4, arrMemberProps, 4, nullptr, arrMember);
      // An array takes its stride times its length, padding included: float weights[3] under
      // std140 is 3 * 16 = 48 bytes. Anything else, including an array of one element, takes the
      // size of its type.
      const uint32_t uSize = arrMember[2] > 1 && arrMember[3] > 0
                                 ? uint32_t(arrMember[2] * arrMember[3])
                                 : gpu::gl::uniformTypeSize(uint32_t(arrMember[1]));
      info.vecVariables.push_back(
          {plainName(uProgram, GL_UNIFORM, GLuint(iMember)), uint32_t(arrMember[0]), uSize});
    }
    // GL may list a block's members in any order. Offsets within a block differ, so sorting by
    // them gives a single fixed order that can be compared index by index.
    std::sort(info.vecVariables.begin(), info.vecVariables.end(),
              [](const gpu::ShaderVariableInfo& a, const gpu::ShaderVariableInfo& b) {
                return a.uOffset < b.uOffset;
              });
    // This has to come before the move below, which empties info.sName. Bindings stay in GL's
    // block order, with the samplers after them, while the buffers themselves are sorted by slot
    // once the loop ends.
    out.vecBindings.push_back({info.sName, gpu::BindingKind::ConstantBuffer, info.uSlot, 1, 0});
    out.vecConstantBuffers.push_back(std::move(info));
  }
  std::sort(
      out.vecConstantBuffers.begin(), out.vecConstantBuffers.end(),
      [](const gpu::ConstantBufferInfo& a, const gpu::ConstantBufferInfo& b) { return a.uSlot < b.uSlot; });

  GLint iUniforms = 0;
  glGetProgramInterfaceiv(uProgram, GL_UNIFORM, GL_ACTIVE_RESOURCES, &iUniforms);
  for (GLint i = 0; i < iUniforms; ++i) {
    const GLenum arrProps[] = {GL_BLOCK_INDEX, GL_LOCATION, GL_ARRAY_SIZE, GL_TYPE};
    GLint arrValues[4] = {};
    glGetProgramResourceiv(uProgram, GL_UNIFORM, GLuint(i), 4, arrProps, 4, nullptr, arrValues);
    // Keeps only samplers outside any block. A block index of -1 means the default block, and a
    // negative location means there is nothing to query by location.
    if (arrValues[0] != -1 || arrValues[1] < 0 || !gpu::gl::isSamplerUniformType(uint32_t(arrValues[3])))
      continue;
    GLint iUnit = 0;
    // The value of a sampler uniform is its texture unit, which layout(binding = N) sets at link
    // time. For an array the location is that of the first element, so "shadows" gives 5.
    glGetUniformiv(uProgram, arrValues[1], &iUnit);
    // eKind keeps its default here, and differences() compares it, so the default has to match the
    // kind compileShader gives a sampler.
    gpu::ResourceBindingInfo binding;
    binding.sName = plainName(uProgram, GL_UNIFORM, GLuint(i));
    binding.uBindPoint = uint32_t(iUnit);
    binding.uBindCount = uint32_t(std::max(arrValues[2], 1));
    const auto it = mapSamplers.find(binding.sName);
    binding.uSamplerSlot =
        it != mapSamplers.end() ? it->second : (binding.uBindPoint < 16 ? binding.uBindPoint : 0);
    out.vecBindings.push_back(binding);
  }
  glDeleteProgram(uProgram);
  return out;
}

// Every difference between two reflections of constant buffers and bindings, one line each.
std::string differences(const gpu::ShaderReflection& expected, const gpu::ShaderReflection& actual) {
  // Stays empty when the two agree, which is why the tests compare the result with "". Entries are
  // matched by index, so the same items in another order count as differences.
  std::ostringstream out;
  if (expected.vecConstantBuffers.size() != actual.vecConstantBuffers.size())
    out << "buffers: " << expected.vecConstantBuffers.size() << " != " << actual.vecConstantBuffers.size()
        << "\n";
  // Walks only the part both lists have; a difference in length has been reported above and must
  // not lead to reading past the shorter one.
  for (size_t i = 0; i < std::min(expected.vecConstantBuffers.size(), actual.vecConstantBuffers.size());
       ++i) {
    const gpu::ConstantBufferInfo& e = expected.vecConstantBuffers[i];
    const gpu::ConstantBufferInfo& a = actual.vecConstantBuffers[i];
    if (e.sName != a.sName || e.uSlot != a.uSlot || e.uSize != a.uSize)
      out << "buffer " << i << ": " << e.sName << "@" << e.uSlot << "/" << e.uSize << " != " << a.sName << "@"
          << a.uSlot << "/" << a.uSize << "\n";
    if (e.vecVariables.size() != a.vecVariables.size())
      out << e.sName << " members: " << e.vecVariables.size() << " != " << a.vecVariables.size() << "\n";
    // At most five differing members are printed per buffer. One missing member shifts all that
    // follow, which in a block of 16384 members would flood the log.
    size_t uShown = 0;
    for (size_t v = 0; v < std::min(e.vecVariables.size(), a.vecVariables.size()) && uShown < 5; ++v) {
      const gpu::ShaderVariableInfo& ev = e.vecVariables[v];
      const gpu::ShaderVariableInfo& av = a.vecVariables[v];
      if (ev.sName == av.sName && ev.uOffset == av.uOffset && ev.uSize == av.uSize) continue;
      out << e.sName << " member " << v << ": " << ev.sName << "@" << ev.uOffset << "/" << ev.uSize
          << " != " << av.sName << "@" << av.uOffset << "/" << av.uSize << "\n";
      ++uShown;
    }
  }
  if (expected.vecBindings.size() != actual.vecBindings.size())
    out << "bindings: " << expected.vecBindings.size() << " != " << actual.vecBindings.size() << "\n";
  for (size_t i = 0; i < std::min(expected.vecBindings.size(), actual.vecBindings.size()); ++i) {
    const gpu::ResourceBindingInfo& e = expected.vecBindings[i];
    const gpu::ResourceBindingInfo& a = actual.vecBindings[i];
    if (e.sName != a.sName || e.eKind != a.eKind || e.uBindPoint != a.uBindPoint ||
        e.uBindCount != a.uBindCount || e.uSamplerSlot != a.uSamplerSlot)
      out << "binding " << i << ": " << e.sName << "@" << e.uBindPoint << "x" << e.uBindCount << "/"
          << e.uSamplerSlot << " != " << a.sName << "@" << a.uBindPoint << "x" << a.uBindCount << "/"
          << a.uSamplerSlot << "\n";
  }
  return out.str();
}

// RIGWORK_TEST_DATA names the folder that contains "Data". Without it the path is
// data/Data/Shaders/hlsl, relative to the working directory.
std::filesystem::path shaderFolder() {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  return std::filesystem::path(szData != nullptr ? szData : "data") / "Data" / "Shaders" / "hlsl";
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string and no error, so
// callers that care must check that it exists first.
std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// sFile is the bare file name, to be joined to shaderFolder() again, and sEntry is the function
// that the test renames to main.
struct ShippedEntry {
  std::string sFile;
  std::string sEntry;
  gpu::ShaderStage eStage;
};

// The entry points of the shipped files: functions named "...VS" or "...PS" taking nothing.
std::vector<ShippedEntry> shippedEntries() {
  std::vector<ShippedEntry> vecEntries;
  // The function has to start its line and have empty parentheses, and its name may hold only
  // letters and underscores. Group 1 is the whole name, group 2 the stage suffix: "void GlowPS()"
  // gives "GlowPS" and "PS".
  const std::regex entry(R"(^void ([A-Za-z_]+(VS|PS))\(\))");
  std::vector<std::filesystem::path> vecFiles;
  for (const auto& file : std::filesystem::directory_iterator(shaderFolder()))
    if (file.path().extension() == ".glsl") vecFiles.push_back(file.path());
  // Directory iteration has no set order; sorting makes the tests run and report in the same order
  // everywhere.
  std::sort(vecFiles.begin(), vecFiles.end());
  for (const std::filesystem::path& path : vecFiles) {
    std::istringstream lines(readText(path));
    std::string sLine;
    // One set per file: an entry defined in several preprocessor branches is listed once, while
    // the same name in another file is an entry of its own.
    std::set<std::string> setSeen;
    std::smatch match;
    while (std::getline(lines, sLine))
      if (std::regex_search(sLine, match, entry) && setSeen.insert(match[1]).second)
        vecEntries.push_back({path.filename().string(), match[1],
                              match[2] == "VS" ? gpu::ShaderStage::Vertex : gpu::ShaderStage::Pixel});
  }
  return vecEntries;
}

TEST_F(GpuReflectionTest, EveryShippedShaderReflectsAsGlReportsEachResource) {
  const std::vector<ShippedEntry> vecEntries = shippedEntries();
  // Fails when the scan finds too little, for example after a change in how entry points are
  // written, instead of passing with fewer shaders checked.
  ASSERT_GE(vecEntries.size(), 60u);
  size_t uCompiled = 0;
  const gpu::ConstantBufferInfo* pTechniques = nullptr;
  gpu::ShaderBlob particles;
  for (const ShippedEntry& entry : vecEntries) {
    gpu::ShaderCompileRequest request;
    request.sSource = readText(shaderFolder() / entry.sFile);
    request.sFileName = entry.sFile;
    request.eStage = entry.eStage;
    // Defining the entry's name as "main" turns that function into the one GLSL starts from; the
    // file's other entry points stay ordinary functions.
    request.vecDefines = {{entry.eStage == gpu::ShaderStage::Vertex ? "VERTEX_SHADER" : "PIXEL_SHADER", "1"},
                          {entry.sEntry, "main"}};
    request.includeHandler = [](const std::string& sName, std::string& sText) {
      if (!std::filesystem::exists(shaderFolder() / sName)) return false;
      sText = readText(shaderFolder() / sName);
      return true;
    };
    gpu::ShaderBlob blob;
    std::string sErrors;
    // Files that are only pieces of others (a light shape's pixel stage without its light's
    // defines) do not build alone; the rest must.
    if (gpu::compileShader(device(), request, blob, &sErrors) != gpu::Result::Ok) continue;
    // Shaders that do not build are skipped without a message, so this count and its lower bound
    // after the loop are what catch a widespread compile failure.
    ++uCompiled;
    EXPECT_EQ(differences(askEachResource(blob), blob.reflection), "") << entry.sFile << " " << entry.sEntry;
    // Copied because blob ends with this pass of the loop, while pTechniques later points into the
    // copy.
    if (entry.sFile == "forward_particles.glsl" && entry.eStage == gpu::ShaderStage::Vertex) particles = blob;
  }
  EXPECT_GE(uCompiled, 60u);
  // The particle techniques, one struct of eight members per record, make the largest block.
  pTechniques = particles.reflection.findConstantBuffer("CB_TECHNIQUEDATA");
  ASSERT_NE(pTechniques, nullptr);
  // Asserted rather than expected, since the lines below index into the list. Member 9 is 1 * 8 +
  // 1, the second member of record 1, at 32 + 4 = 36 bytes; the last one ends at 2047 * 32 + 28 +
  // 4 = 65536.
  ASSERT_EQ(pTechniques->vecVariables.size(), 2048u * 8u);
  EXPECT_EQ(pTechniques->vecVariables[9].sName, "techniques[1].depth");
  EXPECT_EQ(pTechniques->vecVariables[9].uOffset, 36u);
  EXPECT_EQ(pTechniques->vecVariables.back().sName, "techniques[2047].zero");
  EXPECT_EQ(pTechniques->vecVariables.back().uOffset, 2047u * 32u + 28u);
  EXPECT_EQ(pTechniques->vecVariables.back().uSize, 4u);
}

// Struct arrays side by side, one inside another, one of a single element, members that are arrays,
// an instance-named block and samplers among the blocks.
constexpr const char* kStructArraysPs = R"(#version 450
struct Inner { vec2 pair; float weights[3]; };
struct Outer { vec4 colour; Inner inner[2]; uint flags; };
struct Lone { mat4 transform; };
layout(binding = 2, std140) uniform Scene {
  vec4 ambient;
  Outer outers[5];
  float gap;
  Lone lone[1];
  Inner tail[7];
};
layout(binding = 1, std140) uniform Lights { vec4 count; Inner lights[3]; } lightBlock;
layout(binding = 4) uniform sampler2D albedo;
#pragma sampler shadows 2
layout(binding = 5) uniform sampler2D shadows[2];
layout(location = 0) out vec4 outColour;
void main() {
  int i = int(gl_FragCoord.x);
  outColour = ambient + outers[i].colour + vec4(outers[i].inner[1].weights[2] + float(outers[i].flags)) +
              lone[0].transform[0] + vec4(tail[i].pair, gap, lightBlock.lights[i].weights[i]) + lightBlock.count +
              texture(albedo, vec2(0.5)) + texture(shadows[1], vec2(0.5));
})";

TEST_F(GpuReflectionTest, StructArraysReflectAsGlReportsEachResource) {
  const gpu::ShaderBlob blob = compile(gpu::ShaderStage::Pixel, kStructArraysPs);
  // Covers names, offsets, sizes and order against GL; the fixed numbers below would also catch a
  // mistake shared by both sides.
  EXPECT_EQ(differences(askEachResource(blob), blob.reflection), "");

  const gpu::ConstantBufferInfo* pScene = blob.reflection.findConstantBuffer("Scene");
  ASSERT_NE(pScene, nullptr);
  // ambient, 5 outers of (colour, 2 x (pair, weights), flags), gap, lone's transform, 7 tails.
  ASSERT_EQ(pScene->vecVariables.size(), 1u + 5u * 6u + 1u + 1u + 7u * 2u);
  // std140: Inner is 64 bytes (pair at 0, weights at 16, three 16-byte elements), Outer 160.
  const std::vector<std::pair<std::string, uint32_t>> vecSome = {{"outers[0].colour", 16},
                                                                 {"outers[0].inner[1].weights", 112},
                                                                 {"outers[1].colour", 176},
                                                                 {"outers[4].flags", 16 + 4 * 160 + 144},
                                                                 {"gap", 816},
                                                                 {"lone[0].transform", 832},
                                                                 {"tail[6].weights", 896 + 6 * 64 + 16}};
  // Outer puts colour at 0, inner at 16 and 80, and flags at 144. Outers start at 16, so
  // outers[0].inner[1].weights is at 16 + 80 + 16 = 112, and gap follows at 16 + 5 * 160 = 816.
  // Lone aligns to 16 bytes, which moves it from 820 to 832, and its 64-byte matrix puts tail at
  // 896.
  for (const auto& [sName, uOffset] : vecSome) {
    const auto it = std::find_if(pScene->vecVariables.begin(), pScene->vecVariables.end(),
                                 [&](const gpu::ShaderVariableInfo& v) { return v.sName == sName; });
    ASSERT_NE(it, pScene->vecVariables.end()) << sName;
    EXPECT_EQ(it->uOffset, uOffset) << sName;
  }
  EXPECT_EQ(pScene->vecVariables.back().sName, "tail[6].weights");
  EXPECT_EQ(pScene->vecVariables.back().uSize, 48u);
  // An instance-named block is found by its block name, "Lights", not by the instance name
  // lightBlock.
  const gpu::ConstantBufferInfo* pLights = blob.reflection.findConstantBuffer("Lights");
  ASSERT_NE(pLights, nullptr);
  EXPECT_EQ(pLights->vecVariables.size(), 1u + 3u * 2u);
  const gpu::ResourceBindingInfo* pShadows = blob.reflection.findBinding("shadows");
  ASSERT_NE(pShadows, nullptr);
  EXPECT_EQ(pShadows->uBindCount, 2u);
  EXPECT_EQ(pShadows->uSamplerSlot, 2u);
}

} // namespace

} // namespace gpu_reflection_test

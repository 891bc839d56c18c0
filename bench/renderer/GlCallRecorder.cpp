// The GL functions the engine's device layer calls, each hooked as it can be made again: plain
// (values only), with the memory it reads copied, or refused (see GlCallRecorder.h).
#include "GlCallRecorder.h"

namespace glrecord {
namespace {

// A buffer written through a map, made again: mapped the same way, the bytes the code wrote
// copied in, unmapped.
struct MapWrite {
  GLuint uBuffer;
  GLintptr iOffset;
  GLsizeiptr iLength;
  GLbitfield uAccess;
  const void* pBytes;
};

using MapHook = Custom<&glMapNamedBufferRange>;
using UnmapHook = Custom<&glUnmapNamedBuffer>;

void replayMapWrite(const void* pArgs) {
  const MapWrite& write = *static_cast<const MapWrite*>(pArgs);
  void* pData = MapHook::s_pDriver(write.uBuffer, write.iOffset, write.iLength, write.uAccess);
  if (pData) std::memcpy(pData, write.pBytes, size_t(write.iLength));
  UnmapHook::s_pDriver(write.uBuffer);
}

void recordMap(GLuint uBuffer, GLintptr iOffset, GLsizeiptr iLength, GLbitfield uAccess) {
  State& s = state();
  if (!(uAccess & GL_MAP_WRITE_BIT) || (uAccess & GL_MAP_READ_BIT)) {
    s.vecRefused.emplace_back("glMapNamedBufferRange (read)");
    return;
  }
  s.vecMapped.push_back({uBuffer, iOffset, iLength, uAccess, nullptr});
}

void recordUnmap(GLuint uBuffer) {
  State& s = state();
  for (size_t i = 0; i < s.vecMapped.size(); ++i) {
    if (s.vecMapped[i].uBuffer != uBuffer) continue;
    const Mapping mapping = s.vecMapped[i];
    s.vecMapped.erase(s.vecMapped.begin() + std::ptrdiff_t(i));
    void* pData = nullptr;
    glGetNamedBufferPointerv(uBuffer, GL_BUFFER_MAP_POINTER, &pData);
    if (!pData) {
      s.vecRefused.emplace_back("glUnmapNamedBuffer (no mapping)");
      return;
    }
    const MapWrite write{uBuffer, mapping.iOffset, mapping.iLength, mapping.uAccess,
                         s.keep(pData, size_t(mapping.iLength))};
    s.vecCalls.push_back({&replayMapWrite, s.keep(&write, sizeof write)});
    return;
  }
  s.vecRefused.emplace_back("glUnmapNamedBuffer (mapped before the recording)");
}

// The values a clear reads: four for colour, one for depth or stencil.
GLsizei clearValues(GLenum eBuffer) { return eBuffer == GL_COLOR ? 4 : 1; }

template <typename T> const T* keepArray(const T* p, size_t uCount) {
  return static_cast<const T*>(state().keep(p, uCount * sizeof(T)));
}

void installCustom() {
  MapHook::s_pRecord = &recordMap;
  UnmapHook::s_pRecord = &recordUnmap;
  Custom<& glNamedBufferSubData>::s_pRecord = [](GLuint uBuffer, GLintptr iOffset, GLsizeiptr iSize,
                                                 const void* pData) {
    Custom<&glNamedBufferSubData>::add(uBuffer, iOffset, iSize, state().keep(pData, size_t(iSize)));
  };
  Custom<& glClearBufferfv>::s_pRecord = [](GLenum eBuffer, GLint iDraw, const GLfloat* p) {
    Custom<&glClearBufferfv>::add(eBuffer, iDraw, keepArray(p, size_t(clearValues(eBuffer))));
  };
  Custom<& glClearBufferiv>::s_pRecord = [](GLenum eBuffer, GLint iDraw, const GLint* p) {
    Custom<&glClearBufferiv>::add(eBuffer, iDraw, keepArray(p, size_t(clearValues(eBuffer))));
  };
  Custom<& glClearBufferuiv>::s_pRecord = [](GLenum eBuffer, GLint iDraw, const GLuint* p) {
    Custom<&glClearBufferuiv>::add(eBuffer, iDraw, keepArray(p, size_t(clearValues(eBuffer))));
  };
  Custom<& glMultiDrawArrays>::s_pRecord = [](GLenum eMode, const GLint* pFirst, const GLsizei* pCount,
                                              GLsizei iDraws) {
    Custom<&glMultiDrawArrays>::add(eMode, keepArray(pFirst, size_t(iDraws)),
                                    keepArray(pCount, size_t(iDraws)), iDraws);
  };
  Custom<& glNamedFramebufferDrawBuffers>::s_pRecord = [](GLuint uFramebuffer, GLsizei n, const GLenum* p) {
    Custom<&glNamedFramebufferDrawBuffers>::add(uFramebuffer, n, keepArray(p, size_t(n)));
  };
  Custom<& glSamplerParameterfv>::s_pRecord = [](GLuint uSampler, GLenum eName, const GLfloat* p) {
    Custom<&glSamplerParameterfv>::add(uSampler, eName,
                                       keepArray(p, eName == GL_TEXTURE_BORDER_COLOR ? 4u : 1u));
  };
  // The indices are an offset into the bound element buffer, not memory.
  Custom<& glDrawElementsInstancedBaseVertexBaseInstance>::s_pRecord =
      [](GLenum eMode, GLsizei iCount, GLenum eType, const void* pOffset, GLsizei iInstances, GLint iBase,
         GLuint uBaseInstance) {
        Custom<&glDrawElementsInstancedBaseVertexBaseInstance>::add(eMode, iCount, eType, pOffset, iInstances,
                                                                    iBase, uBaseInstance);
      };
  Custom<& glCompressedTextureSubImage2D>::s_pRecord = [](GLuint uTexture, GLint iLevel, GLint x, GLint y,
                                                          GLsizei w, GLsizei h, GLenum eFormat,
                                                          GLsizei iBytes, const void* pData) {
    Custom<&glCompressedTextureSubImage2D>::add(uTexture, iLevel, x, y, w, h, eFormat, iBytes,
                                                state().keep(pData, size_t(iBytes)));
  };
  Custom<& glCompressedTextureSubImage3D>::s_pRecord = [](GLuint uTexture, GLint iLevel, GLint x, GLint y,
                                                          GLint z, GLsizei w, GLsizei h, GLsizei d,
                                                          GLenum eFormat, GLsizei iBytes, const void* pData) {
    Custom<&glCompressedTextureSubImage3D>::add(uTexture, iLevel, x, y, z, w, h, d, eFormat, iBytes,
                                                state().keep(pData, size_t(iBytes)));
  };
}

// Each hook of a list, in or out.
template <typename... H> struct HookList {
  static void install(const char* const* pNames) {
    size_t i = 0;
    (H::install(pNames[i++]), ...);
  }
  static void uninstall() { (H::uninstall(), ...); }
};

// clang-format off
#define RIGWORK_GL_PLAIN(X) \
  X(glEnable) \
  X(glDisable) \
  X(glEnablei) \
  X(glDisablei) \
  X(glSamplerParameteri) \
  X(glSamplerParameterf) \
  X(glPixelStorei) \
  X(glNamedFramebufferTexture) \
  X(glNamedFramebufferTextureLayer) \
  X(glNamedFramebufferDrawBuffer) \
  X(glDepthMask) \
  X(glDepthFunc) \
  X(glBindProgramPipeline) \
  X(glBindFramebuffer) \
  X(glViewportIndexedf) \
  X(glDepthRangeIndexed) \
  X(glScissorIndexed) \
  X(glUseProgramStages) \
  X(glUseProgram) \
  X(glStencilOpSeparate) \
  X(glStencilMask) \
  X(glStencilFuncSeparate) \
  X(glGenerateTextureMipmap) \
  X(glCopyImageSubData) \
  X(glColorMaski) \
  X(glVertexArrayVertexBuffer) \
  X(glVertexArrayElementBuffer) \
  X(glVertexArrayBindingDivisor) \
  X(glVertexArrayAttribIFormat) \
  X(glVertexArrayAttribFormat) \
  X(glVertexArrayAttribBinding) \
  X(glEnableVertexArrayAttrib) \
  X(glUniformBlockBinding) \
  X(glPolygonOffsetClamp) \
  X(glPolygonOffset) \
  X(glPolygonMode) \
  X(glFrontFace) \
  X(glCullFace) \
  X(glFlush) \
  X(glDrawArraysInstancedBaseInstance) \
  X(glCopyNamedBufferSubData) \
  X(glClipControl) \
  X(glClearBufferfi) \
  X(glBlitNamedFramebuffer) \
  X(glBlendFuncSeparatei) \
  X(glBlendEquationSeparatei) \
  X(glBlendColor) \
  X(glBindVertexArray) \
  X(glBindTextureUnit) \
  X(glBindSampler) \
  X(glBindBufferBase) \
  X(glGetError) \
  X(glGetGraphicsResetStatus) \
  X(glCheckNamedFramebufferStatus)

#define RIGWORK_GL_CUSTOM(X) \
  X(glMapNamedBufferRange) \
  X(glUnmapNamedBuffer) \
  X(glNamedBufferSubData) \
  X(glClearBufferfv) \
  X(glClearBufferiv) \
  X(glClearBufferuiv) \
  X(glMultiDrawArrays) \
  X(glNamedFramebufferDrawBuffers) \
  X(glSamplerParameterfv) \
  X(glDrawElementsInstancedBaseVertexBaseInstance) \
  X(glCompressedTextureSubImage2D) \
  X(glCompressedTextureSubImage3D)

// Objects made or deleted, programs built, memory read back, and the uploads whose size depends
// on the unpack state (not seen in a steady frame).
#define RIGWORK_GL_REFUSED(X) \
  X(glCreateBuffers) \
  X(glCreateTextures) \
  X(glCreateSamplers) \
  X(glCreateFramebuffers) \
  X(glCreateVertexArrays) \
  X(glCreateProgramPipelines) \
  X(glCreateProgram) \
  X(glCreateShader) \
  X(glGenTextures) \
  X(glDeleteBuffers) \
  X(glDeleteTextures) \
  X(glDeleteSamplers) \
  X(glDeleteFramebuffers) \
  X(glDeleteVertexArrays) \
  X(glDeleteProgramPipelines) \
  X(glDeleteProgram) \
  X(glDeleteShader) \
  X(glTextureView) \
  X(glTextureStorage2D) \
  X(glTextureStorage3D) \
  X(glNamedBufferStorage) \
  X(glShaderSource) \
  X(glCompileShader) \
  X(glAttachShader) \
  X(glDetachShader) \
  X(glLinkProgram) \
  X(glProgramParameteri) \
  X(glProgramBinary) \
  X(glGetProgramBinary) \
  X(glGetProgramiv) \
  X(glGetProgramInfoLog) \
  X(glGetShaderiv) \
  X(glGetShaderInfoLog) \
  X(glGetProgramInterfaceiv) \
  X(glGetProgramResourceiv) \
  X(glGetProgramResourceName) \
  X(glGetUniformiv) \
  X(glGetIntegerv) \
  X(glGetString) \
  X(glGetTextureSubImage) \
  X(glGetCompressedTextureSubImage) \
  X(glTextureSubImage2D) \
  X(glTextureSubImage3D) \
  X(glDebugMessageCallback)

// clang-format on
#define RIGWORK_GL_NAME(f) #f,
#define RIGWORK_GL_AS_PLAIN(f) , Plain<&f>
#define RIGWORK_GL_AS_CUSTOM(f) , Custom<&f>
#define RIGWORK_GL_AS_REFUSED(f) , Refused<&f>

template <typename First, typename... H> struct DropFirst { using List = HookList<H...>; };
struct Nothing {};

using PlainHooks = DropFirst<Nothing RIGWORK_GL_PLAIN(RIGWORK_GL_AS_PLAIN)>::List;
using CustomHooks = DropFirst<Nothing RIGWORK_GL_CUSTOM(RIGWORK_GL_AS_CUSTOM)>::List;
using RefusedHooks = DropFirst<Nothing RIGWORK_GL_REFUSED(RIGWORK_GL_AS_REFUSED)>::List;
constexpr const char* kPlainNames[] = {RIGWORK_GL_PLAIN(RIGWORK_GL_NAME)};
constexpr const char* kCustomNames[] = {RIGWORK_GL_CUSTOM(RIGWORK_GL_NAME)};
constexpr const char* kRefusedNames[] = {RIGWORK_GL_REFUSED(RIGWORK_GL_NAME)};

} // namespace

void install() {
  installCustom();
  PlainHooks::install(kPlainNames);
  CustomHooks::install(kCustomNames);
  RefusedHooks::install(kRefusedNames);
}

void uninstall() {
  PlainHooks::uninstall();
  CustomHooks::uninstall();
  RefusedHooks::uninstall();
}

} // namespace glrecord

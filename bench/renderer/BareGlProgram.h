#pragma once
// The GL program of a bench's bare loop, the baseline a renderer bench compares with: one vertex
// and one fragment stage compiled from source and linked. 0 when either fails.
#include <epoxy/gl.h>

inline GLuint compileBareProgram(const char* szVertex, const char* szFragment) {
  auto stage = [](GLenum eType, const char* szSource) {
    const GLuint uShader = glCreateShader(eType);
    glShaderSource(uShader, 1, &szSource, nullptr);
    glCompileShader(uShader);
    return uShader;
  };
  const GLuint uProgram = glCreateProgram();
  const GLuint uVertex = stage(GL_VERTEX_SHADER, szVertex), uFragment = stage(GL_FRAGMENT_SHADER, szFragment);
  glAttachShader(uProgram, uVertex);
  glAttachShader(uProgram, uFragment);
  glLinkProgram(uProgram);
  glDeleteShader(uVertex);
  glDeleteShader(uFragment);
  GLint iLinked = 0;
  glGetProgramiv(uProgram, GL_LINK_STATUS, &iLinked);
  return iLinked ? uProgram : 0;
}

#version 450
// Blocks: integer positions with packed colour, normal and tiling.
#include "material_common.glsl"
#ifdef VERTEX_SHADER
#include "vertex_outputs.glsl"
layout(location = 0) in ivec4 POSITION;
layout(location = 1) in uint COLORNORMALTILING;

void mainVS() {
  const vec3 normals[6] = vec3[6](vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1),
                                  vec3(0, 0, -1));
  vec3 normal = normals[min((COLORNORMALTILING >> 24) & 7u, 5u)];
  vec4 colour = unpackUnorm4x8(COLORNORMALTILING | 0xFF000000u);
  vec3 position = vec3(POSITION.xyz) * 0.25;
  writeOutputs(vec4(position, 1.0), normal, position.xy + position.z, colour);
}
#endif

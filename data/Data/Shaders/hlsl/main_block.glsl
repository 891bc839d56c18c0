#version 450
// Blocks as the block cell mesher writes them: positions in block units (0.25 m) with the transform
// index in w, and a word of colour (red in bits 24-31, green 16-23, blue 8-15), face (bits 5-7:
// -x, +x, -y, +y, -z, +z) and texture layer (bits 0-4).
#include "material_common.glsl"
#ifdef VERTEX_SHADER
#include "vertex_outputs.glsl"
layout(location = 0) in ivec4 POSITION;
layout(location = 1) in uint COLORNORMALTILING;

void mainVS() {
  const vec3 normals[6] = vec3[6](vec3(-1, 0, 0), vec3(1, 0, 0), vec3(0, -1, 0), vec3(0, 1, 0), vec3(0, 0, -1),
                                  vec3(0, 0, 1));
  vec3 normal = normals[min((COLORNORMALTILING >> 5) & 7u, 5u)];
  vec4 colour = vec4(float((COLORNORMALTILING >> 24) & 255u), float((COLORNORMALTILING >> 16) & 255u),
                     float((COLORNORMALTILING >> 8) & 255u), 255.0) / 255.0;
  vec3 position = vec3(POSITION.xyz) * 0.25;
  writeOutputs(vec4(position, 1.0), normal, position.xy + position.z, colour);
}
#endif

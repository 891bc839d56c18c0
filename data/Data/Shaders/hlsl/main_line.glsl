#version 450
// Line batches: one quad per instance between its two points, built from the vertex index.
#include "material_common.glsl"
#ifdef VERTEX_SHADER
#include "vertex_outputs.glsl"
layout(location = 0) in vec3 POSITION_A;
layout(location = 1) in vec3 POSITION_B;
layout(location = 2) in vec4 COLOR;

void mainVS() {
  int corner = gl_VertexID & 3;
  vec3 along = POSITION_B - POSITION_A;
  vec3 side = normalize(cross(along, camera.inverseView[2].xyz + vec3(1e-4))) * 0.02;
  vec3 world = ((corner & 1) == 0 ? POSITION_A : POSITION_B) + ((corner & 2) == 0 ? side : -side);
  writeOutputs(vec4(world, 1.0), camera.inverseView[2].xyz, vec2(corner & 1, corner >> 1), COLOR);
}
#endif

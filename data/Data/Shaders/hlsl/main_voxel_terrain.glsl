#version 450
// Voxel terrain chunks: position, normal and material weights per vertex, with a level-of-detail
// blend value under VS_LOD.
#include "common.glsl"
#ifdef VERTEX_SHADER
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec4 NORMAL;
layout(location = 2) in vec4 MATERIAL;
#ifdef VS_LOD
layout(location = 3) in float LOD;
#endif
layout(location = 1) out vec3 vNormal;
layout(location = 2) out vec4 vColour;
layout(location = 3) out vec2 vUv;
void mainVS() {
  vec3 world = POSITION;
#ifdef VS_LOD
  world -= NORMAL.xyz * LOD * 0.01;
#endif
  gl_Position = camera.viewProjection * vec4(world, 1.0);
  vNormal = mat3(camera.view) * NORMAL.xyz;
  vColour = MATERIAL;
  vUv = world.xy * 0.25 + world.z * 0.1;
}
#endif
#include "terrain_surface_common.glsl"

#version 450
// Terrain surface tiles (triangle strips): height pairs, packed normals and colours per vertex;
// the tile level's constants at vertex slot 0.
#include "common.glsl"
layout(binding = 0, std140) uniform TileLevelBuffer {
  vec4 tileOrigin; // x, y, cell size, unused
  vec4 tileParams;
} tile;
#ifdef VERTEX_SHADER
layout(location = 0) in vec2 HEIGHT;
layout(location = 1) in vec4 NORMAL;
layout(location = 2) in uvec4 COLOR;
layout(location = 1) out vec3 vNormal;
layout(location = 2) out vec4 vColour;
layout(location = 3) out vec2 vUv;
void mainVS() {
  vec2 cell = vec2(gl_VertexID % 33, gl_VertexID / 33);
  vec3 world = vec3(tile.tileOrigin.xy + cell * tile.tileOrigin.z, HEIGHT.x);
  gl_Position = camera.viewProjection * vec4(world, 1.0);
  vNormal = mat3(camera.view) * NORMAL.xyz;
  vColour = vec4(COLOR) / 255.0;
  vUv = world.xy * 0.25;
}
#endif
#include "terrain_surface_common.glsl"

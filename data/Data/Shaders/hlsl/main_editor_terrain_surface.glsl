#version 450
// The editor's terrain surface: normal, height and colour per vertex on a regular grid.
#include "common.glsl"
layout(binding = 0, std140) uniform EditorSurfaceBuffer {
  vec4 gridOrigin; // x, y, cell size, row length
} grid;
#ifdef VERTEX_SHADER
layout(location = 0) in vec3 NORMAL;
layout(location = 1) in float HEIGHT;
layout(location = 2) in vec4 COLOR;
layout(location = 1) out vec3 vNormal;
layout(location = 2) out vec4 vColour;
layout(location = 3) out vec2 vUv;
void mainVS() {
  int row = max(int(grid.gridOrigin.w), 1);
  vec2 cell = vec2(gl_VertexID % row, gl_VertexID / row);
  vec3 world = vec3(grid.gridOrigin.xy + cell * grid.gridOrigin.z, HEIGHT);
  gl_Position = camera.viewProjection * vec4(world, 1.0);
  vNormal = mat3(camera.view) * NORMAL;
  vColour = COLOR;
  vUv = world.xy * 0.25;
}
#endif
#include "terrain_surface_common.glsl"

#version 450
// The ground of the tile open in the editor: one mesh over the whole tile, a vertex every 2 m in
// rows of verticesX (the vertex's place follows from its index), and two weight textures of one
// texel a metre whose red, green and blue hold the weights of the set's three ground materials.
// The materials are blended and tinted by the vertex colour as the game's ground tiles do it, so
// that a painted tile looks here as it will in the game.
#include "common.glsl"
#include "terrain_surface_common.glsl"

layout(binding = 0, std140) uniform SurfaceInfo {
  uvec4 info; // verticesX, 1 / quadsX (float bits), 0, unused
} surface;

#ifdef VERTEX_SHADER
layout(location = 0) in vec3 NORMAL;
layout(location = 1) in float HEIGHT;
layout(location = 2) in vec4 COLOR; // the packed word's bytes: alpha, blue, green, red
layout(location = 1) out vec3 vWorldNormal;
layout(location = 2) out vec3 vColour;
layout(location = 3) out vec3 vWorld;
void mainVS() {
  const int row = max(int(surface.info.x), 1);
  const vec2 cell = vec2(gl_VertexID % row, gl_VertexID / row);
  vWorld = vec3(cell * 2.0, HEIGHT);
  vWorldNormal = NORMAL;
  vColour = COLOR.wzy;
  gl_Position = camera.viewProjection * vec4(vWorld, 1.0);
}
#endif

#ifdef PIXEL_SHADER
layout(location = 1) in vec3 vWorldNormal;
layout(location = 2) in vec3 vColour;
layout(location = 3) in vec3 vWorld;
layout(location = 0) out vec4 outColour;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outMaterial;
layout(binding = 3) uniform sampler2D materialA;
#pragma sampler materialA 1
layout(binding = 4) uniform sampler2D materialB;
#pragma sampler materialB 1

void mainPS() {
  // Texel (c, r) lies at (c, r) metres: its centre is sampled at that point.
  const vec2 texels = vec2(textureSize(materialA, 0));
  const vec2 materialUv = (vWorld.xy + 0.5) / max(texels, vec2(1.0));
  const GroundSample ground = blendGroundMaterials(texture(materialA, materialUv).rgb, vWorld.xy, vColour);
  writeGroundGBuffer(ground, vWorldNormal, vWorld.xy, texture(materialB, materialUv), outColour, outNormal,
                     outMaterial);
}
#endif

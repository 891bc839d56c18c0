#version 450
// Ground surface tiles, drawn as triangle strips of the tiles of one draw call. A vertex is found
// from its index alone: tile t = index / 576 of the call, sample (index mod 576) of the tile's
// 24 x 24 grid. The tile's record (slot 0) gives its origin, its vertex spacing and which edges
// stitch to a coarser neighbour: vertices on such an edge take the coarse height and normal, so
// the seam closes. The two material layers of the tile (pixel slots 3 and 4, layer t) hold the
// weights of the three ground materials, whose colour, asg and normal arrays sit at pixel slots 0-2.
#include "common.glsl"
#include "terrain_surface_common.glsl"

layout(binding = 0, std140) uniform TileInfo {
  uvec4 tiles[113]; // origin x, origin y, metres between vertices (float bits); edge flag bits
} tileInfo;

#ifdef VERTEX_SHADER
layout(location = 0) in vec2 HEIGHT;  // height, coarse height
layout(location = 1) in vec4 NORMAL;  // normal x and y, coarse normal x and y
layout(location = 2) in uvec4 COLOR;  // red, green, blue; edge bits (last column, last row, first column, first row)
layout(location = 1) out vec3 vWorldNormal;
layout(location = 2) out vec3 vColour;
layout(location = 3) out vec3 vWorld;
layout(location = 4) out vec2 vMaterialUv;
layout(location = 5) flat out uint vLayer;
void mainVS() {
  const int tile = gl_VertexID / 576;
  const int sampleIndex = gl_VertexID - tile * 576;
  const uvec4 info = tileInfo.tiles[tile];
  const vec2 origin = uintBitsToFloat(info.xy);
  const float spacing = uintBitsToFloat(info.z);
  const vec2 cell = vec2(sampleIndex % 24, sampleIndex / 24);
  const bool coarse = ((COLOR.a & 15u) & info.w) != 0u;
  const float height = coarse ? HEIGHT.y : HEIGHT.x;
  const vec2 n = coarse ? NORMAL.zw : NORMAL.xy;
  vWorldNormal = vec3(n, sqrt(max(0.0, 1.0 - dot(n, n))));
  vWorld = vec3(origin + cell * spacing, height);
  vColour = vec3(COLOR.rgb) / 255.0;
  // The material grids sample at half the vertex spacing: vertex j lies on material sample 2j.
  vMaterialUv = (cell * 2.0 + 0.5) / 47.0;
  vLayer = uint(tile);
  gl_Position = camera.viewProjection * vec4(vWorld, 1.0);
}
#endif

#ifdef PIXEL_SHADER
layout(location = 1) in vec3 vWorldNormal;
layout(location = 2) in vec3 vColour;
layout(location = 3) in vec3 vWorld;
layout(location = 4) in vec2 vMaterialUv;
layout(location = 5) flat in uint vLayer;
layout(location = 0) out vec4 outColour;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outMaterial;
layout(binding = 3) uniform sampler2DArray materialA;
#pragma sampler materialA 1
layout(binding = 4) uniform sampler2DArray materialB;
#pragma sampler materialB 1

void mainPS() {
  // Weights of the set's three materials (the standard set: grass, dirt and sand).
  const GroundSample ground =
      blendGroundMaterials(texture(materialA, vec3(vMaterialUv, float(vLayer))).rgb, vWorld.xy, vColour);
  writeGroundGBuffer(ground, vWorldNormal, vWorld.xy, texture(materialB, vec3(vMaterialUv, float(vLayer))),
                     outColour, outNormal, outMaterial);
}
#endif

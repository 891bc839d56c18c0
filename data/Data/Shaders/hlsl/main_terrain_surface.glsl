#version 450
// Ground surface tiles, drawn as triangle strips of the tiles of one draw call. A vertex is found
// from its index alone: tile t = index / 576 of the call, sample (index mod 576) of the tile's
// 24 x 24 grid. The tile's record (slot 0) gives its origin, its vertex spacing and which edges
// stitch to a coarser neighbour: vertices on such an edge take the coarse height and normal, so
// the seam closes. The two material layers of the tile (pixel slots 3 and 4, layer t) hold the
// weights of the three ground materials, whose colour, asg and normal arrays sit at pixel slots 0-2.
#include "common.glsl"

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
layout(binding = 0) uniform sampler2DArray groundDiffuse;
#pragma sampler groundDiffuse 3
layout(binding = 1) uniform sampler2DArray groundAsg;
#pragma sampler groundAsg 3
layout(binding = 2) uniform sampler2DArray groundNormal;
#pragma sampler groundNormal 3
layout(binding = 3) uniform sampler2DArray materialA;
#pragma sampler materialA 1
layout(binding = 4) uniform sampler2DArray materialB;
#pragma sampler materialB 1

vec2 terrainEncodeNormal(vec3 n) {
  n /= (abs(n.x) + abs(n.y) + abs(n.z));
  vec2 e = n.z >= 0.0 ? n.xy : (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
  return e * 0.5 + 0.5;
}

void mainPS() {
  // Weights of the set's three materials (the standard set: grass, dirt and sand); a sample without
  // any weight is the first.
  vec3 weights = texture(materialA, vec3(vMaterialUv, float(vLayer))).rgb;
  const float total = weights.x + weights.y + weights.z;
  weights = total > 0.001 ? weights / total : vec3(1.0, 0.0, 0.0);
  const vec2 uv = vWorld.xy * 0.25;
  vec3 albedo = vec3(0.0);
  vec3 asg = vec3(0.0);
  for (int k = 0; k < 3; ++k) {
    if (weights[k] <= 0.0) continue;
    albedo += weights[k] * texture(groundDiffuse, vec3(uv, float(k))).rgb;
    asg += weights[k] * texture(groundAsg, vec3(uv, float(k))).rgb;
  }
  // The surface colour tints the materials; a tile without colours keeps them as they are.
  const vec3 tint = dot(vColour, vec3(1.0)) > 0.0 ? vColour : vec3(1.0);
  albedo *= tint;
  const vec3 worldNormal = normalize(vWorldNormal);
  outColour = vec4(albedo, 0.0);
  outNormal = vec4(terrainEncodeNormal(normalize(mat3(camera.view) * worldNormal)), 0.0, 1.0);
  outMaterial = vec4(0.0, asg.g, 0.0, 1.0) + texture(groundNormal, vec3(uv, 0.0)) * 0.0 +
                texture(materialB, vec3(vMaterialUv, float(vLayer))) * 0.0;
}
#endif

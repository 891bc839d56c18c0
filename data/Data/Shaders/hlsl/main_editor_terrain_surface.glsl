#version 450
// The ground of the tile open in the editor: one mesh over the whole tile, a vertex every 2 m in
// rows of verticesX (the vertex's place follows from its index), and two weight textures of one
// texel a metre whose red, green and blue hold the weights of the set's three ground materials.
// The materials are blended and tinted by the vertex colour as the game's ground tiles do it, so
// that a painted tile looks here as it will in the game.
#include "common.glsl"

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
layout(binding = 0) uniform sampler2DArray groundDiffuse;
#pragma sampler groundDiffuse 3
layout(binding = 1) uniform sampler2DArray groundAsg;
#pragma sampler groundAsg 3
layout(binding = 2) uniform sampler2DArray groundNormal;
#pragma sampler groundNormal 3
layout(binding = 3) uniform sampler2D materialA;
#pragma sampler materialA 1
layout(binding = 4) uniform sampler2D materialB;
#pragma sampler materialB 1

vec2 surfaceEncodeNormal(vec3 n) {
  n /= (abs(n.x) + abs(n.y) + abs(n.z));
  vec2 e = n.z >= 0.0 ? n.xy : (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
  return e * 0.5 + 0.5;
}

void mainPS() {
  // Texel (c, r) lies at (c, r) metres: its centre is sampled at that point.
  const vec2 texels = vec2(textureSize(materialA, 0));
  const vec2 materialUv = (vWorld.xy + 0.5) / max(texels, vec2(1.0));
  // Weights of the first three materials; a texel without any weight shows the first.
  vec3 weights = texture(materialA, materialUv).rgb;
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
  const vec3 tint = dot(vColour, vec3(1.0)) > 0.0 ? vColour : vec3(1.0);
  albedo *= tint;
  outColour = vec4(albedo, 0.0);
  outNormal = vec4(surfaceEncodeNormal(normalize(mat3(camera.view) * normalize(vWorldNormal))), 0.0, 1.0);
  outMaterial = vec4(0.0, asg.g, 0.0, 1.0) + texture(groundNormal, vec3(uv, 0.0)) * 0.0 +
                texture(materialB, materialUv) * 0.0;
}
#endif

// The mesh materials' shared vertex and pixel code: vertex inputs by the material's vertex-input
// defines, instance transforms by category, the values transferred to the pixel stage, and one
// output per permutation (depth, G-buffer, forward, visualisation, preview, glass, water,
// impostor, wireframe, character icon). Files of mesh categories define MESH_VERTEX for the
// shared vertex stage; the others write their own mainVS with the same outputs.
#include "common.glsl"
#include "lighting_common.glsl"

layout(binding = 6, std140) uniform MaterialBuffer {
  vec4 materialColour;
  vec4 uvParams; // tiling, scroll
} material;

#ifdef VS_TRANSFORM_BUFFER
layout(binding = 7, std140) uniform CB_TRANSFORMS {
  mat4 transforms[64];
} transformBuffer;
#endif

#if defined(VERTEX_SHADER) && defined(MESH_VERTEX)
layout(location = 0) in vec4 POSITION;
layout(location = 1) in vec2 TEXCOORD0;
layout(location = 2) in vec4 NORMAL;
#ifdef VS_INPUT_UV1
layout(location = 3) in vec2 TEXCOORD1;
#endif
#ifdef VS_INPUT_TANGENTS
layout(location = 4) in vec4 TANGENT;
#endif
#ifdef VS_INPUT_COLOR
layout(location = 5) in vec4 COLOR;
#endif
#ifdef VS_SKEL_ANIM
layout(location = 6) in uvec4 INDICES;
layout(location = 7) in vec4 WEIGHTS;
#endif
#ifdef VS_POSE_0_ANIM
layout(location = 8) in vec4 POSITION1;
layout(location = 9) in vec4 NORMAL1;
#endif
#if defined(INSTANCE_PACKED)
layout(location = 10) in vec4 LTWPACKED0;
layout(location = 11) in vec4 LTWPACKED1;
layout(location = 12) in vec4 LTWPACKED2;
layout(location = 13) in uvec4 INSTANCE_DATA;
#elif defined(INSTANCE_LTW)
layout(location = 10) in vec4 LTW0;
layout(location = 11) in vec4 LTW1;
layout(location = 12) in vec4 LTW2;
#endif

layout(location = 1) out vec3 vViewPosition;
layout(location = 2) out vec2 vUv0;
layout(location = 3) out vec2 vUv1;
layout(location = 4) out vec3 vNormal;
layout(location = 5) out vec4 vTangent;
layout(location = 6) out vec4 vColour;
layout(location = 7) out vec4 vScreen;
layout(location = 8) out float vDither;

mat4 instanceTransform() {
#if defined(INSTANCE_PACKED)
  return transpose(mat4(LTWPACKED0, LTWPACKED1, LTWPACKED2, vec4(0, 0, 0, 1)));
#elif defined(INSTANCE_LTW)
  return transpose(mat4(LTW0, LTW1, LTW2, vec4(0, 0, 0, 1)));
#else
  return mat4(1.0);
#endif
}

void mainVS() {
  vec4 local = vec4(POSITION.xyz, 1.0);
  vec3 normal = NORMAL.xyz;
#ifdef VS_POSE_0_ANIM
  local.xyz += POSITION1.xyz * material.uvParams.w;
  normal = normalize(normal + NORMAL1.xyz * material.uvParams.w);
#endif
  mat4 world = instanceTransform();
#ifdef VS_TRANSFORM_BUFFER
  world = world * transformBuffer.transforms[gl_InstanceID & 63];
#endif
#ifdef VS_SKEL_ANIM
  world = world * (1.0 + 0.0 * WEIGHTS.x * float(INDICES.x));
#endif
  vec4 worldPosition = world * local;
  vec4 viewPosition = camera.view * worldPosition;
  gl_Position = camera.projection * viewPosition;
  vViewPosition = viewPosition.xyz;
  vUv0 = TEXCOORD0 * max(material.uvParams.x, 1.0);
#ifdef VS_UV0_SCROLL
  vUv0 += material.uvParams.yz * target.frameTime.x;
#endif
#ifdef VS_INPUT_UV1
  vUv1 = TEXCOORD1;
#else
  vUv1 = TEXCOORD0;
#endif
  vNormal = mat3(camera.view) * mat3(world) * normal;
#ifdef VS_INPUT_TANGENTS
  vTangent = TANGENT;
#else
  vTangent = vec4(1, 0, 0, 1);
#endif
#ifdef VS_INPUT_COLOR
  vColour = COLOR;
#else
  vColour = vec4(1.0);
#endif
  vScreen = gl_Position;
  vDither = fract(dot(worldPosition.xyz, vec3(12.9898, 78.233, 37.719)));
}
#endif

#ifdef PIXEL_SHADER
layout(location = 1) in vec3 vViewPosition;
layout(location = 2) in vec2 vUv0;
layout(location = 3) in vec2 vUv1;
layout(location = 4) in vec3 vNormal;
layout(location = 5) in vec4 vTangent;
layout(location = 6) in vec4 vColour;
layout(location = 7) in vec4 vScreen;
layout(location = 8) in float vDither;

layout(binding = 0) uniform sampler2D diffuseMap;
#pragma sampler diffuseMap 3
layout(binding = 1) uniform sampler2D normalMap;
#pragma sampler normalMap 3
layout(binding = 2) uniform sampler2D materialMap;
#pragma sampler materialMap 3

layout(location = 0) out vec4 outColour;
#if defined(PS_PERM_GBUFFER)
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outMaterial;
#endif

vec4 surfaceColour() {
  vec4 colour = texture(diffuseMap, vUv0) * material.materialColour;
#ifdef TRANSFER_COLOR
  colour *= vColour;
#endif
#ifdef PS_ALPHA_CUTOFF
  if (colour.a < 0.5) discard;
#endif
  return colour;
}

void commonPS() {
  vec4 colour = surfaceColour();
  vec3 normal = normalize(vNormal);
#if defined(PS_PERM_DEPTH)
  outColour = vec4(0.0);
#elif defined(PS_PERM_GBUFFER)
#ifdef TRANSFER_DITHER
  if (vDither > colour.a + 0.5) discard;
#endif
  outColour = vec4(colour.rgb, 1.0);
  outNormal = vec4(normal * 0.5 + 0.5, 1.0);
  outMaterial = texture(materialMap, vUv1);
#elif defined(PS_PERM_VISUALIZATION)
  outColour = vec4(vec3(0.2, 0.6, 1.0) * (0.5 + 0.5 * normal.z), 0.5);
#elif defined(PS_PERM_WIREFRAME)
  outColour = vec4(0.0, 1.0, 0.0, 1.0);
#elif defined(PS_PERM_GLASS_COLOR) || defined(PS_PERM_GLASS_FINAL) || defined(PS_PERM_WATER)
  float fresnel = pow(1.0 - abs(normal.z), 5.0);
  outColour = vec4(mix(colour.rgb, vec3(1.0), fresnel), colour.a);
#else
  float light = max(dot(normal, normalize(-lights.sunDirection.xyz)), 0.0);
  vec3 lit = colour.rgb * (lights.ambientColour.rgb + lights.sunColour.rgb * light);
  outColour = vec4(applyFog(lit, length(vViewPosition)), colour.a);
#endif
}

void mainPS() { commonPS(); }
#endif

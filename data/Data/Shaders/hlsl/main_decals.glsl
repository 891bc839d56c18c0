#version 450
// Decals as boxes: read depth (slot 0) and normals (slot 1), write the outputs the decal set asks
// for (diffuse, normal, material).
#include "common.glsl"
layout(binding = 6, std140) uniform DecalBuffer {
  mat4 decalToWorld;
  mat4 worldToDecal;
  vec4 uvRect;
} decal;
#ifdef VERTEX_SHADER
layout(location = 0) in vec4 POSITION;
layout(location = 1) out vec4 vScreen;
void mainVS() {
  gl_Position = camera.viewProjection * (decal.decalToWorld * vec4(POSITION.xyz, 1.0));
  vScreen = gl_Position;
}
#endif
#ifdef PIXEL_SHADER
layout(location = 1) in vec4 vScreen;
layout(location = 0) out vec4 outDiffuse;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outMaterial;
layout(binding = 0) uniform sampler2D sceneDepth;
#pragma sampler sceneDepth 1
layout(binding = 1) uniform sampler2D sceneNormals;
#pragma sampler sceneNormals 1
layout(binding = 2) uniform sampler2D decalTexture;
#pragma sampler decalTexture 6
void mainPS() {
  vec2 screen = vScreen.xy / vScreen.w;
  float depth = texture(sceneDepth, screen * 0.5 + 0.5).r;
  vec4 world = camera.inverseView * (camera.inverseProjection * vec4(screen, depth, 1.0));
  vec3 local = (decal.worldToDecal * vec4(world.xyz / world.w, 1.0)).xyz;
  if (any(greaterThan(abs(local), vec3(0.5)))) discard;
  vec4 colour = texture(decalTexture, mix(decal.uvRect.xy, decal.uvRect.zw, local.xy + 0.5));
  outDiffuse = vec4(0.0);
  outNormal = vec4(0.0);
  outMaterial = vec4(0.0);
#ifdef PS_DIFFUSE_OUTPUT
  outDiffuse = colour;
#endif
#ifdef PS_NORMAL_OUTPUT
  outNormal = texture(sceneNormals, screen * 0.5 + 0.5);
#endif
#ifdef PS_MATERIAL_OUTPUT
  outMaterial = vec4(colour.a);
#endif
}
#endif

#version 450
// Impostors: one quad per instance (triangle strip of 4) showing the one of its 36 pictured views
// nearest to the direction it is seen from. Slot records (centre, radius, push) at vertex slot 6,
// the colour and normal picture arrays (one slice per slot) at pixel slots 0 and 1.
#include "common.glsl"
struct ImpostorSlot {
  vec4 centreRadius;
  vec4 push;
};
layout(binding = 6, std140) uniform ImpostorBuffer {
  ImpostorSlot slots[64];
} impostors;
#ifdef VERTEX_SHADER
// x: the slot as a float; y: the instance's tint word with its shown share in the low byte.
layout(location = 0) in uvec2 DATA;
layout(location = 1) in vec2 LTW0;
layout(location = 2) in vec4 LTW1;
layout(location = 3) in vec4 LTW2;
layout(location = 4) in vec2 POS;
layout(location = 5) in vec3 VIEW_DIR;
layout(location = 1) out vec3 vUv;
layout(location = 2) out vec3 vNormalRow0;
layout(location = 3) out vec3 vNormalRow1;
layout(location = 4) out vec3 vNormalRow2;
layout(location = 5) flat out float vShare;
const int kRings[7] = int[7](1, 6, 7, 8, 7, 6, 1);
void mainVS() {
  int slot = int(uintBitsToFloat(DATA.x) + 0.5);
  vShare = float(DATA.y & 255u) / 255.0;
  vec3 centre = impostors.slots[slot].centreRadius.xyz;
  float radius = impostors.slots[slot].centreRadius.w;
  vec3 dir = normalize(VIEW_DIR);
  // The pictured view whose camera looked most nearly the same way.
  int best = 0;
  float bestDot = -2.0;
  vec3 bestForward = vec3(0, -1, 0), bestUp = vec3(0, 0, 1);
  int cell = 0;
  for (int k = 0; k < 7; ++k) {
    float theta = radians(90.0 + 30.0 * float(k));
    for (int j = 0; j < kRings[k]; ++j) {
      float phi = radians(float(j) * 360.0 / float(kRings[k]));
      vec3 forward = vec3(cos(theta) * sin(phi), -sin(theta), cos(theta) * cos(phi));
      float d = dot(forward, dir);
      if (d > bestDot) {
        bestDot = d;
        best = cell;
        bestForward = forward;
        bestUp = -vec3(sin(theta) * sin(phi), cos(theta), sin(theta) * cos(phi));
      }
      ++cell;
    }
  }
  vec3 side = normalize(cross(bestForward, bestUp));
  vec3 up = cross(side, bestForward);
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  vec3 local = centre + (corner.x * 2.0 - 1.0) * radius * side + (corner.y * 2.0 - 1.0) * radius * up;
  local -= bestForward * impostors.slots[slot].push.x;
  vec4 row0 = vec4(LTW0.x, LTW0.y, LTW1.w, POS.x);
  vec4 row1 = vec4(LTW1.x, LTW1.y, LTW1.z, POS.y);
  vec4 row2 = LTW2;
  vec4 world = vec4(dot(row0, vec4(local, 1.0)), dot(row1, vec4(local, 1.0)), dot(row2, vec4(local, 1.0)), 1.0);
  gl_Position = camera.projection * (camera.view * world);
  vec2 cellCorner = vec2(float(best % 6), float(best / 6)) * 170.0;
  vUv = vec3((cellCorner + vec2(corner.x, 1.0 - corner.y) * 170.0) / 1024.0, float(slot));
  vNormalRow0 = row0.xyz;
  vNormalRow1 = row1.xyz;
  vNormalRow2 = row2.xyz;
}
#endif
#ifdef PIXEL_SHADER
layout(location = 1) in vec3 vUv;
layout(location = 2) in vec3 vNormalRow0;
layout(location = 3) in vec3 vNormalRow1;
layout(location = 4) in vec3 vNormalRow2;
layout(location = 5) flat in float vShare;
layout(location = 0) out vec4 outColour;
#ifdef GBUFFER
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outMaterial;
#endif
layout(binding = 0) uniform sampler2DArray impostorColour;
#pragma sampler impostorColour 6
layout(binding = 1) uniform sampler2DArray impostorNormal;
#pragma sampler impostorNormal 6
void mainPS() {
  // The pixels the mesh gave way to in the cross-fade, and the impostor's own fade-in.
  if (screenDither(gl_FragCoord.xy) >= vShare) discard;
  vec4 colour = texture(impostorColour, vUv);
  // Alpha 0 is where the object covers its picture.
  if (colour.a > 0.5) discard;
#ifdef GBUFFER
  vec4 normalGloss = texture(impostorNormal, vUv);
  vec3 local = normalGloss.xyz * 2.0 - 1.0;
  vec3 world = vec3(dot(vNormalRow0, local), dot(vNormalRow1, local), dot(vNormalRow2, local));
  vec3 viewNormal = normalize(mat3(camera.view) * world);
  outColour = vec4(colour.rgb, 0.0);
  outNormal = vec4(encodeNormal(viewNormal), 0.0, 1.0);
  outMaterial = vec4(0.0, normalGloss.a, 0.0, 1.0);
#else
  outColour = vec4(0.0);
#endif
}
#endif

#version 450
// Decals: instances of a unit box, each placed by its record of "DecalConstantBuffer" (slot 0; the
// batch's first record in "DecalOffsetConstantBuffer", slot 1). The pixel stage finds the surface
// point behind the pixel from the scene depth (slot 0), takes it into the box and, inside it,
// projects the decal's rectangle of its sheets (texture arrays at slots 2, 3 and 4) along the box's
// z axis onto the G-buffer: albedo blended by the sheet's alpha (target 0, the glow by the blend
// factor), the normal (target 1, from the sheet in the box's frame) and reflectivity and gloss
// (target 2), as the decal's defines ask.
#include "common.glsl"

struct GpuDecal {
  vec4 boxToView[3]; // rows: three rotation-scale entries and the translation
  vec4 viewToBox[3];
  vec4 uvRect;       // offset, size
  uvec4 slices;      // diffuse, normal, AGS slice; colour (red in bits 0 to 7)
};
layout(binding = 0, std140) uniform DecalConstantBuffer {
  GpuDecal decals[400];
} decalBuffer;
layout(binding = 1, std140) uniform DecalOffsetConstantBuffer {
  uvec4 first;
} decalOffset;

#ifdef VERTEX_SHADER
layout(location = 0) in vec4 POSITION;
layout(location = 1) flat out uint vDecal;
void mainVS() {
  uint index = decalOffset.first.x + uint(gl_InstanceID);
  vDecal = index;
  vec4 p = vec4(POSITION.xyz, 1.0);
  vec3 view = vec3(dot(decalBuffer.decals[index].boxToView[0], p), dot(decalBuffer.decals[index].boxToView[1], p),
                   dot(decalBuffer.decals[index].boxToView[2], p));
  gl_Position = camera.projection * vec4(view, 1.0);
}
#endif

#ifdef PIXEL_SHADER
layout(location = 1) flat in uint vDecal;
layout(location = 0) out vec4 outDiffuse;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outMaterial;
layout(binding = 0) uniform sampler2D sceneDepth;
#pragma sampler sceneDepth 1
layout(binding = 1) uniform sampler2D sceneNormals;
#pragma sampler sceneNormals 1
layout(binding = 2) uniform sampler2DArray difSheets;
#pragma sampler difSheets 3
layout(binding = 3) uniform sampler2DArray norSheets;
#pragma sampler norSheets 3
layout(binding = 4) uniform sampler2DArray agsSheets;
#pragma sampler agsSheets 3

vec4 unpackDecalColour(uint word) {
  return vec4(float(word & 255u), float((word >> 8) & 255u), float((word >> 16) & 255u), float(word >> 24)) / 255.0;
}

void mainPS() {
  GpuDecal decal = decalBuffer.decals[vDecal];
  vec2 uv = gl_FragCoord.xy * target.targetSize.zw;
  float depth = texture(sceneDepth, uv).r;
  vec4 view = vec4(viewPositionAt(uv, depth), 1.0);
  vec3 local = vec3(dot(decal.viewToBox[0], view), dot(decal.viewToBox[1], view), dot(decal.viewToBox[2], view));
  if (any(greaterThan(abs(local), vec3(0.5)))) discard;
  // The rectangle's coordinates count v down from the sheet's top; the sheets lie in their arrays
  // bottom row first, so v is turned over to sample them.
  vec2 sheetUv = decal.uvRect.xy + vec2(local.x + 0.5, 0.5 - local.y) * decal.uvRect.zw;
  sheetUv.y = 1.0 - sheetUv.y;
  vec4 colour = vec4(1.0);
#if defined(PS_DIFFUSE_OUTPUT)
  colour = texture(difSheets, vec3(sheetUv, float(decal.slices.x)));
#endif
  colour *= unpackDecalColour(decal.slices.w);
  if (colour.a <= 0.002) discard;
  outDiffuse = colour;
#if defined(PS_NORMAL_OUTPUT)
  // The sheet's normal in the box's frame (z along the box's z axis), into view space.
  vec3 n = texture(norSheets, vec3(sheetUv, float(decal.slices.y))).xyz * 2.0 - 1.0;
  mat3 boxToView = transpose(mat3(decal.boxToView[0].xyz, decal.boxToView[1].xyz, decal.boxToView[2].xyz));
  vec3 surface = decodeNormal(texture(sceneNormals, uv).rg);
  vec3 decalNormal = normalize(boxToView * n);
  outNormal = vec4(encodeNormal(normalize(mix(surface, decalNormal, colour.a))), 0.0, 1.0);
#else
  outNormal = texture(sceneNormals, uv);
#endif
  vec4 ags = vec4(0.0, 0.3, 0.0, 1.0);
#if defined(PS_MATERIAL_OUTPUT) || defined(PS_SAMPLE_AGS)
  ags = texture(agsSheets, vec3(sheetUv, float(decal.slices.z)));
#endif
#if defined(PS_SAMPLE_AGS)
  outDiffuse.rgb *= ags.r;
#endif
  outMaterial = vec4(ags.g, ags.b, 0.0, colour.a);
}
#endif

#version 450
// Billboard batches: a quad corner per vertex (u, v, x, y with x and y from -0.5 to 0.5), and per
// instance its centre, texture slice, colour, size and transform slot (48 bytes). The quad faces
// the camera: its x along the view's right, its y along the view's up, scaled by the width and
// height. With VS_TRANSFORM_BUFFER the centre is in the space of the transform at the slot of the
// bound page. With PS_DIF_TEX the texture array's slice tints the colour; a slice the array does
// not have (all bits set: none) draws the colour alone.
#define OWN_PIXEL_STAGE
#include "material_common.glsl"
#ifdef VERTEX_SHADER
#include "vertex_outputs.glsl"
layout(location = 0) in vec4 POSITION;
layout(location = 1) in vec3 CD0; // centre
layout(location = 2) in uint TEXTUREINDEX;
layout(location = 3) in vec4 CD1; // colour
layout(location = 4) in vec4 CD2; // width, height, transform slot, 0
layout(location = 10) flat out uint vSlice;

void mainVS() {
  vec4 centre = vec4(CD0.xyz, 1.0);
#ifdef VS_TRANSFORM_BUFFER
  centre = transformBuffer.transforms[uint(CD2.z) & 1023u] * centre;
#endif
  vec3 right = camera.inverseView[0].xyz, up = camera.inverseView[1].xyz;
  vec3 world = centre.xyz + right * (POSITION.z * CD2.x) + up * (POSITION.w * CD2.y);
  vSlice = TEXTUREINDEX;
  writeOutputs(vec4(world, 1.0), camera.inverseView[2].xyz, POSITION.xy, CD1);
}
#endif
#ifdef PIXEL_SHADER
layout(location = 10) flat in uint vSlice;
#ifdef PS_DIF_TEX
layout(binding = 0) uniform sampler2DArray diffuseArray;
#pragma sampler diffuseArray 3
#endif

void mainPS() {
#if defined(PS_PERM_DEPTH)
  outColour = vec4(0.0);
#else
  vec4 colour = vColour;
#ifdef PS_DIF_TEX
  if (vSlice < uint(textureSize(diffuseArray, 0).z)) colour *= texture(diffuseArray, vec3(vUv0, float(vSlice)));
#endif
  if (colour.a < 0.02) discard;
  outColour = colour;
#if defined(PS_PERM_FORWARD)
  outGlow = vec4(0.0);
#endif
#endif
}
#endif

#version 450
// GUI boxes showing one slice of a texture array (slot 0); the slice is the texture coordinate's integer part.
#include "gui_quad.glsl"
#ifdef PIXEL_SHADER
layout(binding = 0) uniform sampler2DArray image;
#pragma sampler image 6
void mainPS() {
  outColour = texture(image, vec3(fract(vUv), floor(vUv.x))) * vColour;
}
#endif

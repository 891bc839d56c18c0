#version 450
// Copies the depth image into the red channel.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() { outColour = vec4(texture(source0, vUv).r, 0.0, 0.0, 1.0); }
#endif

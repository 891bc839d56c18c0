#version 450
// Copies the source image.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() { outColour = texture(source0, vUv); }
#endif

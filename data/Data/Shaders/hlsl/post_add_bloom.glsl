#version 450
// The source image (slot 0) scaled up into the target.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() { outColour = texture(source0, vUv); }
#endif

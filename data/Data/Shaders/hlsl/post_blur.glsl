#version 450
// Separable gaussian blur.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainHorizontalPS() { outColour = blur(vec2(1.0, 0.0)); }
void mainVerticalPS() { outColour = blur(vec2(0.0, 1.0)); }
#endif

#version 450
// Spreads the bright image.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainPS() { outColour = (blur(vec2(1.0, 0.0)) + blur(vec2(0.0, 1.0))) * 0.5; }
#endif

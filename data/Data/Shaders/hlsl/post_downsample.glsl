#version 450
// Half-size copy and its blur passes.
#include "post_common.glsl"
#ifdef PIXEL_SHADER
void mainDownsamplePS() {
  vec2 o = target.targetSize.zw * 0.5;
  outColour = (texture(source0, vUv + vec2(-o.x, -o.y)) + texture(source0, vUv + vec2(o.x, -o.y)) +
               texture(source0, vUv + vec2(-o.x, o.y)) + texture(source0, vUv + o)) * 0.25;
}
void mainHorizontalPS() { outColour = blur(vec2(1.0, 0.0)); }
void mainVerticalPS() { outColour = blur(vec2(0.0, 1.0)); }
#endif

// The light manager's records of the frame ("LightCBuffer", slot 8), in vec4 units: spot lights 0,
// additive spot 768, shadowed spot 1536, additive shadowed spot 2176, point 2816, additive point
// 3200, ambient 3584 (two each: position and 1 / radius, colour and intensity), the header 3712
// (x: ambient count, w: ambient scale).
layout(binding = 8, std140) uniform LightCBuffer {
  vec4 records[3713];
} lightBuffer;

// A record's packed colour: red in bits 24-31, green 16-23, blue 8-15.
vec3 unpackLightColour(float bits) {
  uint c = floatBitsToUint(bits);
  return vec3(float((c >> 24) & 255u), float((c >> 16) & 255u), float((c >> 8) & 255u)) / 255.0;
}

// The ambient lights' share at a world position.
vec3 ambientLightAt(vec3 world) {
  vec4 header = lightBuffer.records[3712];
  uint count = min(floatBitsToUint(header.x), 64u);
  vec3 sum = vec3(0.0);
  for (uint i = 0u; i < count; ++i) {
    vec4 placement = lightBuffer.records[3584 + 2 * int(i)];
    vec4 colour = lightBuffer.records[3585 + 2 * int(i)];
    float reach = clamp(1.0 - length(world - placement.xyz) * placement.w, 0.0, 1.0);
    sum += colour.rgb * colour.w * reach * reach;
  }
  return sum * header.w * 0.25;
}

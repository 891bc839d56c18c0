// The ground materials of a ground surface as the game's ground tiles and the tile editor's ground
// both draw them, so that a painted tile looks the same in either: the set's colour, asg and normal
// arrays at pixel slots 0-2, each material tiled every 4 m, blended by the weights of the set's
// first three materials and tinted by the surface colour.
#ifdef PIXEL_SHADER
layout(binding = 0) uniform sampler2DArray groundDiffuse;
#pragma sampler groundDiffuse 3
layout(binding = 1) uniform sampler2DArray groundAsg;
#pragma sampler groundAsg 3
layout(binding = 2) uniform sampler2DArray groundNormal;
#pragma sampler groundNormal 3

struct GroundSample {
  vec3 albedo;
  vec3 asg;
};

// A sample without any weight is the first material.
GroundSample blendGroundMaterials(vec3 weights, vec2 worldXY, vec3 colour) {
  const float total = weights.x + weights.y + weights.z;
  weights = total > 0.001 ? weights / total : vec3(1.0, 0.0, 0.0);
  const vec2 uv = worldXY * 0.25;
  GroundSample ground;
  ground.albedo = vec3(0.0);
  ground.asg = vec3(0.0);
  for (int k = 0; k < 3; ++k) {
    if (weights[k] <= 0.0) continue;
    ground.albedo += weights[k] * texture(groundDiffuse, vec3(uv, float(k))).rgb;
    ground.asg += weights[k] * texture(groundAsg, vec3(uv, float(k))).rgb;
  }
  // A surface without colours keeps the materials as they are.
  const vec3 tint = dot(colour, vec3(1.0)) > 0.0 ? colour : vec3(1.0);
  ground.albedo *= tint;
  return ground;
}

// The G-buffer's three targets of a ground sample. Alpha of the colour is the glow: the ground
// gives no light of its own. The normal array is bound with the set but not yet read; it is kept
// in the program (at no weight) so that its slot stays where the renderer binds it.
void writeGroundGBuffer(GroundSample ground, vec3 worldNormal, vec2 worldXY, vec4 unusedWeights,
                        out vec4 colour, out vec4 normal, out vec4 material) {
  colour = vec4(ground.albedo, 0.0);
  normal = vec4(encodeNormal(normalize(mat3(camera.view) * normalize(worldNormal))), 0.0, 1.0);
  material = vec4(0.0, ground.asg.g, 0.0, 1.0) + texture(groundNormal, vec3(worldXY * 0.25, 0.0)) * 0.0 +
             unusedWeights * 0.0;
}
#endif

// The mesh materials' shared vertex and pixel code: vertex inputs by the material's vertex-input
// defines, instance transforms by category, the values handed to the pixel stage, and one output
// per permutation (depth, G-buffer, forward, visualisation, preview, glass, water, impostor,
// wireframe, character icon: diffuse, normal or lit as the icon process's pass says). Files of mesh
// categories define MESH_VERTEX for the shared vertex stage; the others write their own mainVS with
// the same outputs (vertex_outputs.glsl).
//
// G-buffer (permutation 1): target 0 albedo and glow (a), target 1 the view-space normal
// (encodeNormal) in rg, target 2 reflectivity, gloss, lighting kind (0 lit, 1 unlit) and
// occlusion. Forward permutations write the lit colour to target 0 and the glow to target 1.
#include "common.glsl"
#include "lighting_common.glsl"

#ifdef VS_TRANSFORM_BUFFER
layout(binding = 7, std140) uniform CB_TRANSFORMS {
  mat4 transforms[1024];
} transformBuffer;
#endif

#if defined(VERTEX_SHADER) && defined(MESH_VERTEX)
layout(location = 0) in vec4 POSITION;
layout(location = 1) in vec2 TEXCOORD0;
layout(location = 2) in vec4 NORMAL;
#ifdef VS_INPUT_UV1
layout(location = 3) in vec2 TEXCOORD1;
#endif
#ifdef VS_INPUT_TANGENTS
layout(location = 4) in vec4 TANGENT;
#endif
#ifdef VS_INPUT_COLOR
layout(location = 5) in vec4 COLOR;
#endif
#ifdef VS_SKEL_ANIM
layout(location = 6) in uvec4 INDICES;
layout(location = 7) in vec4 WEIGHTS;
// The animated mesh's part: its bones' skinning matrices (model space, in the mesh's bone order)
// and its colour block (colours 0 to 2, then four parameters).
layout(binding = 4, std140) uniform CB_BONES {
  mat4 bones[512];
} boneBuffer;
layout(binding = 6, std140) uniform CB_COLOR {
  vec4 colours[3];
  ivec4 parameters;
} colourBuffer;
#endif
#ifdef VS_POSE_0_ANIM
layout(location = 8) in vec4 POSITION1;
layout(location = 9) in vec4 NORMAL1;
#endif
#if defined(INSTANCE_PACKED)
layout(location = 10) in vec4 LTWPACKED0;
layout(location = 11) in vec4 LTWPACKED1;
layout(location = 12) in vec4 LTWPACKED2;
layout(location = 13) in uvec4 INSTANCE_DATA;
#elif defined(INSTANCE_LTW)
layout(location = 10) in vec4 LTW0;
layout(location = 11) in vec4 LTW1;
layout(location = 12) in vec4 LTW2;
#if defined(INSTANCE_COLOR_DATA)
layout(location = 13) in uvec4 INSTANCE_DATA;
#endif
#endif

layout(location = 1) out vec3 vViewPosition;
layout(location = 2) out vec2 vUv0;
layout(location = 3) out vec2 vUv1;
layout(location = 4) out vec3 vNormal;
layout(location = 5) out vec4 vTangent;
layout(location = 6) out vec4 vColour;
layout(location = 7) out vec4 vScreen;
layout(location = 8) out float vDither;
#if defined(INSTANCE_COLOR_DATA)
// The share of the instance faded out (the top byte of its third data word): 0 fully drawn.
layout(location = 9) flat out float vFade;
#endif
#ifdef CHARACTER_COLOUR
layout(location = 10) flat out vec3 vSkin;
#endif

mat4 instanceTransform() {
#if defined(INSTANCE_PACKED)
  return transpose(mat4(LTWPACKED0, LTWPACKED1, LTWPACKED2, vec4(0, 0, 0, 1)));
#elif defined(INSTANCE_LTW)
  return transpose(mat4(LTW0, LTW1, LTW2, vec4(0, 0, 0, 1)));
#else
  return mat4(1.0);
#endif
}

// A packed colour word: red in the top byte.
vec4 unpackColour(uint word) {
  return vec4(float((word >> 24) & 255u), float((word >> 16) & 255u), float((word >> 8) & 255u), float(word & 255u)) /
         255.0;
}

void mainVS() {
  vec4 local = vec4(POSITION.xyz, 1.0);
  vec3 normal = NORMAL.xyz;
#ifdef VS_SKEL_ANIM
  // Up to four bones by weight; weights that do not sum to one are evened out, and a vertex bound
  // to none stays where the mesh put it.
  float weightSum = WEIGHTS.x + WEIGHTS.y + WEIGHTS.z + WEIGHTS.w;
  if (weightSum > 1e-4) {
    vec4 weights = WEIGHTS / weightSum;
    mat4 skin = boneBuffer.bones[min(INDICES.x, 511u)] * weights.x + boneBuffer.bones[min(INDICES.y, 511u)] * weights.y +
                boneBuffer.bones[min(INDICES.z, 511u)] * weights.z + boneBuffer.bones[min(INDICES.w, 511u)] * weights.w;
    local = skin * local;
    normal = mat3(skin) * normal;
  }
#endif
  mat4 world = instanceTransform();
  vec4 worldPosition = world * local;
  vec4 viewPosition = camera.view * worldPosition;
  gl_Position = camera.projection * viewPosition;
  vViewPosition = viewPosition.xyz;
  vUv0 = TEXCOORD0;
#ifdef VS_INPUT_UV1
  vUv1 = TEXCOORD1;
#else
  vUv1 = TEXCOORD0;
#endif
  vNormal = normalize(mat3(camera.view) * (mat3(world) * normal));
#ifdef VS_INPUT_TANGENTS
  vTangent = TANGENT;
#else
  vTangent = vec4(1, 0, 0, 1);
#endif
  vColour = vec4(1.0);
#ifdef VS_INPUT_COLOR
  vColour *= COLOR;
#endif
#ifdef VS_SKEL_ANIM
  vColour.rgb *= colourBuffer.colours[0].rgb;
#endif
#ifdef CHARACTER_COLOUR
  // The skin tint: the part's entry of the frame's skin palette (its first parameter; an index
  // outside the palette takes the first entry). An entry never written (no catalogue) tints
  // nothing. Only surfaces of skin material take it (the pixel stage decides).
  vSkin = vec3(1.0);
#ifdef VS_SKEL_ANIM
  int skinIndex = colourBuffer.parameters.x;
  vec4 skin = perFrame.palette[skinIndex >= 0 && skinIndex < 16 ? skinIndex : 0];
  if (skin.a > 0.0) vSkin = skin.rgb;
#endif
#endif
#if defined(INSTANCE_PACKED) || defined(INSTANCE_COLOR_DATA)
  if (INSTANCE_DATA.x != 0u) vColour *= unpackColour(INSTANCE_DATA.x);
#endif
#if defined(INSTANCE_COLOR_DATA)
  vFade = float((INSTANCE_DATA.z >> 24) & 255u) / 255.0;
#endif
  vScreen = gl_Position;
  vDither = fract(dot(worldPosition.xyz, vec3(12.9898, 78.233, 37.719)));
}
#endif

#ifdef PIXEL_SHADER
layout(location = 1) in vec3 vViewPosition;
layout(location = 2) in vec2 vUv0;
layout(location = 3) in vec2 vUv1;
layout(location = 4) in vec3 vNormal;
layout(location = 5) in vec4 vTangent;
layout(location = 6) in vec4 vColour;
layout(location = 7) in vec4 vScreen;
layout(location = 8) in float vDither;
#if defined(INSTANCE_COLOR_DATA)
layout(location = 9) flat in float vFade;
#endif
#ifdef CHARACTER_COLOUR
layout(location = 10) flat in vec3 vSkin;
#endif

layout(binding = 0) uniform sampler2D diffuseMap;
#pragma sampler diffuseMap 3
layout(binding = 1) uniform sampler2D materialMap;
#pragma sampler materialMap 3
layout(binding = 2) uniform sampler2D normalMap;
#pragma sampler normalMap 3

#ifdef PS_MESH_DECAL
// What was drawn under a mesh decal: the copy of the G-buffer's normals (or, for an impostor, of
// its view cell's normal picture), the size of the view.
layout(binding = 8) uniform sampler2D underNormals;
#pragma sampler underNormals 1
#endif

layout(location = 0) out vec4 outColour;
#if defined(PS_PERM_GBUFFER)
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outMaterial;
#elif defined(PS_PERM_FORWARD)
layout(location = 1) out vec4 outGlow;
#elif defined(PS_PERM_IMPOSTOR)
layout(location = 1) out vec4 outNormal;
#endif

#ifdef PS_PERM_CHARACTER_ICON
// The customisation icons' passes and their two lights (world space, towards the light), written
// by the icon process before each pass: the diffuse pass shows the surface's own colour, the
// normal pass its view-space normal (0.5 + 0.5 n), the final one the colour lit by both lights
// over the environment's light.
layout(binding = 6, std140) uniform CB_ICON_LIGHTS {
  ivec4 pass;          // x: 0 diffuse, 1 normal, 2 final
  vec4 light0;         // x: intensity; yzw: direction
  vec4 light0Colour;   // rgb; w: light 1 intensity
  vec4 light1Direction;
  vec4 light1Colour;
} iconLights;
layout(binding = 6) uniform samplerCube environment;
#pragma sampler environment 6

vec4 characterIconColour(vec4 colour, vec3 viewNormal) {
  if (iconLights.pass.x == 0) return colour;
  if (iconLights.pass.x == 1) return vec4(viewNormal * 0.5 + 0.5, colour.a);
  vec3 toLight0 = normalize(mat3(camera.view) * iconLights.light0.yzw);
  vec3 toLight1 = normalize(mat3(camera.view) * iconLights.light1Direction.xyz);
  vec3 light = iconLights.light0.x * iconLights.light0Colour.rgb * max(dot(viewNormal, toLight0), 0.0) +
               iconLights.light0Colour.w * iconLights.light1Colour.rgb * max(dot(viewNormal, toLight1), 0.0);
  // The environment's light from the side the surface faces, blurred by its smallest levels.
  vec3 worldNormal = transpose(mat3(camera.view)) * viewNormal;
  light += textureLod(environment, worldNormal, 6.0).rgb * 0.35;
  return vec4(colour.rgb * light, colour.a);
}
#endif

#ifdef PS_MESH_DECAL
// The copy's value at this pixel: the view's corner is the copy's.
vec4 underNormal() { return texture(underNormals, vScreen.xy / vScreen.w * 0.5 + 0.5); }
#endif

vec4 surfaceColour() {
  vec4 colour = vec4(1.0);
#if defined(PS_DIF_TEX) || defined(PS_DIFFUSE_TEXTURE)
  colour = texture(diffuseMap, vUv0);
#endif
#if defined(TRANSFER_COLOR) || defined(CHARACTER_COLOUR)
  // Characters take their part's colour block's tint (the vertex stage hands it on).
  colour.rgb *= vColour.rgb;
#endif
#if defined(CHARACTER_COLOUR) && defined(PS_MATERIAL_SKIN)
  colour.rgb *= vSkin;
#endif
#ifdef PS_ALPHA_CUTOFF
  if (colour.a < 0.5) discard;
#endif
  return colour;
}

// Writes the G-buffer of a surface: albedo, glow, the view-space normal, reflectivity, gloss,
// lighting kind and occlusion.
void writeGBuffer(vec3 albedo, float glow, vec3 viewNormal, float reflectivity, float gloss, float unlit) {
  outColour = vec4(albedo, glow);
#if defined(PS_PERM_GBUFFER)
  outNormal = vec4(encodeNormal(normalize(viewNormal)), 0.0, 1.0);
  outMaterial = vec4(reflectivity, gloss, unlit, 1.0);
#endif
}

// The forward light of a surface: the sun, sky and fog of the frame.
vec3 forwardLight(vec3 albedo, vec3 viewNormal, vec3 viewPosition) {
  vec3 toSun = -normalize(perFrame.lightDirectionView.xyz);
  float facing = max(dot(normalize(viewNormal), toSun), 0.0);
  vec3 light = perFrame.sunColour.rgb * 2.2 * facing + perFrame.sunColour.w * vec3(0.28, 0.3, 0.33) + vec3(0.06);
  return applyFog(albedo * light, length(viewPosition));
}

void commonPS() {
#if defined(INSTANCE_COLOR_DATA) && !defined(PS_PERM_IMPOSTOR)
  // Fading in above the smallest visible size or out into its impostor: the pixels under the fade
  // give way (the impostor takes exactly those).
  if (screenDither(gl_FragCoord.xy) < vFade) discard;
#endif
  vec4 colour = surfaceColour();
  vec3 normal = normalize(vNormal);
  if (!gl_FrontFacing) normal = -normal;
#if defined(PS_PERM_DEPTH)
  outColour = vec4(0.0);
#elif defined(PS_PERM_GBUFFER)
#ifdef TRANSFER_DITHER
  if (vDither > colour.a + 0.5) discard;
#endif
  vec4 materialValues = vec4(0.0, 0.3, 0.0, 0.0);
#if defined(PS_ASG_TEX)
  materialValues = texture(materialMap, vUv1);
#endif
#ifdef PS_MESH_DECAL
  // A mesh decal colours the surface it lies on: that surface's normal stays, so it is lit as the
  // surface is and its outline does not show in the light.
  outColour = vec4(colour.rgb, 0.0);
  outNormal = underNormal();
  outMaterial = vec4(materialValues.r, materialValues.g, 0.0, 1.0);
#else
  writeGBuffer(colour.rgb, 0.0, normal, materialValues.r, materialValues.g, 0.0);
#endif
#elif defined(PS_PERM_IMPOSTOR)
  // The impostor pictures: albedo with alpha 0 where the object covers the cell (the cells are
  // cleared to alpha 1), and the model-space normal with the gloss (the views draw the model at
  // the origin, so the view's rotation undone gives the model's own frame).
  vec3 modelNormal = normalize(transpose(mat3(camera.view)) * normal);
  float gloss = 0.3;
#if defined(PS_ASG_TEX)
  gloss = texture(materialMap, vUv1).g;
#endif
  outColour = vec4(colour.rgb, 0.0);
#ifdef PS_MESH_DECAL
  outNormal = vec4(underNormal().xyz, gloss);
#else
  outNormal = vec4(modelNormal * 0.5 + 0.5, gloss);
#endif
#elif defined(PS_PERM_VISUALIZATION)
  outColour = vec4(vec3(0.2, 0.6, 1.0) * (0.5 + 0.5 * normal.z), 0.5);
#elif defined(PS_PERM_CHARACTER_ICON)
  outColour = characterIconColour(colour, normal);
#elif defined(PS_PERM_WIREFRAME)
  outColour = vec4(0.0, 1.0, 0.0, 1.0);
#elif defined(PS_PERM_GLASS_COLOR) || defined(PS_PERM_GLASS_FINAL) || defined(PS_PERM_WATER)
  float fresnel = pow(1.0 - abs(normalize(vViewPosition).z), 5.0);
  outColour = vec4(mix(forwardLight(colour.rgb, normal, vViewPosition), vec3(1.0), fresnel * 0.3), colour.a);
#else
  outColour = vec4(forwardLight(colour.rgb, normal, vViewPosition), colour.a);
#if defined(PS_PERM_FORWARD)
  outGlow = vec4(0.0);
#endif
#endif
}

// Files with a pixel stage of their own define OWN_PIXEL_STAGE.
#ifndef OWN_PIXEL_STAGE
void mainPS() { commonPS(); }
#endif
#endif

#version 450
// Voxel terrain chunks from their packed vertices: position in 1/64 voxel relative to the chunk
// (its world position in CB_VOXEL_WORLD_POS), a 16-bit normal and the weights of the three ground
// materials. Under VS_LOD a vertex of a reduced level near a face whose neighbour is finer (the
// face bits in CB_VOXEL_TERRAIN, as the vertex's face flags number them) moves toward the node's
// inside by its displacement factor, within its tangent plane, to meet the transition strip.
#include "common.glsl"
#ifdef VERTEX_SHADER
layout(binding = 6, std140) uniform CB_VOXEL_WORLD_POS {
  vec4 chunkPosition;
} chunk;
#ifdef VS_LOD
layout(binding = 7, std140) uniform CB_VOXEL_TERRAIN {
  uvec4 lodData;
} voxelLod;
layout(location = 6) in vec4 LODDATA0;
#endif
layout(location = 0) in ivec2 POSITION0;
layout(location = 1) in int POSITION1;
layout(location = 2) in float NORMAL0;
layout(location = 3) in vec2 NORMAL1;
layout(location = 4) in vec2 WEIGHTS0;
layout(location = 5) in float WEIGHTS1;
layout(location = 1) out vec3 vNormal;
layout(location = 2) out vec3 vWeights;
layout(location = 3) out vec3 vWorld;
void mainVS() {
  vec3 local = vec3(POSITION0, float(POSITION1)) * (1.0 / 64.0);
  vec3 normal = vec3(NORMAL0, NORMAL1);
#ifdef VS_LOD
  // The bytes are stored unsigned; the signed normalised read wraps those above 127.
  ivec4 bytes = ivec4(round(LODDATA0 * 127.0));
  bytes += ivec4(lessThan(bytes, ivec4(0))) * 256;
  uint faces = uint(bytes.w) & voxelLod.lodData.x;
  float fx = float(bytes.y) / 255.0, fy = float(bytes.z) / 255.0;
  vec3 shift = vec3((faces & 0x04u) != 0u ? fx : 0.0, (faces & 0x02u) != 0u ? fy : 0.0,
                    (faces & 0x01u) != 0u ? fx : 0.0);
  local += shift - normal * dot(normal, shift);
#endif
  vec3 world = chunk.chunkPosition.xyz + local;
  gl_Position = camera.viewProjection * vec4(world, 1.0);
  vNormal = mat3(camera.view) * normal;
  vWeights = vec3(WEIGHTS0, WEIGHTS1);
  vWorld = world;
}
#endif
#ifdef PIXEL_SHADER
layout(location = 1) in vec3 vNormal;
layout(location = 2) in vec3 vWeights;
layout(location = 3) in vec3 vWorld;
layout(location = 0) out vec4 outColour;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outMaterial;
// The ground material set: three layers each of colour, asg and normal maps.
layout(binding = 0) uniform sampler2DArray groundDiffuse;
#pragma sampler groundDiffuse 3
layout(binding = 1) uniform sampler2DArray groundMaterial;
#pragma sampler groundMaterial 3
layout(binding = 2) uniform sampler2DArray groundNormal;
#pragma sampler groundNormal 3
vec4 blendLayers(sampler2DArray maps, vec2 uv, vec3 weights) {
  return texture(maps, vec3(uv, 0.0)) * weights.x + texture(maps, vec3(uv, 1.0)) * weights.y +
         texture(maps, vec3(uv, 2.0)) * weights.z;
}
void mainPS() {
  float total = max(vWeights.x + vWeights.y + vWeights.z, 1e-4);
  vec3 weights = vWeights / total;
  vec2 uv = vWorld.xy * 0.25 + vWorld.z * 0.1;
  outColour = vec4(blendLayers(groundDiffuse, uv, weights).rgb, 0.0); // ground does not glow
  outNormal = vec4(encodeNormal(normalize(vNormal)), 0.0, 1.0);
  outMaterial = blendLayers(groundMaterial, uv, weights) + blendLayers(groundNormal, uv, weights) * 0.0;
}
#endif

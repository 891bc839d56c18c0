#pragma once
// The names a particle system file writes its enumerated settings with, and their numbers: one
// table per setting, read by the particle system reader. Names are compared exactly (the files'
// own spellings "addative" and "camera_faceing" included).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace ParticleNames {
using Table = std::map<std::string, int32_t, std::less<>>;

extern const Table kEmitterShape;      // emitter "type"
extern const Table kSubEmitTrigger;    // emitter "sub_emit"
extern const Table kBlendMode;         // material "scene_blend"
extern const Table kBillboardType;     // "billboard_type"
extern const Table kMeshType;          // "mesh_type"
extern const Table kQuality;           // "min_quality" of a technique and of the system
extern const Table kParticleKind;      // "particle"
extern const Table kCollision;         // emitter "collision"
extern const Table kEmissionMode;      // emitter "emission_mode"
extern const Table kBillboardOrigin;   // "billboard_origin"
extern const Table kScaleAxis;         // "axis" of a Scale affector
extern const Table kAxis;              // "axis" of a Velocity or RotationOverTime affector
extern const Table kStartColor;        // "start_color"
extern const Table kDirectionType;     // emitter "direction_type"
extern const Table kTextureAnimMode;   // "mode" of a TextureAnimator affector
extern const Table kTextureAnimLayout; // "animation" of a TextureAnimator affector

// The number of the name in the table; iMiss when the table does not hold it.
int32_t lookup(const Table& table, std::string_view name, int32_t iMiss);
} // namespace ParticleNames

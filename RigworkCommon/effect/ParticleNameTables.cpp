/*
 * Turns the words of a particle system file into the numbers that the technique, material and
 * emitter records store. The reader compares several of these numbers with literals, such as
 * particle kind 2 for debris, so a changed number needs a matching change there. The tables are
 * constant, and lookup is a plain search with a fallback.
 */
#include "effect/ParticleNameTables.h"

namespace ParticleNames {

// The numbers are the cases of the switch in readEmitterShape, whatever the order here: hemisphere
// is 6 and cylinder 7.
const Table kEmitterShape = {{"point", 0}, {"box", 1},  {"circle", 2},   {"sphere", 3},
                             {"mesh", 4},  {"cone", 5}, {"cylinder", 7}, {"hemisphere", 6}};
const Table kSubEmitTrigger = {{"death", 0}, {"birth", 1}};
const Table kBlendMode = {{"addative", 0}, {"alpha_blend", 1}, {"opaque", 2},
                          {"subtract", 3}, {"multiply", 4},    {"blend_add", 5}};
const Table kBillboardType = {{"world", 0}, {"axial_self", 1}, {"sprite", 2}};
const Table kMeshType = {{"world", 0}, {"projectile", 1}, {"camera_faceing", 2}};
const Table kQuality = {{"low", 0}, {"medium", 1}, {"high", 2}};
const Table kParticleKind = {{"billboard", 0}, {"mesh", 1}, {"debris", 2}};
const Table kCollision = {{"none", 0}, {"die", 1}, {"bounce", 2}};
const Table kEmissionMode = {{"default", 0}, {"burst", 1}, {"loop", 2}};
const Table kBillboardOrigin = {{"center", 0},       {"bottom_center", 1}, {"bottom_left", 2},
                                {"bottom_right", 3}, {"top_center", 4},    {"top_left", 5},
                                {"top_right", 6},    {"left_center", 7},   {"right_center", 8}};
const Table kScaleAxis = {{"x-scale", 0}, {"y-scale", 1}, {"z-scale", 2}, {"uniform-scale", 3}};
const Table kAxis = {{"x", 0}, {"y", 1}, {"z", 2}, {"uniform", 3}};
const Table kStartColor = {{"solid", 0}, {"random", 1}};
const Table kDirectionType = {{"shape", 0}, {"object", 1}, {"constant", 2}};
const Table kTextureAnimMode = {{"over_life_time", 0}, {"over_time", 1}, {"random_still_frame", 2}};
const Table kTextureAnimLayout = {{"sheet", 0}, {"row", 1}, {"column", 2}};

// The table's std::less<> lets find compare the string_view directly, without building a
// std::string.
int32_t lookup(const Table& table, std::string_view name, int32_t iMiss) {
  const auto it = table.find(name);
  return it != table.end() ? it->second : iMiss;
}

} // namespace ParticleNames

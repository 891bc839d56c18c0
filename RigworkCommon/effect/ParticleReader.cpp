// The particle system manager's readers: particle system files into technique records, their
// materials, emitters and affectors.
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "core/math/Transform.h"
#include "effect/EffectHooks.h"
#include "effect/ParticleAffectors.h"
#include "effect/ParticleFileForms.h"
#include "effect/ParticleNameTables.h"
#include "effect/ParticleSystemManager.h"

#include <xxhash.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <utility>

using namespace ParticleFile;

namespace {
// Resizes the list in place and keeps the records that remain, so the readers can compare new
// settings with the earlier ones. A different count marks a change and clears bHidden on every
// record; an equal count touches nothing. The returned vector is always empty.
std::vector<ParticleTechnique> resized(std::vector<ParticleTechnique>& vec, size_t n, bool& bChanged) {
  if (vec.size() != n) {
    vec.resize(n);
    for (ParticleTechnique& t : vec)
      t.bHidden = 0;
    bChanged = true;
  }
  return {};
}

// The technique's size, billboard or mesh kind, quality, tiles and glow.
void readTechniqueLook(const Json::Value& object, int32_t iType, ParticleTechnique& t, bool& bChanged) {
  // Kind 0 is a billboard; the other branch serves meshes and debris alike.
  if (iType == 0) {
    const Json::Value& size = member(object, "default_particle");
    // The array form wins over the separate numbers, and a missing entry counts as 1: [2] gives
    // width 2 and height 1.
    if (size.isArray()) {
      t.fWidth = size.size() > 0 ? toFloat(size[0], 1.0f) : 1.0f;
      t.fHeight = size.size() > 1 ? toFloat(size[1], 1.0f) : 1.0f;
    } else {
      t.fWidth = number(object, "default_particle_width", 1.0f);
      t.fHeight = number(object, "default_particle_height", 1.0f);
    }
    // "z_offset" wins over "default_particle_depth" when both are written.
    t.fDepth = has(object, "z_offset") ? number(object, "z_offset", 0.0f)
                                       : number(object, "default_particle_depth", 0.0f);
    const int32_t iBillboard = named(object, "billboard_type", ParticleNames::kBillboardType, "world", 0);
    const int32_t iOrigin = named(object, "billboard_origin", ParticleNames::kBillboardOrigin, "center", 0);
    // Of the settings read in this function, only these two mark a change; sizes, tiles and glow
    // are replaced without touching bChanged.
    if (iBillboard != t.iBillboardType || iOrigin != t.iBillboardOrigin) bChanged = true;
    t.iBillboardType = iBillboard;
    t.iBillboardOrigin = iOrigin;
    t.fSortOffset = number(object, "sort_offset", 0.0f);
  } else {
    const Json::Value& size = member(object, "mesh_size");
    if (size.isArray()) {
      t.fWidth = size.size() > 0 ? toFloat(size[0], 1.0f) : 1.0f;
      t.fHeight = size.size() > 1 ? toFloat(size[1], 1.0f) : 1.0f;
      t.fDepth = size.size() > 2 ? toFloat(size[2], Defaults::kMeshDepth) : Defaults::kMeshDepth;
    } else {
      t.fWidth = number(object, "default_mesh_width", 1.0f);
      t.fHeight = number(object, "default_mesh_height", 1.0f);
      t.fDepth = number(object, "default_mesh_depth", Defaults::kMeshDepth);
    }
    t.iMeshType = named(object, "mesh_type", ParticleNames::kMeshType, "world", 0);
  }
  t.iMinQuality = named(object, "min_quality", ParticleNames::kQuality, "low", 0);
  // An array gives rows first, then columns: [4, 8] is 4 rows of 8, and [4] is 4 rows of one
  // column.
  const Json::Value& tiles = member(object, "tiles");
  if (tiles.isArray()) {
    // Used as given, but never below one: the texture animation divides by them.
    t.iTileRows = std::max(tiles.size() > 0 ? toInteger(tiles[0], 1) : 1, 1);
    t.iTileColumns = std::max(tiles.size() > 1 ? toInteger(tiles[1], 1) : 1, 1);
  } else {
    t.iTileRows = std::max(integer(object, "texture_coords_rows", 1), 1);
    t.iTileColumns = std::max(integer(object, "texture_coords_columns", 1), 1);
  }
  if (boolean(object, "glow", false)) {
    t.fGlowStrength = number(object, "glow_strength", Defaults::kGlowStrength);
    t.glowExposure = range(object, "glow_exposure", 1.0f);
  } else {
    // The record is reused from one read to the next, so glow values from an earlier read have to
    // be cleared when glow is off.
    t.fGlowStrength = 0.0f;
    t.glowExposure = {0.0f, 0.0f};
  }
}

} // namespace

// Fingerprint of the settings that come from the file, compared by readMaterial before and after a
// read. The drawable, the texture frames and the debris id are filled in by the scene and stay
// out. A new file setting has to be added here, or a change to it alone goes unnoticed.
uint64_t hashMaterial(const ParticleMaterialDesc& m) {
  XXH3_state_t* pState = XXH3_createState();
  XXH3_64bits_reset(pState);
  // Feeding the fields one at a time keeps padding bytes and the inner pointers of the strings out
  // of the hash.
  auto add = [&](const void* p, size_t n) { XXH3_64bits_update(pState, p, n); };
  add(&m.iBlendMode, 4);
  add(&m.fSoftParticleBias, 4);
  add(&m.fNormalRange, 4);
  add(&m.fMass, 4);
  add(m.shapeUuid.m_arrBytes.data(), 16);
  add(m.arrShapeSize, 12);
  for (const std::string* p : {&m.sRenderable, &m.sCollisionMesh, &m.sMaterialName, &m.sMesh, &m.sDiffuse,
                               &m.sNormalMap, &m.sAsgMap, &m.sAoMap}) {
    add(p->data(), p->size());
    // The zero byte ends each text, so "ab" then "c" differs from "a" then "bc", and a path that
    // moves from one field to its neighbour changes the hash.
    add("\0", 1);
  }
  add(&m.bAlpha, 1);
  add(&m.bShadows, 1);
  add(&m.bNormal, 1);
  const uint64_t u = XXH3_64bits_digest(pState);
  XXH3_freeState(pState);
  return u;
}

// Brings a path from a file into one spelling, so that equal files give equal text for the hashes
// and maps. Text that starts with a valid path key stands by itself; other text is appended to
// sFolder without a separator, so sFolder has to end in one. Empty text or a failed absolute()
// gives an empty path.
std::string ParticleSystemManager::resolvePath(const std::string& sFolder, const std::string& sText) const {
  if (sText.empty()) return {};
  const std::string sKey = DirectoryManager::findKeyForPath(sText);
  std::string sPath = !sKey.empty() && DirectoryManager::validatePath(sText, sKey) ? sText : sFolder + sText;
  std::error_code error;
  const std::filesystem::path absolute =
      std::filesystem::absolute(DirectoryManager::resolvePath(sPath), error);
  if (error) return {};
  // lexically_normal folds "." and ".." by text alone, so the file need not exist: "a/b/../c.mesh"
  // becomes "a/c.mesh".
  std::string sAbsolute = absolute.lexically_normal().generic_string();
  // Where a backslash is an ordinary character in file names, generic_string leaves it in place.
  std::replace(sAbsolute.begin(), sAbsolute.end(), '\\', '/');
  sPath = DirectoryManager::replacePathWithKey(sAbsolute, true);
  const EffectHooks& hooks = getEffectHooks();
  return hooks.upgradedPath && !sPath.empty() ? hooks.upgradedPath(sPath) : sPath;
}

// Reads the system's own settings, then its techniques into the records desc already holds.
// bChanged is only ever set along the way, never cleared, so the caller has to start it at false
// to learn about this read.
void ParticleSystemManager::readSystem(ParticleScene& scene, ParticleSystemDesc& desc,
                                       const std::string& sFolder, const Json::Value& document,
                                       bool& bChanged, const std::string& sPath) {
  const ReadingPath reading(sPath);
  // Needed before the techniques are read: materials and emission meshes resolve their paths
  // against sFolder, and each emitter adds its bits to uParameterMask.
  desc.sFolder = sFolder;
  desc.uParameterMask = 0;
  // The system may be an object or an array, of which the first entry counts. An empty array or a
  // missing key leaves a null value. The copy is local, and the technique references below point
  // into it until the loop ends.
  Json::Value system = member(document, "system");
  if (system.isArray() || system.isNull())
    system = system.isArray() && !system.empty() ? system[0] : Json::Value();
  desc.iMinQuality = named(system, "min_quality", ParticleNames::kQuality, "medium", 1);
  const float fScale = number(system, "scale", 1.0f);
  const float fScaleVelocity = number(system, "scale_velocity", 1.0f);
  const float fScaleTime = number(system, "scale_time", 1.0f);
  // "emitters" wins over "technique". Anything but an array counts as no techniques, which empties
  // the list.
  const Json::Value& techniques = has(system, "emitters") ? system["emitters"] : member(system, "technique");
  const size_t n = techniques.isArray() ? techniques.size() : 0;
  // The size must be final before the loop, because readTechnique stores the address of each
  // record in the scene.
  resized(desc.vecTechniques, n, bChanged);
  for (size_t i = 0; i < n; ++i)
    readTechnique(scene, bChanged, fScale, fScaleVelocity, fScaleTime, techniques[Json::ArrayIndex(i)], desc,
                  desc.vecTechniques[i]);
}

// Reads one technique over its earlier state and sets bChanged where they differ. The steps depend
// on each other: the kind decides how look, material and emitter are read, the affectors write
// into the emitter, and the particle budget needs both rate and lifetime.
void ParticleSystemManager::readTechnique(ParticleScene& scene, bool& bChanged, float fScale,
                                          float fScaleVelocity, float fScaleTime, const Json::Value& object,
                                          ParticleSystemDesc& system, ParticleTechnique& t) {
  const bool bHidden = boolean(object, "hidden", false);
  if (uint8_t(bHidden) != t.bHidden) bChanged = true;
  t.bHidden = bHidden;
  // A hidden technique keeps its old settings, is not added to the scene, and its sub-techniques
  // are not read either.
  if (bHidden) return;
  const Json::Value& sub = member(object, "sub");
  // Sub-techniques come first, with the same scales and the same system. Their list gets its size
  // before any of them is read, since their addresses are stored too.
  resized(t.vecSubTechniques, sub.isArray() ? sub.size() : 0, bChanged);
  for (size_t i = 0; i < t.vecSubTechniques.size(); ++i)
    readTechnique(scene, bChanged, fScale, fScaleVelocity, fScaleTime, sub[Json::ArrayIndex(i)], system,
                  t.vecSubTechniques[i]);
  t.bHasBirthSubEmitters = t.bHasDeathSubEmitters = 0;
  for (const ParticleTechnique& s : t.vecSubTechniques) {
    // The numbers are those of kSubEmitTrigger, where 1 is birth and 0 is death. Death is also the
    // default, so a sub-technique without "sub_emit" counts as a death emitter.
    if (s.emitter.iSubEmit == 1) t.bHasBirthSubEmitters = 1;
    if (s.emitter.iSubEmit == 0) t.bHasDeathSubEmitters = 1;
  }

  const int32_t iType = named(object, "particle", ParticleNames::kParticleKind, "billboard", 0);
  if (iType != t.iParticleType) bChanged = true;
  t.iParticleType = iType;
  const int32_t iCap = has(object, "max_particles")
                           ? integer(object, "max_particles", Defaults::kMaxParticles)
                           : integer(object, "visual_particle_quota", Defaults::kMaxParticles);
  readTechniqueLook(object, iType, t, bChanged);
  t.fTimeScale = fScaleTime;
  // The material settings may sit in a "material" object or directly in the technique. The
  // technique is passed as well, because some settings are read from it in both cases.
  readMaterial(has(object, "material") ? object["material"] : object, object, iType, system, t, bChanged);
  const float fRate = readEmitter(object, iType, fScale, fScaleVelocity, system, t.emitter);

  // Affectors.
  ParticleEmitterDesc& em = t.emitter;
  // Kept for the comparison after the affectors, since the resets below would otherwise hide
  // whether the cutoff differs from the last read.
  const float fCutoffLength = t.fCutoffLength, fCutoffFade = t.fCutoffFade;
  t.vecAffectors.clear();
  // Set back before the list is read, so an affector that was taken out of the file leaves no
  // lifetime graph or cutoff behind.
  em.bHasLifetimeGraph = 0;
  em.lifetimeMin = em.lifetimeMax = {1.0f, 1.0f};
  t.fCutoffLength = 10.0f;
  t.fCutoffFade = 0.01f;
  t.bHasCutoff = 0;
  // "affector" when it holds a list (or anything but null), else "effects".
  const Json::Value& affectors =
      !member(object, "affector").isNull() ? object["affector"] : member(object, "effects");
  if (affectors.isArray())
    for (const Json::Value& affector : affectors)
      readAffector(affector, t);
  if (t.fCutoffLength != fCutoffLength || t.fCutoffFade != fCutoffFade) bChanged = true;

  // The particle budget.
  const float L = em.bHasLifetimeGraph ? em.lifetimeMax.fMax : em.timeToLive.fMax;
  // Particles alive at once, plus twice what is emitted in 0.05 units of time. A rate of 50 and a
  // lifetime of 2 give 100 + 2 * 3 = 106.
  const float fBudget = std::ceil(fRate * L) + 2.0f * std::ceil(fRate * 0.05f);
  // The clamp comes before the cast because converting a float beyond the int range is undefined.
  // An infinite or NaN budget becomes 4096.
  const int32_t iBudget = std::isfinite(fBudget) ? int32_t(std::clamp(fBudget, 0.0f, 4096.0f)) : 4096;
  // The file's limit can lower the budget but not raise it: a budget of 106 with "max_particles"
  // 64 gives 64, with 500 it stays 106. A negative limit gives 0.
  const int32_t iMax = std::clamp(std::min(iBudget, iCap), 0, 4096);
  if (iMax != t.iMaxParticles) bChanged = true;
  t.iMaxParticles = iMax;
  // Sub-techniques were added by their own calls, so they stand before their parent. The pointer
  // leads into a vector of the system, which must not be resized while the scene uses the list.
  scene.m_vecTechniques.push_back(&t);
}

// Fills a fresh record, so a setting that is gone from the file returns to its default, and
// compares fingerprints to find a change. Which keys are read depends on the kind.
void ParticleSystemManager::readMaterial(const Json::Value& m, const Json::Value& object, int32_t iType,
                                         const ParticleSystemDesc& system, ParticleTechnique& t,
                                         bool& bChanged) {
  const uint64_t uBefore = hashMaterial(t.material);
  ParticleMaterialDesc material;
  // The drawable is carried over from the old record. buildMeshTechnique leaves a set pointer
  // alone, so a changed material gets its new drawable once the pointer has been cleared, as
  // releaseRenderables does.
  material.pTechniqueRenderable = t.material.pTechniqueRenderable;
  // All three sources of a mesh particle are read side by side; buildMeshTechnique chooses between
  // them.
  if (iType == 1) {
    material.sMaterialName = text(m, "material_name");
    material.shapeUuid = Uuid::fromString(text(m, "shapeUuid"));
    material.sRenderable = text(m, "renderable");
    material.sMesh = resolvePath(system.sFolder, text(m, "mesh", "$GAME_DATA/Mesh/cube.mesh"));
    material.sDiffuse = resolvePath(system.sFolder, text(m, "mesh_diffuse"));
    material.sNormalMap = resolvePath(system.sFolder, text(m, "normal_map"));
    material.sAsgMap = resolvePath(system.sFolder, text(m, "ASG_map"));
    material.sAoMap = resolvePath(system.sFolder, text(m, "AO_map"));
    material.bAlpha = boolean(m, "alpha", false);
  } else if (iType == 2) {
    material.shapeUuid = Uuid::fromString(text(m, "shapeUuid"));
    material.sRenderable = text(m, "renderable");
    const Vec3i size = has(m, "shapeSize") ? jsonToVec3i(m["shapeSize"]) : Vec3i(1, 1, 1);
    material.arrShapeSize[0] = size.x;
    material.arrShapeSize[1] = size.y;
    material.arrShapeSize[2] = size.z;
    // Collision mesh and mass go with a renderable only; a shape is registered with its uuid and
    // size. A mass of zero or less becomes 0.00001.
    if (!material.sRenderable.empty()) {
      material.sCollisionMesh = text(m, "collision_mesh");
      material.fMass = std::max(number(m, "mass", 1.0f), 0.00001f);
    }
  } else {
    material.sDiffuse =
        resolvePath(system.sFolder, text(m, "diffuse", "$GAME_DATA/Particles/Textures/missing_tex.tga"));
    material.iBlendMode = named(m, "scene_blend", ParticleNames::kBlendMode, Defaults::kSceneBlend,
                                Defaults::kSceneBlendUnknown);
    material.bShadows = boolean(m, "shadows", false);
    material.bNormal = boolean(m, "normal", false);
    // These two come from the technique, not from the material object. The default bias of 512
    // ends up as about 0.341.
    material.fSoftParticleBias = number(object, "soft_particles_bias", 512.0f) * 0.00066671113f;
    material.fNormalRange = number(object, "normal_range", 1.0f);
  }
  if (hashMaterial(material) != uBefore) bChanged = true;
  t.material = std::move(material);
}

// Fills the emitter and returns the emission rate, which the caller needs for the particle budget
// because the record keeps only the interval between particles.
float ParticleSystemManager::readEmitter(const Json::Value& object, int32_t iType, float fScale,
                                         float fScaleVelocity, ParticleSystemDesc& system,
                                         ParticleEmitterDesc& em) {
  // The first entry of an "emitter" array is used; with an empty array or any other value, the
  // emitter keys are read from the technique itself.
  const Json::Value& e =
      member(object, "emitter").isArray() && !object["emitter"].empty() ? object["emitter"][0] : object;
  const Json::Value& params = member(e, "params");
  em.uParameterMask = 0;
  if (params.isNumeric()) {
    const double d = params.asDouble();
    // The range is tested before the cast, which is undefined for values that do not fit. 3 sets
    // the two lowest bits, while -1 or a number above 32 bits sets them all.
    em.uParameterMask = d >= 0.0 && d <= 4294967295.0 ? uint32_t(d) : 0xFFFFFFFFu;
  }
  // The system's mask is the union over its emitters, those of sub-techniques included.
  system.uParameterMask |= em.uParameterMask;
  em.fColorFraction = number(e, "color_fraction", 0.0f);
  em.iSubEmit = named(e, "sub_emit", ParticleNames::kSubEmitTrigger, "death", 0);
  em.iShape = named(e, "type", ParticleNames::kEmitterShape, "point", 0);
  em.iStartColorMode = named(object, "start_color", ParticleNames::kStartColor, "solid", 0);
  em.startGradient =
      em.iStartColorMode == 1 ? gradient(member(member(e, "gradient"), "control_point")) : ParticleGradient();
  const float fRate = number(e, "emission_rate", Defaults::kEmissionRate);
  // A rate of 20 gives an interval of 0.05.
  em.fEmissionInterval = 1.0f / fRate;
  // Rebuilt from zero on each read. The bits are 1 for a shape rotation, 2 for inherited velocity,
  // 4 for keep_local, 8 for surface and 16 for a random spawn radius.
  em.uFlags = 0;
  if (boolean(e, "surface", false)) em.uFlags |= 8;
  if (has(e, "shape_rotation")) {
    em.shapeRotation = eulerToQuat(vec3(e, "shape_rotation", Vec3(0.0f)));
    em.uFlags |= 1;
  } else {
    em.shapeRotation = Quat(1.0f, 0.0f, 0.0f, 0.0f);
  }
  em.fRandomSpawnRadius = 0.0f;
  // The bit follows the presence of the key, so a radius written as 0 sets it too.
  if (has(e, "random_spawn_radius")) {
    em.fRandomSpawnRadius = number(e, "random_spawn_radius", 0.0f);
    em.uFlags |= 16;
  }
  // Has to come after the rotation flag is set, because the sphere case clears it again.
  readEmitterShape(e, system, em);
  em.timeToLive = range(e, "time_to_live", 1.0f);
  // Debris lives for 30 at most. LifeTimeOverDuration applies the same limit to its own ranges.
  if (iType == 2) {
    em.timeToLive.fMin = std::min(em.timeToLive.fMin, 30.0f);
    em.timeToLive.fMax = std::min(em.timeToLive.fMax, 30.0f);
  }
  em.angle = range(e, "angle", 0.0f);
  em.velocity = range(e, "velocity", 1.0f);
  em.velocity.fMin *= fScaleVelocity;
  em.velocity.fMax *= fScaleVelocity;
  em.friction = range(e, "friction", 0.0f);
  em.wind = range(e, "wind", 0.0f);
  const SizeForm size = sizeForm(e);
  em.sizeMin = Vec3(size.width.range.fMin, size.height.range.fMin, size.depth.range.fMin);
  em.sizeMax = Vec3(size.width.range.fMax, size.height.range.fMax, size.depth.range.fMax);
  // The system's scale reaches the particle size here and nothing else: positions and emitter
  // shape dimensions stay as written.
  em.sizeMin *= fScale;
  em.sizeMax *= fScale;
  em.fDuration = number(e, "duration", Defaults::kDuration);
  em.fDelay = number(e, "delay", 0.0f);
  em.fRepeatDelay = number(e, "repeat_delay", 0.0f);
  em.fSpawnChance = number(e, "spawn_chance", 1.0f);
  em.iEmissionMode = named(e, "emission_mode", ParticleNames::kEmissionMode, "default", 0);
  em.iCollisionMode = named(e, "collision", ParticleNames::kCollision, "none", 0);
  em.bounce = range(e, "bounce", 0.5f);
  // A "lifetime_loss" of 0.25 is stored as the 0.75 that is kept.
  em.fLifetimeKeep = 1.0f - number(e, "lifetime_loss", 0.0f);
  em.rotation = range(e, "rotation", 0.0f);
  em.rotationSpeed = range(e, "rotation_speed", 0.0f);
  const Vec3 axis = vec3(e, "rotation_axis", Vec3(0.0f, 0.0f, 1.0f));
  // A zero vector has no direction and cannot be normalised, so it falls back to +z.
  em.rotationAxis = glm::length(axis) > 0.0f ? glm::normalize(axis) : Vec3(0.0f, 0.0f, 1.0f);
  // The reference must not be parallel to the axis, or the cross product below would vanish and
  // normalise to NaN. For the axis (0,0,1) it is (0,1,0), which gives basis X (1,0,0) and basis Z
  // (0,1,0).
  const Vec3 reference =
      std::fabs(em.rotationAxis.z) > 0.99f ? Vec3(0.0f, 1.0f, 0.0f) : Vec3(0.0f, 0.0f, 1.0f);
  em.rotationBasisX = glm::normalize(glm::cross(reference, em.rotationAxis));
  em.rotationBasisZ = glm::normalize(glm::cross(em.rotationAxis, em.rotationBasisX));
  em.direction = vec3(e, "direction", Vec3(0.0f, 0.0f, 1.0f));
  em.position = vec3(e, "position", Vec3(0.0f));
  em.forceVector = vec3(e, "force_vector", Vec3(0.0f));
  em.iDirectionType = named(e, "direction_type", ParticleNames::kDirectionType, Defaults::kDirectionType,
                            Defaults::kDirectionTypeUnknown);
  em.color = colour(member(e, "color"), Vec4(1.0f));
  if (boolean(e, "keep_local", Defaults::kKeepLocal)) em.uFlags |= 4;
  if (boolean(e, "inherit_velocity", false)) em.uFlags |= 2;
  return fRate;
}

// Stores up to three dimensions whose meaning depends on iShape. They and the emission mesh are
// cleared first, so a change of shape leaves none of the old values; a point uses none of them.
void ParticleSystemManager::readEmitterShape(const Json::Value& e, const ParticleSystemDesc& system,
                                             ParticleEmitterDesc& em) {
  em.fShapeA = em.fShapeB = em.fShapeC = 0.0f;
  em.pEmissionMesh.reset();
  switch (em.iShape) {
  case 1:
    if (member(e, "box").isArray()) {
      const Json::Value& box = e["box"];
      em.fShapeA = box.size() > 0 ? toFloat(box[0], Defaults::kShapeDimension) : Defaults::kShapeDimension;
      em.fShapeB = box.size() > 1 ? toFloat(box[1], Defaults::kShapeDimension) : Defaults::kShapeDimension;
      em.fShapeC = box.size() > 2 ? toFloat(box[2], Defaults::kShapeDimension) : Defaults::kShapeDimension;
    } else {
      em.fShapeA = number(e, "box_width", Defaults::kShapeDimension);
      em.fShapeB = number(e, "box_height", Defaults::kShapeDimension);
      em.fShapeC = number(e, "box_depth", Defaults::kShapeDimension);
    }
    break;
  case 2:
    em.fShapeA = number(e, "radius", Defaults::kShapeDimension);
    em.fShapeB = number(e, "circle_angle", Defaults::kShapeDimension);
    break;
  case 3:
    em.fShapeA = number(e, "sphere_radius", Defaults::kShapeDimension);
    // A sphere looks the same however it is turned, so the rotation bit is dropped and the other
    // bits stay. The hemisphere below keeps it.
    em.uFlags &= uint8_t(~1u);
    break;
  case 6:
    em.fShapeA = number(e, "sphere_radius", Defaults::kShapeDimension);
    break;
  case 4: {
    // For a mesh the three dimensions are its scale. They stay with the emitter and are not worked
    // into the points, so emitters of different scale can share one cached set.
    const Vec3 scale = vec3(e, "emission_mesh_scale", Vec3(1.0f));
    em.fShapeA = scale.x;
    em.fShapeB = scale.y;
    em.fShapeC = scale.z;
    const std::string sMesh = member(e, "emission_mesh").isString()
                                  ? resolvePath(system.sFolder, e["emission_mesh"].asString())
                                  : std::string();
    const uint64_t uKey = nameHash(sMesh);
    // An empty path is never looked up. A found set is shared, not copied, so its points must not
    // be altered through one emitter.
    if (auto it = m_mapEmissionMeshes.find(uKey); !sMesh.empty() && it != m_mapEmissionMeshes.end()) {
      em.pEmissionMesh = it->second;
    } else {
      std::vector<Vec3> vecPositions, vecNormals;
      const EffectHooks& hooks = getEffectHooks();
      if (!sMesh.empty() && hooks.meshVertices && hooks.meshVertices(sMesh, vecPositions, vecNormals)) {
        auto pPoints = std::make_shared<std::vector<ParticleEmissionPoint>>();
        const Quat R(0.70710677f, 0.70710677f, 0.0f, Defaults::kShapeDimension);
        // Positions are multiplied by 0.25 before R is applied; normals only go through R. A
        // vertex without a normal gets a zero vector.
        for (size_t i = 0; i < vecPositions.size(); ++i)
          pPoints->push_back(
              {R * (vecPositions[i] * 0.25f), R * (i < vecNormals.size() ? vecNormals[i] : Vec3(0.0f))});
        // Only a mesh that loaded is stored, so a failed one is tried again at the next read.
        m_mapEmissionMeshes[uKey] = pPoints;
        em.pEmissionMesh = pPoints;
      } else {
        em.iShape = 0; // a mesh that does not load emits from a point
        em.fShapeA = em.fShapeB = em.fShapeC = 0.0f;
      }
    }
    break;
  }
  case 5:
    em.fShapeA = number(e, "cone_radius", Defaults::kShapeDimension);
    em.fShapeB = number(e, "cone_angle", Defaults::kShapeDimension);
    break;
  // The radius at the end comes before the radius at the start.
  case 7:
    em.fShapeA = number(e, "cylinder_radius_end", Defaults::kShapeDimension);
    em.fShapeB = number(e, "cylinder_radius_start", Defaults::kShapeDimension);
    em.fShapeC = number(e, "cylinder_height", Defaults::kShapeDimension);
    break;
  default:
    break;
  }
}

// Appends one effect per entry, in file order. LifeTimeOverDuration is the exception: it writes
// into the emitter. A disabled entry returns before its name is read, so it is not reported even
// when the name is unknown.
void ParticleSystemManager::readAffector(const Json::Value& object, ParticleTechnique& t) {
  if (!affectorEnabled(object)) return;
  const std::string sName = text(object, "name");
  if (sName == "TextureAnimator") {
    auto p = std::make_unique<TextureAnimatorEffect>();
    p->iEndIndex = integer(object, "end_texture_coords_range", 0);
    p->iStartIndex = integer(object, "start_texture_coords_range", 0);
    p->bRepeat = boolean(object, "repeat", false);
    const float fps = number(object, "fps", Defaults::kAnimatorFps);
    // 25 frames per unit of time give 0.04 each. A rate of zero or below is stored as it is, which
    // avoids the division.
    p->fFrameTime = fps > 0.00000011920929f ? 1.0f / fps : fps;
    p->iMode = animatorMode(object);
    p->iAnimation = named(object, "animation", ParticleNames::kTextureAnimLayout, "sheet", 0);
    // Mode 2 is the random still frame, for which neither "use_graph" nor a graph is read.
    if (p->iMode != 2) {
      p->bUseGraph = boolean(object, "use_graph", false);
      if (p->bUseGraph) p->graph = graph(member(object, "graph"));
    }
    t.vecAffectors.push_back(std::move(p));
  } else if (sName == "Scale") {
    auto p = std::make_unique<ScaleEffect>();
    p->iAxis = named(object, "axis", ParticleNames::kScaleAxis, "uniform-scale", 3);
    p->graph = graph(member(object, "control_point"));
    p->bRepeat = boolean(object, "repeat", false);
    p->fPeriod = number(object, "time", 1.0f);
    t.vecAffectors.push_back(std::move(p));
  } else if (sName == "Velocity" || sName == "RotationOverTime") {
    // Both effects use the same keys, and these differ from the other affectors:
    // "repeat_over_time" and "repeat_time" instead of "repeat" and "time".
    const int32_t iAxis = named(object, "axis", ParticleNames::kAxis, "uniform", 3);
    const bool bLocal = boolean(object, "local", true);
    const bool bRepeat = boolean(object, "repeat_over_time", false);
    const float fPeriod = number(object, "repeat_time", 1.0f);
    if (sName == "Velocity") {
      auto p = std::make_unique<VelocityEffect>();
      p->iAxis = iAxis;
      p->bLocal = bLocal;
      p->bRepeat = bRepeat;
      p->fPeriod = fPeriod;
      p->graph = graph(member(object, "control_point"));
      t.vecAffectors.push_back(std::move(p));
    } else {
      auto p = std::make_unique<RotationOverTimeEffect>();
      p->iAxis = iAxis;
      p->bLocal = bLocal;
      p->bRepeat = bRepeat;
      p->fPeriod = fPeriod;
      p->graph = graph(member(object, "control_point"));
      t.vecAffectors.push_back(std::move(p));
    }
  } else if (sName == "Cutoff") {
    auto p = std::make_unique<CutoffEffect>();
    p->fLength = number(object, "length", Defaults::kCutoffLength);
    // The lower limit keeps the fade above zero.
    p->fFade = std::max(number(object, "fade", Defaults::kCutoffFade), 0.00001f);
    p->graph = graph(member(object, "control_point"));
    p->bRepeat = boolean(object, "repeat", false);
    p->fPeriod = number(object, "time", 1.0f);
    // The technique holds a copy of length and fade, which readTechnique compares with the earlier
    // values. With two Cutoff entries the later one's copy stays.
    t.fCutoffLength = p->fLength;
    t.fCutoffFade = p->fFade;
    t.bHasCutoff = 1;
    t.vecAffectors.push_back(std::move(p));
  } else if (sName == "Color") {
    auto p = std::make_unique<ColorEffect>();
    p->gradient = gradient(member(object, "control_point"));
    t.vecAffectors.push_back(std::move(p));
  } else if (sName == "RotationBySpeed") {
    auto p = std::make_unique<RotationBySpeedEffect>();
    // Converts degrees to radians: 180 becomes about 3.14159.
    p->fSpeed = number(object, "speed", 0.0f) * 0.017453292f;
    p->fMinSpeed = number(member(object, "range"), "min", 0.0f);
    p->fMaxSpeed = number(member(object, "range"), "max", 0.0f);
    if (p->fMaxSpeed == p->fMinSpeed) p->fMaxSpeed += 0.00000011920929f;
    t.vecAffectors.push_back(std::move(p));
  } else if (sName == "LifeTimeOverDuration") {
    // bHasLifetimeGraph makes the budget in readTechnique use lifetimeMax instead of the emitter's
    // "time_to_live".
    ParticleEmitterDesc& em = t.emitter;
    em.lifetimeGraph = graph(member(object, "control_point"));
    em.lifetimeMin = range(object, "min", 1.0f);
    em.lifetimeMax = range(object, "max", 1.0f);
    em.bHasLifetimeGraph = 1;
    if (t.iParticleType == 2)
      for (ParticleRange* pRange : {&em.lifetimeMin, &em.lifetimeMax}) {
        pRange->fMin = std::min(pRange->fMin, 30.0f);
        pRange->fMax = std::min(pRange->fMax, 30.0f);
      }
  } else if (sName == "Pose") {
    auto p = std::make_unique<PoseEffect>();
    // Clamped before the cast to 8 bits, which would otherwise wrap: 256 becomes 2 here, not 0,
    // and -1 becomes 0.
    p->uPoseIndex = uint8_t(std::clamp(integer(object, "index", 0), 0, 2));
    p->graph = graph(member(object, "graph"));
    p->bRepeat = boolean(object, "repeat", false);
    p->fPeriod = number(object, "time", 1.0f);
    t.vecAffectors.push_back(std::move(p));
  } else {
    // An unknown name is logged and left out; the remaining affectors are still read.
    RW_LOG_ERROR("Failed to allocate affector : ", sName);
  }
}

// The document's records and its reader: the JSON of a particle system file (the current forms and
// the older ones: nested "material" and "emitter" objects, a "system" array, "technique" for
// "emitters", "affector" for "effects") into the system record, its emitters and their effects.
#include "Sparkbench/ParticleSystemData.h"

#include "core/Log.h"
#include "core/Util.h"
#include "effect/ParticleFileForms.h"

#include <algorithm>
#include <atomic>

using namespace ParticleForms;

namespace ParticleEnums {
// The number beside each name is the value stored in the emitter record, so renumbering an entry
// also changes what a literal such as the fallback 0 in readLook means.
const EnumNameTable kParticleKind = {{"billboard", 0}, {"mesh", 1}, {"debris", 2}};
// The fallback differs by level: a system without "min_quality" reads as 1 (medium), an emitter
// without it as 0 (low).
const EnumNameTable kQualityLevel = {{"low", 0}, {"medium", 1}, {"high", 2}};
const EnumNameTable kBillboardType = {{"world", 0}, {"axial_self", 1}, {"sprite", 2}};
const EnumNameTable kMeshType = {{"world", 0}, {"projectile", 1}, {"camera_faceing", 2}};
const EnumNameTable kBillboardOrigin = {{"center", 0},       {"bottom_center", 1}, {"bottom_left", 2},
                                        {"bottom_right", 3}, {"top_center", 4},    {"top_left", 5},
                                        {"top_right", 6},    {"left_center", 7},   {"right_center", 8}};
// readLook does not use this table for "scene_blend"; it looks the name up in
// ParticleNames::kBlendMode.
const EnumNameTable kSceneBlend = {{"addative", 0}, {"alpha_blend", 1}, {"opaque", 2},
                                   {"subtract", 3}, {"multiply", 4},    {"blend_add", 5}};
const EnumNameTable kStartColorMode = {{"solid", 0}, {"random", 1}};
const EnumNameTable kSubEmitTrigger = {{"death", 0}, {"birth", 1}};
const EnumNameTable kEmissionMode = {{"default", 0}, {"burst", 1}, {"loop", 2}};
// readShape compares against these numbers as literals (1 box, 2 circle, 3 sphere, 5 cone, 6
// hemisphere, 7 cylinder), so the two must change together.
const EnumNameTable kEmitterShape = {{"point", 0}, {"box", 1},  {"circle", 2},     {"sphere", 3},
                                     {"mesh", 4},  {"cone", 5}, {"hemisphere", 6}, {"cylinder", 7}};
const EnumNameTable kCollisionMode = {{"none", 0}, {"die", 1}, {"bounce", 2}};
// As with the scene blend, readEmission looks "direction_type" up in another table,
// ParticleNames::kDirectionType.
const EnumNameTable kDirectionType = {{"shape", 0}, {"object", 1}, {"constant", 2}};
const EnumNameTable kTextureAnimationMode = {
    {"over_life_time", 0}, {"over_time", 1}, {"random_still_frame", 2}};
const EnumNameTable kTextureSheetLayout = {{"sheet", 0}, {"row", 1}, {"column", 2}};
const EnumNameTable kScaleAxis = {{"x-scale", 0}, {"y-scale", 1}, {"z-scale", 2}, {"uniform-scale", 3}};
const EnumNameTable kEffectAxis = {{"x", 0}, {"y", 1}, {"z", 2}, {"uniform", 3}};
} // namespace ParticleEnums

namespace {
std::atomic<uint64_t> g_uSystemSerial{0};
// The function-local static is built on first use, so the hooks can be set or asked for during
// static initialisation in any order of source files.
ParticleDocumentHooks& hooks() {
  static ParticleDocumentHooks s_hooks;
  return s_hooks;
}
} // namespace

// Replaces the whole set at once: a hook left empty in the new set is switched off, not kept from
// the old one.
void setParticleDocumentHooks(ParticleDocumentHooks newHooks) { hooks() = std::move(newHooks); }
const ParticleDocumentHooks& getParticleDocumentHooks() { return hooks(); }

EmitterData::~EmitterData() = default;
EmitterData::EmitterData(EmitterData&&) noexcept = default;
EmitterData& EmitterData::operator=(EmitterData&&) noexcept = default;

// fetch_add returns the value before the addition, so the first system gets serial 0. Each read
// makes a new system, so a changed serial tells a holder that its pointers into the old records
// are dead.
SystemData::SystemData() : serial(g_uSystemSerial.fetch_add(1)) {}

// An emitter is tested before its sub-emitters, and a whole branch before the next sibling. The
// pointer goes into the vectors themselves and is good only until a list changes or the document
// is read again.
EmitterData* findEmitterByGuid(std::vector<EmitterData>& emitters, int32_t iGuid) {
  for (EmitterData& emitter : emitters) {
    if (emitter.guid == iGuid) return &emitter;
    if (EmitterData* pFound = findEmitterByGuid(emitter.subEmitters, iGuid)) return pFound;
  }
  return nullptr;
}

bool hasEffectNamed(const EmitterData* pEmitter, std::string_view kindName) {
  if (pEmitter == nullptr) return false;
  return std::any_of(pEmitter->effects.begin(), pEmitter->effects.end(),
                     [&](const std::unique_ptr<SparkbenchEffect>& p) { return p && p->name == kindName; });
}

// The copied emitter is kept as JSON rather than as a record, so it does not depend on the
// document it came from and outlives every read back.
Json::Value& emitterClipboard() {
  static Json::Value s_clipboard;
  return s_clipboard;
}

ParticleSystemData::ParticleSystemData() : m_pSystem(createSystem()) {}
ParticleSystemData::~ParticleSystemData() = default;

// The zero scales mark a system that nothing has been read into. They differ from the 1.0 that
// readJson uses for missing keys, and they remain when a read fails before the scales are reached.
std::unique_ptr<SystemData> ParticleSystemData::createSystem() {
  auto pSystem = std::make_unique<SystemData>();
  pSystem->minQuality = 1;
  pSystem->scale = pSystem->scaleVelocity = pSystem->scaleTime = 0.0f;
  return pSystem;
}

bool ParticleSystemData::readJson(const Json::Value& root, std::string& sError) {
  // Resetting the counter and the system comes before any check, so a failed read also loses the
  // old content. readEdited relies on having the earlier JSON to bring it back.
  m_iGuidCounter = 0;
  m_pSystem = createSystem();
  // A copy and not a reference, because the array form below replaces it with its own first
  // element.
  Json::Value system = member(root, "system");
  if (system.isNull()) {
    sError = "Cound not find system at root";
    return false;
  }
  if (system.isArray()) {
    // The conditional yields a separate temporary, so the element is copied out before the
    // assignment releases the array that holds it. An empty array and a null first element both
    // end in the error below.
    system = system.empty() ? Json::Value() : system[0];
    if (system.isNull()) {
      sError = "Cound not find system's first element";
      return false;
    }
  }
  SystemData& out = *m_pSystem;
  out.minQuality = readEnum(system, "min_quality", ParticleEnums::kQualityLevel, 1);
  out.scale = readFloat(system, "scale", 1.0f);
  out.scaleVelocity = readFloat(system, "scale_velocity", 1.0f);
  out.scaleTime = readFloat(system, "scale_time", 1.0f);
  // A pointer, so that it can be turned to the older key. An "emitters" that is present but null
  // counts as missing and lets "technique" take its place.
  const Json::Value* pEmitters = &member(system, "emitters");
  if (pEmitters->isNull()) pEmitters = &member(system, "technique");
  if (pEmitters->isNull()) {
    sError = "Cound not find emitters";
    return false;
  }
  if (!pEmitters->isArray()) {
    // The value is reported, yet the read goes on and succeeds with no emitters; only a system
    // with neither key fails. An empty array is likewise a valid system.
    refuseValue("emitters", "an array of emitters", *pEmitters);
  } else {
    for (const Json::Value& element : *pEmitters) {
      // The test comes before the element is read, so excess emitters take no guids and the
      // warning appears once. With 40 elements the first 32 are kept.
      if (out.emitters.size() == kMaxRootEmitters) {
        RW_LOG_WARNING("The loaded particle system uses more then the max ", kMaxRootEmitters, " emitters.");
        break;
      }
      out.emitters.push_back(readEmitterJson(element, false, 0));
    }
  }
  // Called last, when the new records are complete. The read with which readEdited restores a
  // document passes here too, so the interface also rebuilds after a failed edit.
  if (hooks().onSystemRead) hooks().onSystemRead();
  return true;
}

bool ParticleSystemData::readFileText(const std::string& sText, const std::string& sPath,
                                      std::string& sError) {
  Json::Value root;
  std::string sParseErrors;
  // The text is parsed into a local value first; readJson, which discards the current system, runs
  // only once parsing has succeeded.
  if (!parseJsonBytes(sText, root, sParseErrors)) {
    sError = "Failed to parse '" + sPath + "': " + sParseErrors;
    RW_LOG_ERROR(sError);
    return false;
  }
  // A named object, so that it lives until the function returns and covers all of readJson, whose
  // messages ask readingFile() for the path.
  const ReadingFile reading(sPath);
  if (readJson(root, sError)) return true;
  RW_LOG_ERROR("Particle system '", sPath, "': ", sError);
  return false;
}

namespace {

// The material name's index in the application's list; -1 when it is not there.
int32_t materialIndex(const std::string& sName) {
  // Without the hook there is no list to search, and calling an empty std::function would throw.
  if (sName.empty() || !hooks().materialNames) return -1;
  const std::vector<std::string>& names = hooks().materialNames();
  // The first match wins when a name occurs twice. The index means something only against the list
  // in its present order.
  const auto it = std::find(names.begin(), names.end(), sName);
  return it != names.end() ? int32_t(it - names.begin()) : -1;
}

namespace Defaults = ParticleFile::Defaults;

// A billboard's size: [width, height] (a missing side 1), else "default_particle_width" and
// "default_particle_height".
Vec2 defaultParticleSize(const Json::Value& E) {
  // Elements are taken by position and extra ones ignored: [3] gives 3 by 1, and [3, 2, 9] gives 3
  // by 2.
  const Json::Value& size = member(E, "default_particle");
  if (!size.isArray()) return readSize2(E, "default_particle");
  return Vec2(size.size() > 0 ? ParticleFile::toFloat(size[0], 1.0f) : 1.0f,
              size.size() > 1 ? ParticleFile::toFloat(size[1], 1.0f) : 1.0f);
}

// A mesh's size: [width, height, depth] (missing sides 1, 1 and 0), else "default_mesh_width",
// "default_mesh_height" and "default_mesh_depth".
Vec3 meshSize(const Json::Value& E) {
  // The array form and the three separate keys end in the same defaults: [2, 3] gives width 2,
  // height 3 and the depth kMeshDepth.
  const Json::Value& size = member(E, "mesh_size");
  if (!size.isArray())
    return Vec3(readFloat(E, "default_mesh_width", 1.0f), readFloat(E, "default_mesh_height", 1.0f),
                readFloat(E, "default_mesh_depth", Defaults::kMeshDepth));
  return Vec3(size.size() > 0 ? ParticleFile::toFloat(size[0], 1.0f) : 1.0f,
              size.size() > 1 ? ParticleFile::toFloat(size[1], 1.0f) : 1.0f,
              size.size() > 2 ? ParticleFile::toFloat(size[2], Defaults::kMeshDepth) : Defaults::kMeshDepth);
}

// The shape's dimensions: those of the emitter's own shape take the game's value for a missing key;
// the others play no part and take the editor's starting values, shown when the user picks that
// shape.
void readShape(const Json::Value& S, EmitterData& out) {
  // Needs out.shape to be set already. Two shape numbers are accepted because sphere and
  // hemisphere share "sphere_radius"; the other calls pass one number twice. A hemisphere (6)
  // without that key gets kShapeDimension, while a circle (2) without it stores the editor's 1.0.
  auto dimension = [&](int32_t iShape, int32_t iOrShape, const char* szKey, float fStart) {
    const bool bUsed = out.shape == iShape || out.shape == iOrShape;
    return readFloat(S, szKey, bUsed ? Defaults::kShapeDimension : fStart);
  };
  const Json::Value& box = member(S, "box");
  if (box.isArray()) {
    out.boxSize = readSize3(S, "box");
  } else {
    // The same choice of fallback as in the lambda above, made once for the three sides of the
    // box.
    const float f = out.shape == 1 ? Defaults::kShapeDimension : 1.0f;
    out.boxSize =
        Vec3(readFloat(S, "box_width", f), readFloat(S, "box_height", f), readFloat(S, "box_depth", f));
  }
  out.radius = dimension(2, 2, "radius", 1.0f);
  out.circleAngle = dimension(2, 2, "circle_angle", 0.0f);
  out.sphereRadius = dimension(3, 6, "sphere_radius", 1.0f);
  out.coneRadius = dimension(5, 5, "cone_radius", 1.0f);
  out.coneAngle = dimension(5, 5, "cone_angle", 25.0f);
  out.cylinderRadiusEnd = dimension(7, 7, "cylinder_radius_end", 1.0f);
  out.cylinderRadiusStart = dimension(7, 7, "cylinder_radius_start", 1.0f);
  out.cylinderHeight = dimension(7, 7, "cylinder_height", 1.0f);
}

// The look of the particles: kind, sizes, billboard and mesh settings, textures and glow.
void readLook(const Json::Value& E, const Json::Value& M, const Json::Value& S, EmitterData& out) {
  out.particleKind = readEnum(E, "particle", ParticleEnums::kParticleKind, 0);
  out.billboardType = readEnum(E, "billboard_type", ParticleEnums::kBillboardType, 0);
  out.defaultParticleSize = defaultParticleSize(E);
  // The presence of "z_offset" decides, not its value: when it is there, the older
  // "default_particle_depth" is not consulted.
  out.zOffset = hasMember(E, "z_offset") ? readFloat(E, "z_offset", 0.0f)
                                         : readFloat(E, "default_particle_depth", 0.0f);
  out.meshSize = meshSize(E);
  out.softParticlesBias = readInt(E, "soft_particles_bias", 512);
  out.sortOffset = readFloat(E, "sort_offset", 0.0f);
  out.meshType = readEnum(E, "mesh_type", ParticleEnums::kMeshType, 0);
  out.billboardOrigin = readEnum(E, "billboard_origin", ParticleEnums::kBillboardOrigin, 0);
  // Two fallbacks are passed here, kSceneBlend and kSceneBlendUnknown, where the settings read
  // with readEnum have a single one.
  out.sceneBlend = ParticleFile::named(M, "scene_blend", ParticleNames::kBlendMode, Defaults::kSceneBlend,
                                       Defaults::kSceneBlendUnknown);
  out.startColorMode = readEnum(E, "start_color", ParticleEnums::kStartColorMode, 0);
  out.color = readParticleColor(S, "color", Color(1.0f, 1.0f, 1.0f, 1.0f));
  // A missing gradient reads as the two default nodes, so that switching to the random start colour
  // shows a gradient to edit.
  out.gradient = readGradientPoints(member(member(S, "gradient"), "control_point"));
  out.diffuse = readString(M, "diffuse");
  // "tiles" takes precedence over the older "texture_coords". The pair is rows first, then
  // columns.
  readIntPair(E, hasMember(E, "tiles") ? "tiles" : "texture_coords", out.tileRows, out.tileColumns);
  out.material = materialIndex(readString(M, "material_name"));
  out.shapeUuid = readString(M, "shapeUuid");
  out.shapeSize = readIntTriple(M, "shapeSize", Vec3i(1, 1, 1));
  out.renderable = readString(M, "renderable");
  out.collisionMesh = readString(M, "collision_mesh");
  out.mass = readFloat(M, "mass", 1.0f);
  out.mesh = readString(M, "mesh");
  out.meshDiffuse = readString(M, "mesh_diffuse");
  out.normalMap = readString(M, "normal_map");
  out.asgMap = readString(M, "ASG_map");
  out.aoMap = readString(M, "AO_map");
  out.alpha = readBool(M, "alpha", false);
  out.shadows = readBool(M, "shadows", false);
  out.normal = readBool(M, "normal", false);
  out.normalRange = readFloat(M, "normal_range", 1.0f);
  // Must be read before the strength, whose fallback depends on it.
  out.glow = readBool(S, "glow", false);
  // Without glow the strength plays no part: the editor's starting value stands for a missing one.
  out.glowStrength = readFloat(S, "glow_strength", out.glow ? Defaults::kGlowStrength : 1.0f);
  out.glowExposure = readRange(S, "glow_exposure", 1.0f);
}

// Emission: counts, timing, the shape and the start values of the particles.
void readEmission(const Json::Value& E, const Json::Value& S, EmitterData& out) {
  // The current key wins over "visual_particle_quota" by being present; both share one default, so
  // a file with neither gets kMaxParticles.
  out.maxParticles = hasMember(E, "max_particles")
                         ? readCount(E, "max_particles", Defaults::kMaxParticles)
                         : readCount(E, "visual_particle_quota", Defaults::kMaxParticles);
  out.emissionRate = readFloat(S, "emission_rate", Defaults::kEmissionRate);
  // Only negative rates are replaced: 0 and fractions such as 0.5 pass unchanged, while -5 becomes
  // kEmissionRate.
  if (out.emissionRate < 0.0f) {
    RW_LOG_WARNING("Particle system '", readingFile(), "': key 'emission_rate' holds ", out.emissionRate,
                   ", which is below 0; its default is used");
    out.emissionRate = Defaults::kEmissionRate;
  }
  out.timeToLive = readRange(S, "time_to_live", 1.0f);
  out.keepLocal = readBool(S, "keep_local", Defaults::kKeepLocal);
  out.inheritVelocity = readBool(S, "inherit_velocity", false);
  out.subEmit = readEnum(S, "sub_emit", ParticleEnums::kSubEmitTrigger, 0);
  out.emissionMode = readEnum(S, "emission_mode", ParticleEnums::kEmissionMode, 0);
  out.duration = readFloat(S, "duration", Defaults::kDuration);
  out.delay = readFloat(S, "delay", 0.0f);
  out.repeatDelay = readFloat(S, "repeat_delay", 0.0f);
  out.spawnChance = readFloatWithin(S, "spawn_chance", 1.0f, 0.0f, 1.0f);
  // The shape has to be known before readShape runs, because it chooses the fallback of each
  // dimension.
  out.shape = readEnum(S, "type", ParticleEnums::kEmitterShape, 0);
  out.surface = readBool(S, "surface", false);
  readShape(S, out);
  out.shapeRotation = readVec3Member(S, "shape_rotation", Vec3(0.0f));
  out.emissionMesh = readStringOr(S, "emission_mesh", std::string());
  out.emissionMeshScale = readVec3Member(S, "emission_mesh_scale", Vec3(1.0f));
  out.randomSpawnRadius = readFloat(S, "random_spawn_radius", 0.0f);
  out.position = readVec3Member(S, "position", Vec3(0.0f));
  out.collision = readEnum(S, "collision", ParticleEnums::kCollisionMode, 0);
  out.bounce = readRange(S, "bounce", 0.5f);
  out.lifetimeLoss = readFloat(S, "lifetime_loss", 0.0f);
  out.velocity = readRange(S, "velocity", 1.0f);
  out.friction = readRange(S, "friction", 0.0f);
  out.directionType = ParticleFile::named(S, "direction_type", ParticleNames::kDirectionType,
                                          Defaults::kDirectionType, Defaults::kDirectionTypeUnknown);
  out.direction = readVec3Member(S, "direction", Vec3(0.0f, 0.0f, 1.0f));
  out.forceVector = readVec3Member(S, "force_vector", Vec3(0.0f));
  out.wind = readRange(S, "wind", 0.0f);
  out.angle = readRange(S, "angle", 0.0f);
  // "size" (or "size_min" and "size_max") stands for all three sides, as the game reads them.
  const ParticleFile::SizeForm size = ParticleFile::sizeForm(S);
  // Each side is held as a centre and a half width, so a range from 1 to 3 is stored as 2 and 1.
  out.width = {size.width.fCentre, size.width.fHalfWidth};
  out.height = {size.height.fCentre, size.height.fHalfWidth};
  out.depth = {size.depth.fCentre, size.depth.fHalfWidth};
  out.rotation = readRange(S, "rotation", 0.0f);
  out.rotationSpeed = readRange(S, "rotation_speed", 0.0f);
  out.rotationAxis = readVec3Member(S, "rotation_axis", Vec3(0.0f, 0.0f, 1.0f));
}

// The emitter's "params": bits 0 to 2 are its three parameter flags; a value beyond 32 bits counts
// as every bit set. A file with a nested "emitter" object may keep it there, where the game reads it.
void readParameters(const Json::Value& E, const Json::Value& S, EmitterData& out) {
  // The emitter's own "params" is preferred, and the nested object is asked only when the outer
  // one has none.
  const Json::Value& params = hasMember(E, "params") ? member(E, "params") : member(S, "params");
  uint32_t uMask = 0;
  if (params.isNumeric()) {
    const double d = params.asDouble();
    // The range is checked before the cast, since converting a double that does not fit uint32_t
    // is undefined. Negative values also give every bit. A fraction is cut off: 6.9 becomes 6,
    // which sets the colour and scale flags and leaves the renderable flag clear.
    uMask = d >= 0.0 && d <= 4294967295.0 ? uint32_t(d) : 0xFFFFFFFFu;
  } else if (!params.isNull()) {
    // A missing value is no error: the mask stays 0 and all three flags are false.
    refuseValue("params", "a number", params);
  }
  out.renderableParameter = (uMask & 1u) != 0;
  out.colorParameter = (uMask & 2u) != 0;
  out.scaleParameter = (uMask & 4u) != 0;
  out.colorFraction = readFloatWithin(S, "color_fraction", 0.0f, 0.0f, 1.0f);
}

} // namespace

EmitterData ParticleSystemData::readEmitterJson(const Json::Value& object, bool bSubEmitter, int32_t iDepth) {
  const Json::Value& E = object;
  const Json::Value& material = member(E, "material");
  // In the flat form of the file there are no nested objects, and E, M and S all name the same
  // object. In the older form they differ, so a key must be read from the one that can hold it.
  const Json::Value& M = material.isNull() ? E : material;
  // An array stands for its first element, and an empty array falls back to the emitter's own
  // object. These are references into the caller's value, so nothing is copied.
  const Json::Value& emitter = member(E, "emitter");
  const Json::Value& S =
      emitter.isNull() ? E : (emitter.isArray() ? (emitter.empty() ? E : emitter[0]) : emitter);
  // The value is reported, but an emitter of defaults is still made. Each element thus keeps its
  // index in the record, which the edits rely on when they look up a new emitter by its place.
  if (!object.isNull() && !object.isObject()) refuseValue("emitters", "an emitter object", object);

  EmitterData out;
  out.isSubEmitter = bSubEmitter;
  out.minQuality = readEnum(E, "min_quality", ParticleEnums::kQualityLevel, 0);
  out.name = readString(E, "name", "no name");
  out.category = readString(E, "category");
  // Taken before the children are read, and any "guid" in the file is ignored. A first root with
  // one plain sub-emitter and two effects gets 0, the sub-emitter 1 and the effects 2 and 3; the
  // next root gets 4.
  out.guid = takeGuid();
  out.editorColor = readParticleColor(E, "editorColor", Color(1.0f, 1.0f, 1.0f, 1.0f));
  out.hidden = readBool(E, "hidden", false);
  readParameters(E, S, out);
  readLook(E, M, S, out);
  readEmission(E, S, out);

  // Roots are read at depth 0, so emitters at depth 4 are kept but their own "sub" list is not
  // read. This also bounds the recursion, however deeply the file nests.
  if (iDepth >= kMaxSubEmitterDepth) {
    RW_LOG_WARNING("The loaded particle system uses more then the max ", kMaxSubEmitterDepth,
                   " sub emitter depth.");
  } else {
    const Json::Value& subs = member(E, "sub");
    if (!subs.isNull() && !subs.isArray()) refuseValue("sub", "an array of emitters", subs);
    // Having isArray in the condition makes a missing or refused value behave as an empty list.
    for (Json::ArrayIndex i = 0; subs.isArray() && i < subs.size(); ++i) {
      if (out.subEmitters.size() == kMaxSubEmitters) {
        RW_LOG_WARNING("The loaded particle system uses more then the max ", kMaxSubEmitters,
                       " sub emitters.");
        break;
      }
      out.subEmitters.push_back(readEmitterJson(subs[i], true, iDepth + 1));
    }
  }

  // The game's order: "affector" when it is there, else "effects".
  const Json::Value* pEffects = &member(E, "affector");
  if (pEffects->isNull()) pEffects = &member(E, "effects");
  if (!pEffects->isNull() && !pEffects->isArray()) refuseValue("effects", "an array of effects", *pEffects);
  for (Json::ArrayIndex i = 0; pEffects->isArray() && i < pEffects->size(); ++i) {
    const Json::Value& element = (*pEffects)[i];
    // Counts the effects kept, not the elements seen: 18 elements with two unknown kinds among the
    // first 16 still give 16 effects and no warning.
    if (out.effects.size() == kMaxEffects) {
      RW_LOG_WARNING("The loaded particle system uses more then the max ", kMaxEffects, " effects.");
      break;
    }
    const Json::Value& kind = member(element, "name");
    // asString is called on strings only; a missing name or one of another type becomes empty and
    // is looked up like any other.
    const std::string sKind = kind.isString() ? kind.asString() : std::string();
    std::unique_ptr<SparkbenchEffect> pEffect = createEffect(sKind);
    if (!pEffect) {
      RW_LOG_ERROR("Found unkown effect named '", sKind, "'",
                   readingFile().empty() ? std::string() : " in particle system '" + readingFile() + "'");
      // The skipped element takes no guid, and later effects move up one place, so an index in the
      // JSON need not equal the index in the record.
      continue;
    }
    // The kind reads only its own members; the ones common to all effects are filled in here
    // afterwards.
    pEffect->readJson(element);
    pEffect->guid = takeGuid();
    pEffect->name = sKind;
    pEffect->toggle = readBool(element, "toggle", true);
    pEffect->enabled = ParticleFile::affectorEnabled(element);
    // The emitter's list now owns the effect and pEffect is null, so anything still to be set has
    // to come before this line.
    out.effects.push_back(std::move(pEffect));
  }
  return out;
}

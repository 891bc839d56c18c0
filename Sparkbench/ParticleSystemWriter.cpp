// The document as the JSON of its particle system file: values equal to a new emitter's are left
// out, and so are the settings the emitter's particle kind and shape do not use.
#include "Sparkbench/ParticleSystemData.h"

#include <cmath>

using namespace ParticleForms;

namespace {

// Differences up to 0.0001 count as equal, so rounding picked up in float arithmetic does not put
// a key in the file: a width of 1.00005 is still taken as 1.
bool beyond(float f, float fReference) { return std::fabs(f - fReference) > 0.0001f; }
// A range matches its reference when the centre is close to it and the half width is close to
// zero. {1, 0.25} against 1 is beyond it: leaving it out would lose the spread although the centre
// is the default.
bool rangeBeyond(const RangeValue& range, float fValue) {
  return beyond(range.fValue, fValue) || std::fabs(range.fDelta) > 0.0001f;
}

// The emitter holds a material index, while the file holds its name. A negative index, an unset
// hook or an index past the list gives an empty text, and writeStringIfSet then leaves the key
// out.
std::string materialName(int32_t iIndex) {
  const ParticleDocumentHooks& hooks = getParticleDocumentHooks();
  if (iIndex < 0 || !hooks.materialNames) return {};
  const std::vector<std::string>& names = hooks.materialNames();
  return size_t(iIndex) < names.size() ? names[size_t(iIndex)] : std::string();
}

// The particle kind picks the first group of keys; the start colour and glow after the switch
// apply to all kinds. The emitter is not const because gradientPoints sorts its gradient in place.
void writeLook(Json::Value& o, EmitterData& e) {
  switch (e.particleKind) {
  case 1:
    if (e.meshType != 0) o["mesh_type"] = enumName(ParticleEnums::kMeshType, e.meshType, "world");
    writeStringIfSet(o, "shapeUuid", e.shapeUuid);
    writeStringIfSet(o, "renderable", e.renderable);
    writeStringIfSet(o, "mesh", e.mesh);
    writeStringIfSet(o, "material_name", materialName(e.material));
    writeStringIfSet(o, "mesh_diffuse", e.meshDiffuse);
    writeStringIfSet(o, "normal_map", e.normalMap);
    writeStringIfSet(o, "ASG_map", e.asgMap);
    writeStringIfSet(o, "AO_map", e.aoMap);
    writeVec3(o, "mesh_size", e.meshSize);
    writeBoolOr(o, "alpha", e.alpha, false);
    // One differing count writes both: 1 row and 4 columns give [1, 4].
    if (e.tileRows != 1 || e.tileColumns != 1) writeIntPair(o, "tiles", e.tileRows, e.tileColumns);
    break;
  case 2:
    writeStringIfSet(o, "shapeUuid", e.shapeUuid);
    if (e.shapeSize != Vec3i(1, 1, 1)) writeIntTriple(o, "shapeSize", e.shapeSize);
    writeStringIfSet(o, "renderable", e.renderable);
    // The collision mesh and mass go out together with a renderable; without one, values still
    // held in the emitter do not reach the file.
    if (!e.renderable.empty()) {
      writeStringIfSet(o, "collision_mesh", e.collisionMesh);
      writeFloatOr(o, "mass", e.mass, 1.0f);
    }
    writeVec3(o, "mesh_size", e.meshSize);
    break;
  case 0:
    if (e.billboardType != 0)
      o["billboard_type"] = enumName(ParticleEnums::kBillboardType, e.billboardType, "world");
    if (e.billboardOrigin != 0)
      o["billboard_origin"] = enumName(ParticleEnums::kBillboardOrigin, e.billboardOrigin);
    writeStringIfSet(o, "diffuse", e.diffuse);
    if (e.defaultParticleSize.x != 1.0f || e.defaultParticleSize.y != 1.0f)
      writeVec2(o, "default_particle", e.defaultParticleSize);
    writeFloatOr(o, "z_offset", e.zOffset, 0.0f);
    writeIntOr(o, "soft_particles_bias", e.softParticlesBias, 512);
    writeFloatOr(o, "sort_offset", e.sortOffset, 0.0f);
    // Written even at its default, unlike the settings around it.
    o["scene_blend"] = enumName(ParticleEnums::kSceneBlend, e.sceneBlend);
    writeBoolOr(o, "shadows", e.shadows, false);
    writeBoolOr(o, "normal", e.normal, false);
    // With normal off the range is dropped, so a changed value does not survive a save in that
    // state.
    if (e.normal) writeFloatOr(o, "normal_range", e.normalRange, 1.0f);
    if (e.tileRows != 1 || e.tileColumns != 1) writeIntPair(o, "tiles", e.tileRows, e.tileColumns);
    break;
  default:
    break;
  }
  if (e.startColorMode != 0) o["start_color"] = enumName(ParticleEnums::kStartColorMode, e.startColorMode);
  if (e.startColorMode == 0 && !(e.color == Color(1.0f, 1.0f, 1.0f, 1.0f)))
    writeColorArray(o, "color", e.color);
  // The gradient goes out for mode 1 and the single colour for mode 0; any other mode writes just
  // its name. A colour set before switching modes is therefore not in the file.
  if (e.startColorMode == 1) {
    o["gradient"] = Json::Value(Json::objectValue);
    o["gradient"]["control_point"] = gradientPoints(e.gradient);
  }
  // writeBoolOr returns true when it wrote the key, which with a default of false means glow is
  // on. The strength and exposure follow just then, without a comparison to their defaults.
  if (writeBoolOr(o, "glow", e.glow, false)) {
    writeFloat(o, "glow_strength", e.glowStrength);
    writeRange(o, "glow_exposure", e.glowExposure);
  }
}

// Writes the dimensions of the chosen shape; a shape without a case adds nothing. Apart from the
// surface flag they are written even at their defaults.
void writeShape(Json::Value& o, const EmitterData& e) {
  switch (e.shape) {
  case 1:
    writeVec3(o, "box", e.boxSize);
    writeBoolOr(o, "surface", e.surface, false);
    break;
  case 2:
    writeFloat(o, "radius", e.radius);
    writeFloat(o, "circle_angle", e.circleAngle);
    break;
  case 3:
  // Both shapes share the same keys, so the file tells them apart by the "type" name that
  // writeEmission puts out before calling writeShape.
  case 6:
    writeFloat(o, "sphere_radius", e.sphereRadius);
    writeBoolOr(o, "surface", e.surface, false);
    break;
  case 5:
    writeFloat(o, "cone_radius", e.coneRadius);
    writeFloat(o, "cone_angle", e.coneAngle);
    break;
  case 7:
    writeFloat(o, "cylinder_radius_start", e.cylinderRadiusStart);
    writeFloat(o, "cylinder_radius_end", e.cylinderRadiusEnd);
    writeFloat(o, "cylinder_height", e.cylinderHeight);
    break;
  case 4:
    o["emission_mesh"] = e.emissionMesh;
    writeVec3(o, "emission_mesh_scale", e.emissionMeshScale);
    break;
  default:
    break;
  }
}

// Writes the settings common to all particle kinds, with the shape's own keys following its type.
// A rate of 2.0 becomes 2 and 2.5 stays 2.5. The bound on the rate keeps the cast to int32_t
// defined: as a float 2147483647 is 2147483648, and the next float below it, 2147483520, still
// fits.
void writeEmission(Json::Value& o, const EmitterData& e) {
  o["max_particles"] = e.maxParticles;
  // A whole rate as an integer, a fraction (which the game plays) as a number.
  if (e.emissionRate == std::floor(e.emissionRate) && std::fabs(e.emissionRate) < 2147483647.0f)
    o["emission_rate"] = int32_t(e.emissionRate);
  else
    writeFloat(o, "emission_rate", e.emissionRate);
  writeRange(o, "time_to_live", e.timeToLive);
  o["keep_local"] = e.keepLocal;
  writeBoolOr(o, "inherit_velocity", e.inheritVelocity, false);
  // "death" is both the fallback name and the default, so a trigger value without a name is left
  // out just as "death" is.
  writeStringOr(o, "sub_emit", enumName(ParticleEnums::kSubEmitTrigger, e.subEmit, "death"), "death");
  writeEnumIfSet(o, "emission_mode", ParticleEnums::kEmissionMode, e.emissionMode, 0);
  writeFloat(o, "duration", e.duration);
  writeFloatOr(o, "delay", e.delay, 0.0f);
  writeFloatOr(o, "repeat_delay", e.repeatDelay, 0.0f);
  writeFloatOr(o, "spawn_chance", e.spawnChance, 1.0f);
  writeEnumIfSet(o, "type", ParticleEnums::kEmitterShape, e.shape, 0);
  writeShape(o, e);
  if (e.position != Vec3(0.0f)) writeVec3(o, "position", e.position);
  if (std::fabs(e.shapeRotation.x) > 0.0001f || std::fabs(e.shapeRotation.y) > 0.0001f ||
      std::fabs(e.shapeRotation.z) > 0.0001f)
    writeVec3(o, "shape_rotation", e.shapeRotation);
  else
    o.removeMember("shape_rotation");
  writeFloatOr(o, "random_spawn_radius", e.randomSpawnRadius, 0.0f);
  // Kind 2 can lose lifetime without a collision mode, so its loss is written on its own. For the
  // other kinds bounce and loss depend on a collision mode being set.
  if (e.particleKind == 2) {
    writeFloatOr(o, "lifetime_loss", e.lifetimeLoss, 0.0f);
  } else if (e.collision != 0) {
    writeEnum(o, "collision", ParticleEnums::kCollisionMode, e.collision);
    writeRange(o, "bounce", e.bounce);
    writeFloatOr(o, "lifetime_loss", e.lifetimeLoss, 0.0f);
  }
  // The second argument is the value at which the key may be left out: 1 for velocity and the
  // sizes, 0 for the others. A width of {1, 0} writes nothing, {1, 0.25} writes [1, 0.25].
  if (rangeBeyond(e.velocity, 1.0f)) writeRange(o, "velocity", e.velocity);
  if (rangeBeyond(e.angle, 0.0f)) writeRange(o, "angle", e.angle);
  if (rangeBeyond(e.friction, 0.0f)) writeRange(o, "friction", e.friction);
  writeVec3Or(o, "force_vector", e.forceVector, Vec3(0.0f));
  writeEnum(o, "direction_type", ParticleEnums::kDirectionType, e.directionType);
  // The vector belongs to direction type 2; even then it is left out when it is (0, 0, 1) within
  // the tolerance.
  if (e.directionType == 2) writeVec3Or(o, "direction", e.direction, Vec3(0.0f, 0.0f, 1.0f));
  if (rangeBeyond(e.wind, 0.0f)) writeRange(o, "wind", e.wind);
  if (rangeBeyond(e.width, 1.0f)) writeRange(o, "width", e.width);
  if (rangeBeyond(e.height, 1.0f)) writeRange(o, "height", e.height);
  if (rangeBeyond(e.depth, 1.0f)) writeRange(o, "depth", e.depth);
  if (rangeBeyond(e.rotation, 0.0f)) writeRange(o, "rotation", e.rotation);
  if (rangeBeyond(e.rotationSpeed, 0.0f)) writeRange(o, "rotation_speed", e.rotationSpeed);
  writeVec3Or(o, "rotation_axis", e.rotationAxis, Vec3(0.0f, 0.0f, 1.0f));
}

} // namespace

// Without a loaded system the result still has a "system" object, but an empty one with no emitter
// list. Writing can reorder gradient nodes in the emitters, so the method is not const.
Json::Value ParticleSystemData::writeJson() {
  Json::Value system(Json::objectValue);
  if (m_pSystem) {
    // The system leaves out quality 1, whereas an emitter leaves out quality 0.
    if (m_pSystem->minQuality != 1)
      system["min_quality"] = enumName(ParticleEnums::kQualityLevel, m_pSystem->minQuality);
    writeFloatOr(system, "scale", m_pSystem->scale, 1.0f);
    writeFloatOr(system, "scale_velocity", m_pSystem->scaleVelocity, 1.0f);
    writeFloatOr(system, "scale_time", m_pSystem->scaleTime, 1.0f);
    // Also when there is none: a file without the list is refused by the reader.
    Json::Value& emitters = system["emitters"] = Json::Value(Json::arrayValue);
    for (EmitterData& emitter : m_pSystem->emitters)
      emitters.append(writeEmitterJson(emitter));
  }
  Json::Value root(Json::objectValue);
  root["system"] = std::move(system);
  return root;
}

// Builds one emitter and calls itself for its sub emitters, so nesting of any depth comes out in
// the same form. The name and guid are written even when empty.
Json::Value ParticleSystemData::writeEmitterJson(EmitterData& e) {
  Json::Value o(Json::objectValue);
  o["name"] = e.name;
  writeStringIfSet(o, "category", e.category);
  o["guid"] = e.guid;
  if (!(e.editorColor == Color(1.0f, 1.0f, 1.0f, 1.0f))) writeColorArray(o, "editorColor", e.editorColor);
  writeBoolOr(o, "hidden", e.hidden, false);
  // One bit for each parameter the emitter takes: renderable 1, colour 2, scale 4. Renderable and
  // scale together give 5, and no parameters leave the key out.
  const uint32_t uMask =
      (e.renderableParameter ? 1u : 0u) | (e.colorParameter ? 2u : 0u) | (e.scaleParameter ? 4u : 0u);
  if (uMask != 0) o["params"] = uMask;
  // The game blends the start colour by the fraction whatever the parameters are.
  if (e.colorParameter)
    writeFloat(o, "color_fraction", e.colorFraction);
  else
    writeFloatOr(o, "color_fraction", e.colorFraction, 0.0f);
  if (e.particleKind != 0)
    o["particle"] = enumName(ParticleEnums::kParticleKind, e.particleKind, "billboard");
  if (e.minQuality != 0) o["min_quality"] = enumName(ParticleEnums::kQualityLevel, e.minQuality, "low");
  writeLook(o, e);
  writeEmission(o, e);
  if (!e.subEmitters.empty()) {
    Json::Value& subs = o["sub"] = Json::Value(Json::arrayValue);
    for (EmitterData& sub : e.subEmitters)
      subs.append(writeEmitterJson(sub));
  }
  if (!e.effects.empty()) {
    Json::Value& effects = o["effects"] = Json::Value(Json::arrayValue);
    for (const std::unique_ptr<SparkbenchEffect>& pEffect : e.effects) {
      // The effect supplies its own settings first. The shared keys are set afterwards, so they
      // replace an entry of the same name, and a toggle or enabled at its default of true is
      // removed if the effect had written one.
      Json::Value effect = pEffect->writeJson();
      effect["name"] = pEffect->name;
      effect["guid"] = pEffect->guid;
      writeBoolOr(effect, "toggle", pEffect->toggle, true);
      writeBoolOr(effect, "enabled", pEffect->enabled, true);
      effects.append(std::move(effect));
    }
  }
  return o;
}

std::string ParticleSystemData::writeFileText() { return compactJsonText(writeJson()) + "\n"; }

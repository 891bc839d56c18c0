// Part entries of shape-set files: the core keys, pipes, the joint and controller keys and the
// side tables. A bad entry is dropped and ends the reading of its file; earlier entries stay.
#include "shape/ShapeManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "shape/ShapeDataFiles.h"
#include "shape/ShapeReadContext.h"

#include <json/value.h>

#include <exception>
#include <json/writer.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace {

// One row ties a JSON key of a part entry to the flag bits it adds and the controller type it
// selects, so a new controller key needs just a row in the table below, not a new branch.
struct ControllerKey {
  const char* szKey;
  uint32_t uFlags;
  int32_t iType; // -1 leaves the controller type unchanged
};

// The order of rows matters: readControllerKeys stops at the first key the entry holds, so an
// entry with both "spring" and "lever" becomes a spring. Several types have two spellings, such as
// "spotlight" and "spotLight", and both must stay for files that use either.
constexpr ControllerKey kControllerKeys[] = {
    {"genericRotational", 0x1080, -1},
    {"spring", 0x2480, ControllerType_Spring},
    {"piston", 0x2880, ControllerType_Piston},
    {"survivalPiston", 0x2880, ControllerType_SurvivalPiston},
    {"survivalSpring", 0x2480, ControllerType_SurvivalSpring},
    {"electricEngine", 0x2000, ControllerType_ElectricEngine},
    {"gasEngine", 0x2000, ControllerType_GasEngine},
    {"steering", 0x2000, ControllerType_Steering},
    {"seat", 0x2000, ControllerType_Seat},
    {"thruster", 0x2000, ControllerType_Thruster},
    {"preview", 0x2000, ControllerType_ParticlePreview},
    {"particlePreview", 0x2000, ControllerType_ParticlePreview},
    {"timedjoint", 0x2000, ControllerType_Sequence},
    {"timedJoint", 0x2000, ControllerType_Sequence},
    {"controller", 0x2000, ControllerType_Sequence},
    {"button", 0x2000, ControllerType_Button},
    {"sensor", 0x2000, ControllerType_Sensor},
    {"lever", 0x2000, ControllerType_Lever},
    {"radio", 0x2000, ControllerType_Radio},
    {"horn", 0x2000, ControllerType_Horn},
    {"tone", 0x2000, ControllerType_Tone},
    {"logic", 0x2000, ControllerType_Logic},
    {"timer", 0x2000, ControllerType_Timer},
    {"spotlight", 0x2000, ControllerType_SpotLight},
    {"spotLight", 0x2000, ControllerType_SpotLight},
    {"pointlight", 0x2000, ControllerType_PointLight},
    {"pointLight", 0x2000, ControllerType_PointLight},
    {"chest", 0x2000, ControllerType_Chest},
    {"itemStack", 0x2000, ControllerType_ItemStack},
    {"simpleInteractive", 0x2000, ControllerType_SimpleInteractive},
    {"scripted", 0x2000, ControllerType_Script},
    {"camera", 0x2000, ControllerType_Camera},
    {"survivalThruster", 0x2000, ControllerType_SurvivalThruster},
    {"survivalSequence", 0x2000, ControllerType_SurvivalSequence},
    {"survivalSensor", 0x2000, ControllerType_SurvivalSensor},
};

// An explicit null counts as absent. The value must be an object or null, because isMember asserts
// on other JSON types; readPartEntry turns away other entries before this is called.
bool isPresent(const Json::Value& entry, const char* szKey) {
  return entry.isMember(szKey) && !entry[szKey].isNull();
}

// Controller settings are read as objects; another value stands for an object without keys.
Json::Value controllerObject(const Json::Value& value) {
  // A setting such as "seat": true thus becomes {}, which keeps the string-keyed access at the end
  // of readControllerKeys from throwing.
  return value.isObject() ? value : Json::Value(Json::objectValue);
}

} // namespace

// Returns false just when one of the context's typed reads fails, which drops the entry and ends
// the file. Other mistakes are logged and the part goes on, possibly without openings. "baseUuid"
// is handled first, and without "pipe" too, because the grouping of extendable pipes looks it up.
bool ShapeManager::readPipe(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def) {
  if (isPresent(entry, "baseUuid")) {
    const Json::Value& v = entry["baseUuid"];
    const Uuid base = v.isString() ? Uuid::fromString(v.asString()) : UidNil;
    if (base.isNil()) {
      RW_LOG_ERROR("Failed to parse baseUuid for {", def.m_uuid.toString(), "}");
    } else {
      // emplace keeps the first base when the same uuid is read again.
      m_pipeBaseMap.emplace(def.m_uuid, base);
    }
  }
  if (!isPresent(entry, "pipe")) return true;
  // Set before the value is checked, so a part whose "pipe" is malformed is still flagged as a
  // pipe.
  def.m_uFlags |= ShapeFlag::Pipe;
  const Json::Value& pipe = entry["pipe"];
  if (!pipe.isObject()) {
    RW_LOG_ERROR("Key 'pipe' expected to be an object");
    return true;
  }
  const Json::Value& extendable = pipe["extendable"];
  // Just a JSON true counts; 1 or "true" leaves the part out of the variant lists.
  if (extendable.isBool() && extendable.asBool()) {
    auto itBase = m_pipeBaseMap.find(def.m_uuid);
    // Variants are collected under their base, and a part without a base is its own. If A has no
    // base and B names A, reading A then B gives the list of A as [A, B]; the reading order is the
    // order in the list.
    const Uuid base = itBase == m_pipeBaseMap.end() ? def.m_uuid : itBase->second;
    m_pipeVariantMap[base].push_back(def.m_uuid);
  }
  const Json::Value& openings = pipe["openings"];
  if (!openings.isNull() && !openings.isArray()) {
    RW_LOG_ERROR("Key 'openings' expected to be an array");
    return true;
  }
  // A missing key, a null and an empty array all end here, since empty() is true for each.
  if (openings.empty()) {
    RW_LOG_ERROR("Pipe shape {", def.m_uuid.toString(), "} has no openings");
    return true;
  }
  for (Json::ArrayIndex k = 0; k < openings.size(); ++k) {
    const Json::Value& element = openings[k];
    // For the third opening this gives "pipe.openings[2].", the prefix handed to the reads so that
    // they can tell the fields of different openings apart.
    const std::string sKey = "pipe.openings[" + std::to_string(k) + "].";
    std::string sSide;
    if (element.isObject() && !ctx.readString(element, "side", sSide, sKey)) return false;
    PipeOpening opening;
    opening.m_iSide = Vec3i::toAxis(directionFromName(sSide));
    if (opening.m_iSide == 0) RW_LOG_ERROR("Invalid json parse of 'side'");
    if (!element.isNull() && !element.isObject()) {
      RW_LOG_ERROR("Invalid opening json should be: { \"side\":\"+X\" \"x\":0, \"y\":0, \"z\":0 }");
      continue;
    }
    // An element of the wrong type was skipped alone above, but a failed read of a coordinate
    // refuses the whole part.
    if (!ctx.readFloat(element, "x", opening.m_position.x, sKey) ||
        !ctx.readFloat(element, "y", opening.m_position.y, sKey) ||
        !ctx.readFloat(element, "z", opening.m_position.z, sKey))
      return false;
    def.m_pipeOpenings.push_back(opening);
  }
  return true;
}

// Flags add up while the settings are replaced: an entry with "bearing" and "seat" keeps the joint
// and bearing flags, gains those of the seat row and ends with the settings of "seat". This step
// does not refuse an entry.
bool ShapeManager::readControllerKeys(ShapeReadContext&, const Json::Value& entry, ShapeDefinition& def) {
  if (isPresent(entry, "bearing")) {
    def.m_uFlags |= ShapeFlag::Joint | ShapeFlag::Bearing;
    def.m_controllerData = controllerObject(entry["bearing"]);
  }
  for (const ControllerKey& key : kControllerKeys) {
    if (!isPresent(entry, key.szKey)) continue;
    def.m_uFlags |= key.uFlags;
    // A row with -1, such as "genericRotational", adds its flags and settings but leaves the type
    // as it was.
    if (key.iType >= 0) def.m_eControllerType = EControllerType(key.iType);
    def.m_controllerData = controllerObject(entry[key.szKey]);
    break;
  }
  // Parts without any of these keys get an object too, so the writes below can index it by name.
  if (!def.m_controllerData.isObject()) def.m_controllerData = Json::Value(Json::objectValue);

  // Indexing a non-const value inserts a missing key as null, so the settings hold "ragdollFile"
  // and "effect" from here on, even if the file named neither. Test them for null or string, not
  // for membership.
  Json::Value& ragdoll = def.m_controllerData["ragdollFile"];
  // After this the value is null or a string: an inline object or array is stored as its JSON
  // text, and a number such as 5 becomes "5".
  if (!ragdoll.isNull() && !ragdoll.isString()) {
    if (ragdoll.isArray() || ragdoll.isObject()) {
      Json::StreamWriterBuilder builder;
      builder["indentation"] = "";
      ragdoll = Json::writeString(builder, ragdoll);
    } else {
      ragdoll = ragdoll.asString();
    }
  }
  Json::Value& effect = def.m_controllerData["effect"];
  if (effect.isString() && !def.m_contentUuid.isNil() && m_fnHasEffect) {
    // The mod's effects are keyed by content uuid and name joined without a separator. The plain
    // name stays when the lookup does not know the joined one, or when no lookup was set before
    // loading.
    const std::string sName = def.m_contentUuid.toString() + effect.asString();
    if (m_fnHasEffect(sName)) effect = sName;
  }
  return true;
}

// The definition is built in a local and registered at the very end, so a refused entry leaves no
// half-filled definition behind. No step after the side tables can refuse, hence these are filled
// just for entries that get registered.
bool ShapeManager::readPartEntry(ShapeReadContext& ctx, const Json::Value& entry,
                                 int32_t iDefaultRotationSet) {
  if (!entry.isObject()) return ctx.refuse("", "must be an object");
  ShapeDefinition def;
  // 1-3: uuid and name.
  if (!ctx.readIdentity(entry, def)) return false;
  // 4: renderable.
  if (!readPartRenderable(ctx, entry, def)) return false;
  // 5-6: file values, ratings, colour, sticky sides.
  def.m_uDataRootFlags = ctx.m_uDataRootFlags;
  // Must be set before the steps below: the rotation set, the kit path and the effect name are
  // each resolved against this uuid, and a nil one skips the mod's own names.
  def.m_contentUuid = ctx.m_contentUuid;
  def.m_iModIndex = ctx.m_iModIndex;
  if (!readRatings(ctx, entry, def)) return false;
  if (!ctx.readFloat(entry, "restitution", def.m_fRestitution)) return false;
  // Without a "color" key the part is white. "ff8000" gives the bytes FF 80 00 FF in memory.
  std::string sColor = "ffffff";
  if (!ctx.readString(entry, "color", sColor)) return false;
  def.m_uColor = parseColorHex(sColor);
  std::string sSticky = "All";
  if (!ctx.readString(entry, "sticky", sSticky)) return false;
  def.m_uStickySides = readStickySides(sSticky);
  // 7: rotation set.
  if (!readPartRotationSet(ctx, entry, def, iDefaultRotationSet)) return false;
  // 8: pipes (their tables are filled even when a later step drops the entry).
  if (!readPipe(ctx, entry, def)) return false;
  // 9: preview rotation.
  if (!readPreviewRotation(ctx, entry, def)) return false;
  // 10-12: restrictions, item flags, material, stack size, destroy time.
  if (!readRestrictions(ctx, entry, def)) return false;
  if (!readItemKeys(ctx, entry, def)) return false;
  // 13: collision kind.
  if (!readCollision(ctx, entry, def)) return false;
  // 14-15: joint and controller keys.
  if (!readControllerKeys(ctx, entry, def)) return false;
  // 16: side tables; the first definition of a uuid keeps its values.
  readSideTables(ctx, entry, def);
  // 17: inventory visibility, then the joint rule.
  const Json::Value& show = entry["showInInventory"];
  // A missing or non-boolean value leaves the definition's own default. False hides the part,
  // except in Development mode, where it is shown all the same.
  if (show.isBool()) {
    if (show.asBool() || m_uGameMode == EGameMode::Development)
      def.m_uFlags |= ShapeFlag::ShowInInventory;
    else
      def.m_uFlags &= ~uint32_t(ShapeFlag::ShowInInventory);
  }
  // Must follow both the controller keys, which set the joint flag, and the step above, so that it
  // overrides "showInInventory": true.
  if ((def.m_uFlags & ShapeFlag::Joint) && m_uGameMode == EGameMode::MenuCreation)
    def.m_uFlags &= ~uint32_t(ShapeFlag::ShowInInventory);

  // Asked before registering, as afterwards the uuid would be found every time.
  if (findDefinition(def.m_uuid) != nullptr)
    ctx.warn("uuid",
             "{" + def.m_uuid.toString() + "} is defined again; this definition replaces the earlier one");
  registerDefinition(def);
  return true;
}

// Leaves def.m_renderable non-null or refuses the entry. A file that fails to load leaves it null,
// so it ends in the same refusal as a missing key.
bool ShapeManager::readPartRenderable(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def) {
  // Inline, or in a file of its own.
  const Json::Value& renderable = entry["renderable"];
  if (renderable.isString()) {
    const std::string sRendPath = renderable.asString();
    Json::Value rend;
    if (shapefiles::loadJson(sRendPath, rend)) {
      // The content uuid comes from the renderable file's path, not from the entry, so paths
      // inside the file resolve against the content that holds the file.
      shapefiles::resolveContentPathsInJson(rend, shapefiles::getContentUuidFromPath(sRendPath));
      def.m_renderable = rend;
    }
  } else if (renderable.isObject()) {
    def.m_renderable = renderable;
  } else if (!renderable.isNull()) {
    return ctx.refuse("renderable", "must be an object or a path");
  }
  if (def.m_renderable.isNull()) {
    RW_LOG_ERROR("Missing renderable for part with UUID: '", ctx.m_sEntryUuid, "'.");
    return ctx.refuse("renderable", "is missing");
  }
  return true;
}

// Rotation sets must be loaded before the parts that name them, since the name is turned into an
// index here and just the index is kept.
bool ShapeManager::readPartRotationSet(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def,
                                       int32_t iDefaultRotationSet) {
  def.m_iRotationSet = iDefaultRotationSet;
  def.m_shapeSetPath = ctx.m_sPath;
  std::string sRotationSet;
  if (!ctx.readString(entry, "rotationSet", sRotationSet)) return false;
  if (!sRotationSet.empty()) {
    // A mod's own set of that name comes first.
    std::string sName = sRotationSet;
    if (!def.m_contentUuid.isNil()) {
      // The same joined form as for effects: content uuid text, then the set name. It is used just
      // when such a set is loaded, otherwise the plain name is looked up.
      const std::string sModName = def.m_contentUuid.toString() + sRotationSet;
      if (m_rotationNameMap.count(sModName)) sName = sModName;
    }
    def.m_iRotationSet = getRotationSetIndex(sName, iDefaultRotationSet);
  }
  return true;
}

bool ShapeManager::readPreviewRotation(ShapeReadContext& ctx, const Json::Value& entry,
                                       ShapeDefinition& def) {
  // A 3 x 3 matrix by rows; anything but nine numbers keeps the default.
  float arrMatrix[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
  const Json::Value& preview = entry["previewRotation"];
  // Entries past the ninth are ignored. The default sends (0, 1, 0) to (0, 0, 1), a quarter turn
  // about x.
  if (preview.isArray() && preview.size() >= 9) {
    bool bNumbers = true;
    for (Json::ArrayIndex i = 0; i < 9; ++i)
      bNumbers = bNumbers && preview[i].isNumeric();
    if (bNumbers) {
      for (Json::ArrayIndex i = 0; i < 9; ++i) {
        // Checked as a double before narrowing, because 1e39 is a valid double but does not fit a
        // float. Such a number refuses the entry, whereas a non-number merely keeps the default.
        const double d = preview[i].asDouble();
        if (!std::isfinite(d) || std::fabs(d) > 3.4028234663852886e38)
          return ctx.refuse("previewRotation", "must hold finite numbers");
        arrMatrix[i] = preview[i].asFloat();
      }
    }
  }
  Mat3 m;
  // glm indexes columns first while the file lists rows, so element 5 (row 1, column 2) goes to
  // m[2][1]. Without the swap the matrix would be transposed, which turns a rotation into its
  // inverse.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m[c][r] = arrMatrix[3 * r + c];
  // quat_cast assumes a pure rotation; the nine numbers are not checked for scale or skew.
  def.m_previewRotation = glm::quat_cast(m);
  return true;
}

// Defaults are written into the definition before each read, so a missing key keeps them. The game
// mode is applied here, while reading: a later setGameMode does not change the stack sizes of
// definitions already read.
bool ShapeManager::readItemKeys(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def) {
  struct FlagKey {
    const char* szKey;
    uint32_t uFlag;
  };
  static constexpr FlagKey kFlagKeys[] = {{"carryItem", ShapeFlag::CarryItem},
                                          {"harvestablePart", ShapeFlag::HarvestablePart},
                                          {"consumable", ShapeFlag::Consumable},
                                          {"harvest", ShapeFlag::Harvest},
                                          {"clientControlled", ShapeFlag::ClientControlled}};
  // A key that is false or missing leaves its flag untouched rather than clearing it.
  for (const FlagKey& key : kFlagKeys) {
    bool b = false;
    if (!ctx.readBool(entry, key.szKey, b)) return false;
    if (b) def.m_uFlags |= key.uFlag;
  }
  def.m_physicsMaterial = "Plastic";
  if (!ctx.readString(entry, "physicsMaterial", def.m_physicsMaterial)) return false;
  // A kit stands for the blueprint file it names.
  if (!ctx.readString(entry, "kit", def.m_blueprintPath)) return false;
  if (!def.m_blueprintPath.empty()) {
    def.m_uFlags |= ShapeFlag::Blueprint;
    // A mod names its own files through its content key.
    if (!def.m_contentUuid.isNil())
      DirectoryManager::resolveContentPath(def.m_blueprintPath, def.m_contentUuid);
  }
  def.m_iStackSize =
      (m_uGameMode == EGameMode::Challenge || m_uGameMode == EGameMode::ChallengeBuilder) ? 10 : 1;
  // A "stackSize" in the entry overrides the default of 10 or 1 in every mode.
  if (!ctx.readInt(entry, "stackSize", def.m_iStackSize)) return false;
  if (!ctx.readFloat(entry, "destroyTime", def.m_fDestroyTime)) return false;
  // Limits the time to 0.1 to 10, whether read or default: 0 becomes 0.1, 25 becomes 10 and 3
  // stays.
  def.m_fDestroyTime =
      def.m_fDestroyTime < 0.1f ? 0.1f : (def.m_fDestroyTime > 10.0f ? 10.0f : def.m_fDestroyTime);
  return true;
}

void ShapeManager::readSideTables(ShapeReadContext& ctx, const Json::Value& entry,
                                  const ShapeDefinition& def) {
  // The JSON is stored as it stands, without checking its contents.
  if (isPresent(entry, "plantable")) m_plantableMap.emplace(def.m_uuid, entry["plantable"]);
  if (isPresent(entry, "edible")) m_edibleMap.emplace(def.m_uuid, entry["edible"]);
  if (isPresent(entry, "characterShape")) m_characterShapeMap.emplace(def.m_uuid, entry["characterShape"]);
  if (isPresent(entry, "rotationVariants")) {
    // Every element a uuid, or the key is ignored whole: a part half its variants would turn into
    // the wrong shapes.
    const Json::Value& variants = entry["rotationVariants"];
    std::vector<Uuid> vecVariants;
    bool bValid = variants.isArray() && !variants.empty();
    for (Json::ArrayIndex k = 0; bValid && k < variants.size(); ++k) {
      Uuid variant;
      // The type is tested first because asString throws on arrays and objects. The nil uuid is
      // refused as well, and the first bad element ends the loop.
      bValid = variants[k].isString() && Uuid::tryParse(variants[k].asString(), variant) && !variant.isNil();
      vecVariants.push_back(variant);
    }
    if (!bValid) {
      RW_LOG_ERROR("Shape set '", ctx.m_sPath, "': ", ctx.m_sEntry,
                   ".rotationVariants must be a list of uuids (uuid '", ctx.m_sEntryUuid,
                   "'); the key is ignored");
    } else if (m_rotationVariantMap.emplace(def.m_uuid, vecVariants).second) {
      // Runs just when the list was newly entered, so the owner map follows the list that was
      // kept. For part P with variants [A, B] both A and B lead to P; a variant claimed by an
      // earlier part stays with that part.
      for (const Uuid& variant : vecVariants)
        m_rotationVariantOwnerMap.emplace(variant, def.m_uuid);
    }
  }
  const Json::Value& autoTool = entry["autoTool"];
  // A value that is no string is passed over silently, while a string that does not parse is
  // logged.
  if (autoTool.isString()) {
    Uuid tool;
    if (Uuid::tryParse(autoTool.asString(), tool))
      m_autoToolMap.emplace(def.m_uuid, tool);
    else
      RW_LOG_ERROR("Shape set '", ctx.m_sPath, "': ", ctx.m_sEntry, ".autoTool is not a valid uuid (uuid '",
                   ctx.m_sEntryUuid, "'); the key is ignored");
  }
}

// One context serves the whole list and carries the file's path, flags and content into each
// entry.
bool ShapeManager::readPartList(const Json::Value& doc, uint32_t uDataRootFlags, const Uuid& contentUuid,
                                const std::string& sPath, int32_t iModIndex) {
  // A document that is no object has no parts and does not count as a failure.
  if (!doc.isObject()) return true;
  ShapeReadContext ctx;
  ctx.m_sPath = sPath;
  ctx.m_uDataRootFlags = uDataRootFlags;
  ctx.m_contentUuid = contentUuid;
  ctx.m_iModIndex = iModIndex;

  int32_t iDefault = 0;
  // Looked up once for the whole file, so the rotation sets have to be loaded before this call.
  auto itDefault = m_rotationNameMap.find("Default");
  if (itDefault == m_rotationNameMap.end()) {
    RW_ASSERT_TEXT("find_it_default != m_rotationNameMap.end()");
    if (doc["partList"].size() > 0)
      RW_LOG_ERROR("Shape set '", sPath,
                   "': no \"Default\" rotation set is loaded; its parts use rotation set 0");
  } else
    iDefault = itDefault->second;

  return ctx.readEntries(doc["partList"], "partList",
                         [&](const Json::Value& entry) { return readPartEntry(ctx, entry, iDefault); });
}

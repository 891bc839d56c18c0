// Block entries of shape-set files and the "ratings" and "restrictions" objects that blocks and
// parts share.
#include "shape/ShapeManager.h"

#include "core/Log.h"
#include "shape/ShapeReadContext.h"

#include <json/value.h>

#include <exception>

#include <array>
#include <cmath>

namespace {

// Indexed by level minus 1. The values must stay in ascending order, since levelForValue stops at
// the first one that is large enough.
constexpr std::array<float, 10> kDensityTable = {125.0f,  250.0f,  375.0f,  500.0f,  750.0f,
                                                 1000.0f, 1250.0f, 1750.0f, 2250.0f, 2750.0f};
constexpr std::array<float, 10> kFrictionTable = {0.01f, 0.1f,    0.5f, 1.0f,  1.55f,
                                                  2.35f, 3.5629f, 7.5f, 20.0f, 100.0f};

// The first level 1..9 whose table value is not below the value, else 10.
int32_t levelForValue(const std::array<float, 10>& table, float fValue) {
  // The tenth entry is not compared: whatever exceeds the ninth is level 10. A density of 500
  // matches index 3 and gives level 4.
  for (int32_t i = 0; i < 9; ++i)
    if (fValue <= table[size_t(i)]) return i + 1;
  return 10;
}

int32_t clampLevel(int32_t i) { return i < 1 ? 1 : (i > 10 ? 10 : i); }

// Ties a key of the "restrictions" object to its bit, which is the same in the definition's mask
// and in its restriction bits.
struct RestrictionKey {
  const char* szKey;
  uint8_t uBit;
};
constexpr RestrictionKey kRestrictionKeys[] = {
    {"erasable", 0x01}, {"buildable", 0x02}, {"paintable", 0x04},    {"connectable", 0x08},
    {"liftable", 0x10}, {"usable", 0x20},    {"destructable", 0x40}, {"convertibleToDynamic", 0x80},
};

} // namespace

// Turns the ratings into levels and, for density and friction, into the physical value of the
// level. A missing "ratings" object is read as an empty one, so the defaults below apply. Returns
// false at the first value that fails to read, with the definition partly filled.
bool ShapeManager::readRatings(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def) {
  const Json::Value* pRatings = nullptr;
  if (!ctx.readObject(entry, "ratings", pRatings)) return false;
  static const Json::Value s_empty(Json::objectValue);
  const Json::Value& r = pRatings ? *pRatings : s_empty;
  const std::string sPrefix = "ratings.";

  if (r.isMember("density") && !r["density"].isNull()) {
    int32_t iLevel = 0;
    if (!ctx.readInt(r, "density", iLevel, sPrefix)) return false;
    // A level below 1 counts as 1 and one above 10 as 10, which keeps the table index within 0 to
    // 9.
    def.m_iDensityLevel = clampLevel(iLevel);
    def.m_fDensity = kDensityTable[size_t(def.m_iDensityLevel - 1)];
  } else {
    def.m_fDensity = 500.0f;
    // The level is looked up from the value so that the two agree: 500 gives level 4.
    def.m_iDensityLevel = levelForValue(kDensityTable, def.m_fDensity);
  }

  // Durability and quality are two views of one rating, and a given durability wins over
  // "qualityLevel". They are equal from 1 to 9, while durability 10 pairs with quality 0: 7 gives
  // 7 and 7, 12 is cut to 10 and gives quality 0.
  if (r.isMember("durability") && !r["durability"].isNull()) {
    int32_t d = 0;
    if (!ctx.readInt(r, "durability", d, sPrefix)) return false;
    if (d <= 1) {
      def.m_iDurabilityLevel = 1;
      def.m_iQualityLevel = 1;
    } else {
      def.m_iDurabilityLevel = d > 10 ? 10 : d;
      def.m_iQualityLevel = def.m_iDurabilityLevel == 10 ? 0 : def.m_iDurabilityLevel;
    }
  } else {
    // The same pairing from the other side: quality 0 or less gives durability 10, and 15 is cut
    // to 9 for both.
    int32_t q = 3;
    if (!ctx.readInt(r, "qualityLevel", q, sPrefix)) return false;
    if (q <= 0) {
      def.m_iQualityLevel = 0;
      def.m_iDurabilityLevel = 10;
    } else {
      def.m_iQualityLevel = q > 9 ? 9 : q;
      def.m_iDurabilityLevel = def.m_iQualityLevel;
    }
  }

  if (r.isMember("friction") && !r["friction"].isNull()) {
    int32_t iLevel = 0;
    if (!ctx.readInt(r, "friction", iLevel, sPrefix)) return false;
    def.m_iFrictionLevel = clampLevel(iLevel);
    def.m_fFriction = kFrictionTable[size_t(def.m_iFrictionLevel - 1)];
  } else {
    def.m_fFriction = 2.35f;
    // 2.35 is the sixth table entry, so the default friction is level 6.
    def.m_iFrictionLevel = levelForValue(kFrictionTable, def.m_fFriction);
  }

  int32_t iBuoyancy = 5;
  if (!ctx.readInt(r, "buoyancy", iBuoyancy, sPrefix)) return false;
  def.m_iBuoyancyLevel = clampLevel(iBuoyancy);

  bool bFlammable = false;
  if (!ctx.readBool(r, "flammable", bFlammable, sPrefix)) return false;
  if (bFlammable) def.m_uFlags |= ShapeFlag::Flammable;
  return true;
}

// Fills two bit sets: the mask says which keys the entry gives a value for, the restrictions say
// which of them are denied. With "erasable" false and "paintable" true the mask is 0x05 and the
// restrictions are 0x01. A key left out sets neither bit.
bool ShapeManager::readRestrictions(ShapeReadContext& ctx, const Json::Value& entry, ShapeDefinition& def) {
  def.m_uRestrictionMask = 0;
  def.m_uRestrictions = 0;
  if (!entry.isMember("restrictions")) return true;
  const Json::Value& r = entry["restrictions"];
  // Null and an empty list or object count as no restrictions; any other value that is not an
  // object is refused.
  if (r.isNull() || ((r.isArray() || r.isObject()) && r.empty())) return true;
  if (!r.isObject()) return ctx.refuse("restrictions", "must be an object");
  for (const RestrictionKey& key : kRestrictionKeys) {
    if (!r.isMember(key.szKey)) continue;
    const Json::Value& v = r[key.szKey];
    // Null and empty containers do not count as given, so they leave the mask bit unset.
    const bool bGiven = v.isNull() ? false : ((v.isArray() || v.isObject()) ? !v.empty() : true);
    if (bGiven) def.m_uRestrictionMask |= key.uBit;
    bool bAllowed = false; // a present null reads as false
    if (!v.isNull() && !ctx.readBool(r, key.szKey, bAllowed, "restrictions.")) return false;
    // A present null ends up here with its restriction bit set, although its mask bit is not.
    if (!bAllowed) def.m_uRestrictions |= key.uBit;
  }
  return true;
}

// A block entry's "slant" object makes the entry a slant block: a wedge sized per placement (one
// to 4 x 8 x 8 cells), its slope drawn with a slant material and textures of its own and its
// block-like faces with the block type of the block it names, so that they match that block's.
// "material" (text, "Dif"), "textures" (texts; the entry's "dif", "asg" and "nor" when left out),
// "tiling" (four numbers), "value" (number, 0.15) and "block" (the uuid of a block of an earlier
// entry or file, required).
bool ShapeManager::readSlantBlock(ShapeReadContext& ctx, const Json::Value& slant, ShapeDefinition& def) {
  SlantRenderData& data = def.m_slantData;
  data.m_sName = "Dif";
  if (!ctx.readString(slant, "material", data.m_sName, "slant.")) return false;
  const Json::Value& textures = slant["textures"];
  // The fallback takes the entry's own textures, so readBlockEntry must have read them before it
  // calls this. Empty names are left out, so the list can be shorter than three.
  if (textures.isNull()) {
    for (const std::string* p :
         {&def.m_blockTextures.m_sDif, &def.m_blockTextures.m_sAsg, &def.m_blockTextures.m_sNor})
      if (!p->empty()) data.m_vecNames.push_back(*p);
  } else if (!textures.isArray()) {
    return ctx.refuse("slant.textures", "must be a list of texture paths");
  } else {
    for (const Json::Value& path : textures) {
      if (!path.isString()) return ctx.refuse("slant.textures", "must be a list of texture paths");
      data.m_vecNames.push_back(path.asString());
    }
  }
  const Json::Value& tiling = slant["tiling"];
  // Without a tiling the factors keep the defaults of the slant data.
  if (!tiling.isNull()) {
    if (!tiling.isArray() || tiling.size() != 4)
      return ctx.refuse("slant.tiling", "must be a list of four numbers");
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
      if (!tiling[i].isNumeric() || !std::isfinite(tiling[i].asDouble()))
        return ctx.refuse("slant.tiling", "must be a list of four numbers");
      data.m_arrFactors[i] = tiling[i].asFloat();
    }
  }
  if (!ctx.readFloat(slant, "value", data.m_fValue, "slant.")) return false;
  std::string sBlock;
  if (!ctx.readString(slant, "block", sBlock, "slant.")) return false;
  if (sBlock.empty() || !Uuid::tryParse(sBlock, data.m_blockUuid))
    return ctx.refuse("slant.block", "must be the uuid of the block whose faces the slant's match");
  // The lookup sees only definitions registered so far, which is why the block has to come
  // earlier. A slant block cannot be named either, because its Block flag is cleared below.
  const ShapeDefinition* pBlock = findDefinition(data.m_blockUuid);
  if (pBlock == nullptr || !(pBlock->m_uFlags & ShapeFlag::Block))
    return ctx.refuse("slant.block", "names {" + sBlock + "}, which is not a block read before it");
  // A slant block is a wedge, turned by every rotation; its collision is a slant with its back
  // towards -z and its bottom towards -y at the size it is placed at.
  def.m_uFlags &= ~uint32_t(ShapeFlag::Block | ShapeFlag::BoxCollision);
  def.m_uFlags |= ShapeFlag::Slant | ShapeFlag::SlantCollision;
  def.m_iSlantBack = Axis_NegZ;
  def.m_iSlantBottom = Axis_NegY;
  auto itDefault = m_rotationNameMap.find("Default");
  // Replaces the square block rotation set that readBlockEntry assigned; index 0 stands in when no
  // set is named "Default".
  def.m_iRotationSet = itDefault != m_rotationNameMap.end() ? itDefault->second : 0;
  return true;
}

// Fills a local definition and registers it as the last step, so a refused entry leaves no
// definition behind. Most fields get their default first and are then read over.
bool ShapeManager::readBlockEntry(ShapeReadContext& ctx, const Json::Value& entry) {
  ShapeDefinition def;
  if (!entry.isObject()) return ctx.refuse("", "must be an object");

  if (!ctx.readIdentity(entry, def)) return false;

  def.m_uDataRootFlags = ctx.m_uDataRootFlags;
  def.m_contentUuid = ctx.m_contentUuid;
  def.m_iModIndex = ctx.m_iModIndex;
  def.m_size = Vec3i(1, 1, 1);
  def.m_uStickySides = 63;
  def.m_uFlags |= ShapeFlag::Block | ShapeFlag::BoxCollision;

  if (!readRestrictions(ctx, entry, def)) return false;
  def.m_physicsMaterial = "Wood";
  if (!ctx.readString(entry, "physicsMaterial", def.m_physicsMaterial)) return false;
  std::string sColor = "ffffff";
  if (!ctx.readString(entry, "color", sColor)) return false;
  def.m_uColor = parseColorHex(sColor);
  if (!readRatings(ctx, entry, def)) return false;
  if (!ctx.readFloat(entry, "restitution", def.m_fRestitution)) return false;
  // Only the default depends on the game mode; "stackSize" in the entry is read over it.
  def.m_iStackSize =
      (m_uGameMode == EGameMode::Challenge || m_uGameMode == EGameMode::ChallengeBuilder) ? 1024 : 256;
  if (!ctx.readInt(entry, "stackSize", def.m_iStackSize)) return false;

  def.m_fMargin = 0.16f;
  def.m_iRotationSet = enterSquareBlockRotationSet();
  def.m_previewRotation = Quat(1.0f, 0.0f, 0.0f, 0.0f);
  def.m_fDestroyTime = 0.35f;

  // A value that is not a bool, or no value, leaves the flag as the definition started with it.
  const Json::Value& show = entry["showInInventory"];
  if (show.isBool()) {
    // In Development mode a block marked false is shown as well.
    if (show.asBool() || m_uGameMode == EGameMode::Development)
      def.m_uFlags |= ShapeFlag::ShowInInventory;
    else
      def.m_uFlags &= ~uint32_t(ShapeFlag::ShowInInventory);
  }

  BlockTextureSet& tex = def.m_blockTextures;
  double dTiling = 2.0;
  if (!ctx.readNumber(entry, "tiling", dTiling)) return false;
  if (dTiling < 0.0) return ctx.refuse("tiling", "must not be negative");
  // The limit is tested first because converting a double beyond the 32-bit range to an integer is
  // undefined. Below it the fraction is dropped and the low byte kept: 8.9 gives 8.
  tex.m_uTiling = dTiling > 4294967295.0 ? 255 : uint8_t(uint32_t(dTiling) & 0xFF);
  bool bAlpha = false, bGlass = false;
  if (!ctx.readBool(entry, "alpha", bAlpha) || !ctx.readBool(entry, "glass", bGlass)) return false;
  // Alpha wins when an entry sets both.
  tex.m_uMaterialKind =
      bAlpha ? BlockMaterialKind::Alpha : (bGlass ? BlockMaterialKind::Glass : BlockMaterialKind::Opaque);
  if (!ctx.readString(entry, "dif", tex.m_sDif) || !ctx.readString(entry, "asg", tex.m_sAsg) ||
      !ctx.readString(entry, "nor", tex.m_sNor))
    return false;
  const Json::Value* pSlant = nullptr;
  if (!ctx.readObject(entry, "slant", pSlant)) return false;
  // This has to follow the flags, rotation set and textures above: the slant reader replaces the
  // first two and falls back on the third.
  if (pSlant != nullptr && !readSlantBlock(ctx, *pSlant, def)) return false;

  // The check must precede the registration, after which the lookup would find this very
  // definition. A repeated uuid is only warned about and does not refuse the entry.
  if (findDefinition(def.m_uuid) != nullptr)
    ctx.warn("uuid",
             "{" + def.m_uuid.toString() + "} is defined again; this definition replaces the earlier one");
  registerDefinition(def);
  return true;
}

bool ShapeManager::readBlockList(const Json::Value& doc, uint32_t uDataRootFlags, const Uuid& contentUuid,
                                 int32_t iModIndex, const std::string& sPath) {
  // A document that is not an object counts as read and adds no blocks.
  if (!doc.isObject()) return true;
  ShapeReadContext ctx;
  ctx.m_sPath = sPath;
  ctx.m_uDataRootFlags = uDataRootFlags;
  ctx.m_contentUuid = contentUuid;
  ctx.m_iModIndex = iModIndex;
  // The context carries the path, content uuid and mod index that all entries of the list share,
  // and it is captured by reference so that each entry reads through the same one.
  return ctx.readEntries(doc["blockList"], "blockList",
                         [&](const Json::Value& entry) { return readBlockEntry(ctx, entry); });
}

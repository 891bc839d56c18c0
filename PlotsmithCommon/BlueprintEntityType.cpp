/*
 * Keeps the blueprints placed in a tile: reads them from a file or an inline JSON text, draws
 * them, lets them be picked and writes changed switches back. The create method has load read the
 * text into a cache keyed by its hash, copies what the instance needs and lets draw build render
 * bodies, transforms, lights and one collision object. Instances and drawn records are two maps
 * under the same entity id, so undraw must accompany the removal of an instance. Moves reach the
 * drawn record through placeDrawn, while lights follow when updateLights runs. Inline texts are
 * remade when a digest shows that switches have changed.
 */
#include "PlotsmithCommon/BlueprintEntityType.h"

#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/Assert.h"
#include "core/Console.h"
#include "core/Log.h"
#include "core/ShapeGridData.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "editor/DataLibrary.h"
#include "effect/Effect.h"
#include "gameplay/InventoryItemDescriptions.h"
#include "gui/GuiSystemManager.h"
#include "interactable/LightController.h"
#include "network/UniqueIdProvider.h"
#include "renderer/DebugDrawer.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/RenderScene.h"
#include "renderer/RenderStateManager.h"
#include "renderer/ShapeGroup.h"
#include "renderer/TransformManager.h"
#include "request/BlueprintVisuals.h"
#include "shape/ControllerRegistry.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcCustomGameMod.h"
#include "ugc/UgcManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <json/value.h>
#include <json/writer.h>
#include <xxhash.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <exception>

namespace plotsmith {

namespace {

// The transform ids of the bodies drawn (ids of our own in the custom kind).
constexpr uint32_t kFirstTransformId = 0x42500000u;
// These are member names in the blueprint's JSON: load reads them, writeRestrictions removes and
// writes them, and drawProperties turns them into labels. Changing the spelling of one would make
// the value in existing blueprints read as off.
constexpr const char* kRestrictionNames[] = {"erasable", "buildable", "paintable",    "connectable",
                                             "liftable", "usable",    "destructable", "convertableToDynamic"};
// Tells JSON given as text from a path. Its length of four is written out as a number in
// parseInlineBlueprint, so the two must change together.
constexpr const char* kInlinePrefix = "?JB:";
// What a blueprint child's shape must have to be held: cells of its own, or a collision or joint kind.
constexpr uint32_t kHeldShapeKinds =
    ShapeFlag::BlockLikeMask | ShapeFlag::CollisionMask | ShapeFlag::JointKindMask;

// Said once for each text, however many children and blueprints name it.
void logMissingShape(const std::string& sText) {
  UTILS::logTextOnce(UTILS::sourcePrefix(__FILE__, __LINE__) + "Failed to find shape with uuid: {" + sText +
                         "}",
                     UTILS::LogColour::Error, UTILS::LogFlag::Error);
}

// The same key serves the cache here and the data library, which load asks for its JSON with it;
// the hash therefore cannot be changed on this side alone.
uint64_t textKey(const std::string& sText) {
  return sText.empty() ? 0 : XXH3_64bits(sText.data(), sText.size());
}

// Null without an editor, for instance in a tool, and callers test for it: blueprints then exist
// without being pickable.
btCollisionWorld* pickingWorld() {
  Plotsmith* pEditor = Plotsmith::pInstance;
  return pEditor != nullptr ? pEditor->getCollisionWorld().getWorld() : nullptr;
}

// Rotates first and then moves. The transform's scale is left out, in keeping with the instances,
// whose placement has a scale of one.
Mat4 matrixOf(const Transform& transform) {
  return Mat4(glm::translate(glm::mat4(1.0f), glm::vec3(transform.getPosition())) *
              glm::mat4_cast(glm::quat(transform.getRotation())));
}

// The clamp comes before the cast because converting a double outside int's range is undefined:
// 1e12 gives INT_MAX, 2.7 gives 2. Text, null or a missing member gives the default.
int32_t intOf(const Json::Value& value, int32_t iDefault) {
  if (!value.isNumeric()) return iDefault;
  return int32_t(std::clamp(value.asDouble(), double(INT_MIN), double(INT_MAX)));
}

// Accepts both [4, 0, 2] and {"x": 4, "y": 0, "z": 2}; a coordinate that is missing or no number
// counts as 0. An array of another length is treated like an absent value.
Vec3i cellsOf(const Json::Value& value) {
  if (value.isArray() && value.size() == 3)
    return Vec3i(intOf(value[0], 0), intOf(value[1], 0), intOf(value[2], 0));
  if (value.isObject()) return Vec3i(intOf(value["x"], 0), intOf(value["y"], 0), intOf(value["z"], 0));
  return Vec3i();
}

// 1, 2, 3 for +X, +Y, +Z; -1, -2, -3 (or a low byte of 255, 254, 253) for their negations.
Vec3i axisOf(int32_t iCode, const Vec3i& vDefault) {
  const int32_t iLow = iCode & 0xFF;
  // A negative axis stored as an unsigned byte is turned back into its signed code: 254 becomes
  // 254 - 256 = -2, so -Y. Codes that name no axis, such as 0 or 7, fall through to the caller's
  // default.
  const int32_t iSigned = iCode < 0 ? iCode : iLow >= 253 ? iLow - 256 : iCode;
  switch (iSigned) {
  case 1:
    return Vec3i(1, 0, 0);
  case 2:
    return Vec3i(0, 1, 0);
  case 3:
    return Vec3i(0, 0, 1);
  case -1:
    return Vec3i(-1, 0, 0);
  case -2:
    return Vec3i(0, -1, 0);
  case -3:
    return Vec3i(0, 0, -1);
  default:
    return vDefault;
  }
}

// Used with Z first and X second to get the Y axis that the JSON does not store: (0, 0, 1) and (1,
// 0, 0) give (0, 1, 0). Swapping the arguments would flip Y and mirror the part.
Vec3i crossOf(const Vec3i& a, const Vec3i& b) {
  return Vec3i(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// What a single shape's text is made from: its shape, its tags and its first body's switches.
// The digest of what an inline text is made again from: the shape, every body's switches and the
// tags (a single shape's reads as it always did: its body's switches, the tags, its restrictions).
uint64_t inlineDigest(const BlueprintInstance& instance) {
  uint64_t h = XXH3_64bits(instance.shapeUuid.m_arrBytes.data(), instance.shapeUuid.m_arrBytes.size());
  // Each step takes the digest so far as its seed, so order counts: two bodies that swap their
  // settings give another digest, although the set of switches is the same.
  const auto switches = [&h](const BlueprintBodySettings& body) {
    const uint8_t arrSwitches[2] = {uint8_t(body.bRestricted), uint8_t(body.bDynamic)};
    h = XXH3_64bits_withSeed(arrSwitches, sizeof(arrSwitches), h);
  };
  const auto restrictions = [&h](const BlueprintBodySettings& body) {
    for (const auto& [sName, bOn] : body.mapRestrictions) {
      h = XXH3_64bits_withSeed(sName.data(), sName.size(), h);
      const uint8_t uOn = bOn ? 1 : 0;
      h = XXH3_64bits_withSeed(&uOn, 1, h);
    }
  };
  // An instance without bodies is hashed with default settings, so a digest exists in that case
  // too.
  const BlueprintBodySettings first =
      instance.vecBodySettings.empty() ? BlueprintBodySettings() : instance.vecBodySettings[0];
  switches(first);
  for (const std::string& sTag : instance.tags)
    if (!sTag.empty()) h = XXH3_64bits_withSeed(sTag.data(), sTag.size(), h);
  restrictions(first);
  // The remaining bodies come after the tags and the first body's restrictions. For a blueprint
  // with one body this loop adds nothing, which keeps its digest as described above.
  for (size_t u = 1; u < instance.vecBodySettings.size(); ++u) {
    switches(instance.vecBodySettings[u]);
    restrictions(instance.vecBodySettings[u]);
  }
  return h;
}

// A body's restriction members as its switches have them: "restricted", and when it is, one member
// set true per restriction switched on (the others are not written).
void writeRestrictions(Json::Value& body, const BlueprintBodySettings& settings) {
  // All names go first, so that a restriction switched off, or left from a body that is no longer
  // restricted, does not survive in the text. With "erasable" alone switched on, a restricted body
  // ends up with "restricted" and "erasable" both true.
  for (const char* szName : kRestrictionNames)
    body.removeMember(szName);
  body["restricted"] = settings.bRestricted;
  if (settings.bRestricted)
    for (const auto& [sName, bOn] : settings.mapRestrictions)
      if (bOn) body[sName] = true;
}

// Starting from INT_MAX for the minimum and INT_MIN for the maximum, the first point sets both
// corners, so no separate test for an empty box is needed.
void grow(Vec3i& vMin, Vec3i& vMax, const Vec3i& vPoint) {
  vMin = Vec3i(std::min(vMin.x, vPoint.x), std::min(vMin.y, vPoint.y), std::min(vMin.z, vPoint.z));
  vMax = Vec3i(std::max(vMax.x, vPoint.x), std::max(vMax.y, vPoint.y), std::max(vMax.z, vPoint.z));
}

// A part with a controller: where it sits in the blueprint, its colour and its saved settings.
struct ControlledPart {
  // The defaults stand for a child that says nothing: the colour stays white and the controller
  // stays null, which makes makeLights skip reading settings.
  Uuid uuid;
  Mat4 local{1.0f};
  uint32_t uColor = 0xFFFFFFFFu;
  Json::Value controller;
};

// The child's placement: rotated by its axes, at the centre of the cells its size takes from its
// grid position.
ControlledPart controlledPart(const Json::Value& child, const Uuid& uuid) {
  ControlledPart part;
  part.uuid = uuid;
  const Vec3i vPos = cellsOf(child["pos"]);
  const Vec3i vX = axisOf(intOf(child["xaxis"], 1), Vec3i(1, 0, 0));
  const Vec3i vZ = axisOf(intOf(child["zaxis"], 3), Vec3i(0, 0, 1));
  // Derived from the other two so that the three axes form a right-handed frame.
  const Vec3i vY = crossOf(vZ, vX);
  // Uses the shape manager without testing it. The caller gets here only for a child whose flags
  // name a controller, and without a manager those flags are 0.
  const ShapeDefinition* pDefinition = g_rigworkShapeManager->findDefinition(uuid);
  // A shape without a definition is taken as a single cell.
  const Vec3i vSize = pDefinition != nullptr ? pDefinition->m_size : Vec3i(1, 1, 1);
  // The size measured along the blueprint's axes. A component is negative where the part extends
  // backwards from its grid position.
  const Vec3 vTurned = Vec3(vX) * float(vSize.x) + Vec3(vY) * float(vSize.y) + Vec3(vZ) * float(vSize.z);
  glm::mat4 local(1.0f);
  local[0] = glm::vec4(glm::vec3(Vec3(vX)), 0.0f);
  local[1] = glm::vec4(glm::vec3(Vec3(vY)), 0.0f);
  local[2] = glm::vec4(glm::vec3(Vec3(vZ)), 0.0f);
  // A cell is a quarter metre, so half of the turned size is its cells times 0.125. At position
  // (4, 0, 0) an unturned part of 2 by 1 by 1 cells is centred at (1.25, 0.125, 0.125); with its X
  // axis on -X the x extent is -2 and the centre lies at 0.75 in x.
  local[3] = glm::vec4(glm::vec3(Vec3(vPos) * 0.25f + vTurned * 0.125f), 1.0f);
  part.local = Mat4(local);
  if (child["color"].isString()) {
    const std::string sColor = child["color"].asString();
    uint32_t uColor = 0xFF000000u;
    // Exactly six hex digits are accepted. A shorter or longer text, or one with another character
    // in it, leaves the part white rather than partly coloured.
    bool bRead = sColor.size() == 6;
    for (size_t i = 0; i < 6 && bRead; ++i) {
      // Each pair of digits fills one byte, high half first: "FF8000" puts FF in the lowest byte,
      // 80 in the next and 00 in the third, and with the opaque top byte gives 0xFF0080FF.
      const int iDigit =
          std::isxdigit(static_cast<unsigned char>(sColor[i]))
              ? (std::isdigit(static_cast<unsigned char>(sColor[i])) ? sColor[i] - '0'
                                                                     : std::tolower(sColor[i]) - 'a' + 10)
              : -1;
      bRead = iDigit >= 0;
      // Red first in the text, in the lowest byte of the shape's colour.
      uColor |= uint32_t(std::max(iDigit, 0)) << (8 * (i / 2) + (i % 2 == 0 ? 4 : 0));
    }
    if (bRead) part.uColor = uColor;
  }
  if (child["controller"].isObject()) part.controller = child["controller"];
  return part;
}

} // namespace

// What a blueprint is picked by: one box per child (a block's or slant's cells, a part's turned
// size) in blueprint space, so that the space between its children is not the blueprint. Shared by
// the cached blueprint and its instances' picking objects, which may outlive the cache entry.
struct BlueprintPickShape {
  // The compound keeps plain pointers to its boxes and does not own them. The vector does, so a
  // box has to stay there for as long as the compound is in use.
  btCompoundShape compound{true, 0};
  std::vector<std::unique_ptr<btBoxShape>> vecBoxes;

  // The child's cells from vMin to vMax (exclusive), grid cells of a quarter metre.
  void addCells(const Vec3i& vMin, const Vec3i& vMax) {
    // Half of the extent in metres, with a floor of five millimetres so that a child without
    // thickness in some direction still gives the picking ray something to hit.
    const Vec3 vHalf = glm::max(Vec3(vMax - vMin) * 0.125f, Vec3(0.005f));
    // The middle of the two corners: cells 0 to 4 give a centre at 0.5 and, above, a half extent
    // of 0.5, so the box covers 0 to 1 metre.
    const Vec3 vCentre = Vec3(vMin + vMax) * 0.125f;
    auto pBox = std::make_unique<btBoxShape>(btVector3(vHalf.x, vHalf.y, vHalf.z));
    btTransform local;
    local.setIdentity();
    local.setOrigin(btVector3(vCentre.x, vCentre.y, vCentre.z));
    compound.addChildShape(local, pBox.get());
    vecBoxes.push_back(std::move(pBox));
  }
};

// What one text yields once it has been read, held for further instances of the same text.
// Instances copy the body settings and share the pick shape, so dropping an entry does not disturb
// those already placed.
struct BlueprintEntityType::CachedBlueprint {
  std::shared_ptr<BlueprintPickShape> pPickShape = std::make_shared<BlueprintPickShape>();
  BlueprintVisuals visuals;
  std::vector<ControlledPart> vecControlled;
  // Stays -1 when the blueprint names no version; makeLights passes it on with a light's saved
  // settings.
  int32_t iVersion = -1;
  std::vector<BlueprintBodySettings> vecBodies;
  // Runs parallel to vecBodies and counts the children that were kept. The sum is uChildCount, and
  // a sum of 0 makes create refuse the blueprint.
  std::vector<uint32_t> vecBodyChildren;
  uint32_t uChildCount = 0;
  bool bHasBlocks = false;
  // The corners start inverted for grow and mean something only when bHasBlocks is set.
  Vec3i vBlockMin{INT_MAX, INT_MAX, INT_MAX};
  Vec3i vBlockMax{INT_MIN, INT_MIN, INT_MIN};
};

// Everything that stands for one instance in the renderer and in the picking world, plus its
// lights. undraw must release the bodies, the transforms and the collision object's entry in the
// world before the record is destroyed.
struct BlueprintEntityType::Drawn {
  // The lights among the parts with controllers, with their placements in the blueprint.
  struct Light {
    // Holding the controller keeps its effect alive; the light ends when the record is erased.
    std::shared_ptr<ControllerBase> pController;
    Mat4 local{1.0f};
  };
  std::vector<Light> vecLights;
  std::vector<uint32_t> vecBodies;
  // Ids are needed to destroy a transform, indices to move it. With a transform manager, both run
  // parallel to vecLocals; without one they stay empty. vecBodies may be shorter, since a body the
  // render group refuses is not recorded.
  std::vector<uint32_t> vecTransformIds;
  std::vector<uint32_t> vecTransformIndices;
  std::vector<Mat4> vecLocals;
  // Held here because the collision object points into it and the cache entry may be gone by then.
  // It is declared before the object, so the object is destroyed first.
  std::shared_ptr<BlueprintPickShape> pShape;
  std::unique_ptr<btCollisionObject> pObject;
};

// Makes the services it needs if the program has none, then loads shape sets, then the mods' sets,
// then prepares rendering. The order matters: the texts and sets need the shape database, and
// renderables can be registered only for shapes already loaded.
BlueprintEntityType::BlueprintEntityType(Entities& entities, bool bLoadGameData, bool bLoadModData)
    : m_entities(entities) {
  const std::shared_ptr<UgcBase> pRunning = g_runningContent ? g_runningContent() : nullptr;
  // Null both when nothing is running and when the running content is not a custom game. The code
  // below tells these apart by pRunning: in the second case neither the game's sets nor the
  // installed mods are loaded here.
  const auto* pCustomGame = dynamic_cast<const UgcCustomGameMod*>(pRunning.get());
  if (bLoadGameData) {
    // A data root without the game's shape set list (a tool's or test's own) gets no shape database.
    if (g_rigworkShapeManager == nullptr &&
        (pCustomGame != nullptr ||
         DirectoryManager::pathExists("$GAME_DATA/Objects/Database/shapesets.json")))
      m_pOwnShapes = std::make_unique<ShapeManager>();
    // The library names and describes the parts in the interface's language, as the game's
    // inventory does; inside the game its texts are used.
    if (g_rigworkShapeManager != nullptr && g_rigworkInventoryItemDescriptions == nullptr) {
      m_pOwnTexts = std::make_unique<InventoryItemDescriptions>();
      m_pOwnTexts->loadLanguage(g_rigworkGuiSystemManager != nullptr
                                    ? g_rigworkGuiSystemManager->getLanguage()
                                    : std::string("English"));
    }
    if (g_rigworkShapeManager != nullptr) {
      // Without running content the game's own sets are used. A custom game chooses by its base
      // content: 1 for the game's sets, 2 for the challenge sets, 3 for the survival sets; other
      // values load none of them.
      if (pCustomGame == nullptr) {
        if (pRunning == nullptr) g_rigworkShapeManager->loadGameShapeSets();
      } else if (pCustomGame->getBaseGameContent() == 1) {
        g_rigworkShapeManager->loadGameShapeSets();
      } else if (pCustomGame->getBaseGameContent() == 3) {
        g_rigworkShapeManager->loadSurvivalShapeSets();
      } else if (pCustomGame->getBaseGameContent() == 2) {
        g_rigworkShapeManager->loadChallengeShapeSets();
      }
    }
  }
  if (bLoadModData && g_rigworkShapeManager != nullptr) {
    std::vector<std::shared_ptr<UgcBase>> vecMods;
    // A custom game brings its own shapes and nothing else is added. Only with no content running
    // are the installed block and part mods gathered.
    if (pCustomGame != nullptr) {
      vecMods.push_back(pRunning);
    } else if (pRunning == nullptr && g_rigworkUgcManager != nullptr) {
      for (const std::shared_ptr<UgcBase>& pContent : g_rigworkUgcManager->getInstalledContents())
        if (pContent && pContent->m_uKind == UgcContentType::BlocksAndPartsMod) vecMods.push_back(pContent);
    }
    if (!vecMods.empty()) {
      // All mods' sets are handed over in one call, and their texts follow once the shapes are
      // known.
      std::vector<ShapeModContent> vecSets;
      for (const std::shared_ptr<UgcBase>& pMod : vecMods)
        vecSets.push_back(ShapeManager::getContentShapeSets(*pMod));
      g_rigworkShapeManager->loadModShapeSets(vecSets);
      if (g_rigworkInventoryItemDescriptions != nullptr)
        g_rigworkInventoryItemDescriptions->loadContentTexts(vecMods);
    }
  }
  // A program without a renderer still gets the shape database, so blueprints can be measured and
  // saved there.
  if (g_rigworkShapeManager != nullptr && g_rigworkRenderStateManager != nullptr) {
    g_rigworkShapeManager->registerNewShapeRenderables(false);
    if (!g_rigworkShapeManager->isShapeRenderingInitialized()) g_rigworkShapeManager->initShapeRendering();
  }
  // Made only if no other transform manager exists, since draw needs one to place its bodies.
  if (g_rigworkTransformManager == nullptr) m_pOwnTransforms = std::make_unique<TransformManager>();
}

// Adds content that arrives after construction. Null entries and content of another kind are
// passed over, so the caller need not sort the list.
void BlueprintEntityType::loadModShapes(const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  if (g_rigworkShapeManager == nullptr) return;
  for (const std::shared_ptr<UgcBase>& pContent : vecContents) {
    if (!pContent || pContent->m_uKind != UgcContentType::BlocksAndPartsMod) continue;
    g_rigworkShapeManager->loadModShapeSets({ShapeManager::getContentShapeSets(*pContent)});
    if (g_rigworkInventoryItemDescriptions != nullptr)
      g_rigworkInventoryItemDescriptions->loadContentTexts({pContent});
  }
  // Registered once after the loop, so that all newly loaded shapes are covered in a single pass.
  if (g_rigworkRenderStateManager != nullptr) g_rigworkShapeManager->registerNewShapeRenderables(true);
  // Blueprints read before named shapes that may exist now: they are read again when next placed
  // (the instances keep their own copies).
  m_mapCache.clear();
}

BlueprintEntityType::~BlueprintEntityType() {
  // Bullet clears an object's broadphase handle on removal. The undraw calls below therefore find
  // a null handle and do not take the same object out a second time.
  for (auto& [uId, pDrawn] : m_mapDrawn)
    if (pDrawn && pDrawn->pObject)
      if (btCollisionWorld* pWorld = pickingWorld(); pWorld && pDrawn->pObject->getBroadphaseHandle())
        pWorld->removeCollisionObject(pDrawn->pObject.get());
  std::vector<uint32_t> vecIds;
  for (const auto& [uId, instance] : m_mapInstances)
    vecIds.push_back(uId);
  for (uint32_t uId : vecIds)
    undraw(uId);
  m_mapInstances.clear();
  // The render system was built on a reference to the group, so it leaves the scene first, is
  // destroyed next, and only then may the group go.
  if (m_pRenderSystem && m_bRenderSystemListed && g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->getScene(0).removeRenderSystem(m_pRenderSystem.get());
  m_pRenderSystem.reset();
  m_pGroup.reset();
  m_mapCache.clear();
  // The services made by the constructor are released after the instances, because undraw still
  // returns its transforms to the manager.
  m_pOwnTransforms.reset();
  m_pOwnShapes.reset();
}

// Flags the tile as modified even when the bits are 0, which is what a changed switch passes.
// Without an editor nothing is recorded.
void BlueprintEntityType::markModified(uint32_t uChangeBits) {
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor == nullptr) return;
  pEditor->m_bTileModified = true;
  pEditor->markChanged(uChangeBits);
}

// Safe to repeat: each part is made only if it is missing, and draw calls this before every
// blueprint. Listing with the scene is tried again on a later call if there was no render state
// manager, or if the scene did not take the system.
void BlueprintEntityType::initialize() {
  markIconsChanged();
  if (!m_pGroup) m_pGroup = std::make_unique<rend::DynamicShapeGroup>();
  if (!m_pRenderSystem) {
    m_pRenderSystem = std::make_unique<rend::DynamicShapeRenderSystem>(*m_pGroup);
    m_pRenderSystem->setEnabled(true);
  }
  if (!m_bRenderSystemListed && g_rigworkRenderStateManager != nullptr)
    m_bRenderSystemListed = g_rigworkRenderStateManager->getScene(0).addRenderSystem(m_pRenderSystem.get());
}

void BlueprintEntityType::clear() {
  markIconsChanged();
  if (m_pGroup) m_pGroup->clear();
}

// False has two meanings: the text is not inline at all, which is silent because a path is a
// normal case, or its JSON is broken, which is logged. A text shorter than the prefix simply does
// not match.
bool BlueprintEntityType::parseInlineBlueprint(const std::string& sText, Json::Value& root) {
  if (sText.compare(0, 4, kInlinePrefix) != 0) return false;
  std::string sErrors;
  if (!parseJsonText(std::string_view(sText).substr(4), root, sErrors)) {
    RW_LOG_ERROR(__FILE__, ":", __LINE__, " Failed to parse:\n", sErrors);
    return false;
  }
  return true;
}

void BlueprintEntityType::placeByCells(const BlueprintVisuals& visuals, Aabb& bounds, Transform& pivot) {
  // Without a shape database nothing is measured: the blueprint is kept (and saved as it was read)
  // as a point at its origin.
  const bool bMeasured = visuals.minCell.x <= visuals.maxCell.x;
  // Unmeasured visuals are recognised by a minimum above the maximum in x. Both corners then
  // become the default cell, which gives bounds without extent.
  const Vec3i vMin = bMeasured ? visuals.minCell : Vec3i();
  const Vec3i vMax = bMeasured ? visuals.maxCell : Vec3i();
  // From cells of a quarter metre to metres, still in blueprint space.
  bounds = Aabb::fromMinMax(Vec3(vMin) * 0.25f, Vec3(vMax) * 0.25f);
  // The centre on whole cells: half the extent, truncated.
  const Vec3i vHalf((vMax.x - vMin.x) / 2, (vMax.y - vMin.y) / 2, (vMax.z - vMin.z) / 2);
  // The pivot is a plain offset without rotation or scale, and setPivotWorldTransform relies on
  // that. For cells 0 to 5 the half is 2, so the pivot lies at 0.5 and not at the exact middle of
  // 0.625.
  pivot = Transform(Vec3(vMin + vHalf) * 0.25f, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
}

// Finds the pivot an inline text would have without creating an entity. A path, broken JSON or
// unreadable content gives false and leaves vPivot alone; exceptions from the reading do not leave
// this method.
bool BlueprintEntityType::measureInlinePivot(const std::string& sText, Vec3& vPivot) {
  Json::Value root;
  BlueprintVisuals visuals;
  if (!parseInlineBlueprint(sText, root) || !root.isObject()) return false;
  try {
    if (!readBlueprintVisuals(root, visuals)) return false;
  } catch (const std::exception&) {
    return false;
  }
  Aabb bounds;
  Transform pivot;
  placeByCells(visuals, bounds, pivot);
  vPivot = pivot.getPosition();
  return true;
}

// Brings the stored inline text into line with the switches, and does nothing while the digest
// still matches. It changes only the cached text and digest, which is why a const instance is
// enough and const methods can call it just before they use the text.
void BlueprintEntityType::refreshInlineText(const BlueprintInstance& instance) {
  if (instance.uSourceKind == BlueprintInstance::kFileSource || instance.vecBodySettings.empty()) return;
  const uint64_t uDigest = inlineDigest(instance);
  if (uDigest == instance.uInlineDigest) return;
  Json::Value root;
  // Starts from the text the instance was given, not from the last one made, so repeated changes
  // do not build on each other. On failure the digest is not updated, and the next call tries
  // again.
  if (!parseInlineBlueprint(instance.sJson, root) || !root["bodies"].isArray() || root["bodies"].empty() ||
      !root["bodies"][0u].isObject())
    return;
  // Only the bodies' switches are made again: the children keep their colours, places, turns and
  // settings, the joints stay as they were.
  Json::Value& bodies = root["bodies"];
  if (instance.uSourceKind == BlueprintInstance::kInlineSource) {
    Json::Value& body = bodies[0u];
    const BlueprintBodySettings& first = instance.vecBodySettings[0];
    writeRestrictions(body, first);
    // A single shape has its type written outright: 0 for dynamic, 2 for static.
    body["type"] = first.bDynamic ? 0 : 2;
  } else {
    // Every body of a blueprint of several shapes, in order; a body keeps its given "type" while it
    // is as dynamic as that type says (a static body of type 1 stays 1).
    const Json::ArrayIndex uBodies =
        std::min<Json::ArrayIndex>(bodies.size(), Json::ArrayIndex(instance.vecBodySettings.size()));
    for (Json::ArrayIndex u = 0; u < uBodies; ++u) {
      Json::Value& body = bodies[u];
      if (!body.isObject()) continue;
      const BlueprintBodySettings& settings = instance.vecBodySettings[u];
      writeRestrictions(body, settings);
      // A body given with type 1 and left static compares equal, so the 1 stays. Switched to
      // dynamic it becomes 0. A body without a type counts as static here, as it does in load, and
      // gets one only when it turns dynamic.
      const bool bGivenDynamic = body["type"].isNumeric() && body["type"].asUInt() == 0;
      if (settings.bDynamic != bGivenDynamic) body["type"] = settings.bDynamic ? 0 : 2;
    }
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  instance.sInlineText = kInlinePrefix + Json::writeString(builder, root) + "\n";
  // Stored together with the text it belongs to; from here on the early return applies until a
  // switch or tag changes.
  instance.uInlineDigest = uDigest;
}

void BlueprintEntityType::refreshInlineTexts() const {
  for (const auto& [uId, instance] : m_mapInstances)
    refreshInlineText(instance);
}

// Reads a blueprint or returns the one already read. sText goes both ways: for a blueprint item it
// comes back as the path of the item's file, and create must store that. The shape is worked out
// on each call, before the cache is asked, because cached data does not include it. Null means
// failure, which has been logged and is not cached. The pointer belongs to the cache and lasts
// until its entry is dropped.
const BlueprintEntityType::CachedBlueprint* BlueprintEntityType::load(std::string& sText,
                                                                      LoadedShape& shape) {
  Json::Value inlineRoot;
  bool bInline = parseInlineBlueprint(sText, inlineRoot);
  shape = LoadedShape();
  if (bInline) {
    // Inline text starts out as the general kind and becomes the single-shape kind only with
    // exactly one body holding exactly one child. One body with two children stays general.
    shape.uSourceKind = BlueprintInstance::kJsonSource;
    const Json::Value& bodies = inlineRoot["bodies"];
    if (bodies.isArray() && bodies.size() == 1 && bodies[0].isObject() && bodies[0]["childs"].isArray() &&
        bodies[0]["childs"].size() == 1 && bodies[0]["childs"][0].isObject()) {
      shape.uSourceKind = BlueprintInstance::kInlineSource;
      const Json::Value& child = bodies[0]["childs"][0];
      const Json::Value& shapeId = child["shapeId"];
      // An id that cannot be read becomes the nil uuid instead of failing here; the visuals'
      // reading decides later whether the blueprint stands.
      if (!shapeId.isString() || !Uuid::tryParse(shapeId.asString(), shape.uuid)) shape.uuid = Uuid();
      const Json::Value& controller = child["controller"];
      if (controller.isObject() && controller["name"].isString())
        shape.sControllerName = controller["name"].asString();
      // A blueprint item placed as a shape stands for its blueprint: the item's file is placed.
      if (g_rigworkShapeManager != nullptr && !shape.uuid.isNil() &&
          (g_rigworkShapeManager->getShapeFlags(shape.uuid) & ShapeFlag::Blueprint) != 0) {
        const std::string& sItemPath = g_rigworkShapeManager->getKitPath(shape.uuid);
        // The item is replaced by its file only if the path passes validation. Otherwise the
        // problem is logged and the inline text is used as given.
        if (!sItemPath.empty() && DirectoryManager::validatePath(sItemPath, std::string())) {
          sText = sItemPath;
          bInline = false;
          shape = LoadedShape();
        } else {
          RW_LOG_ERROR(__FILE__, ":", __LINE__, " The blueprint of item {", shape.uuid.toString(),
                       "} is no file of the data roots: '", sItemPath, "'");
        }
      }
    }
  }
  // Taken after the possible replacement above, so an item and a direct use of its file share one
  // cache entry.
  const uint64_t uKey = textKey(sText);
  if (const auto it = m_mapCache.find(uKey); it != m_mapCache.end()) return it->second.get();
  const Json::Value* pRoot = bInline ? &inlineRoot : nullptr;
  Json::Value fileRoot;
  if (!bInline) {
    // With a data library the file comes from there alone. Otherwise it is read directly, and only
    // for a path that starts with "$".
    if (DataLibrary::pInstance != nullptr)
      pRoot = DataLibrary::pInstance->getJson(uKey);
    else if (!sText.empty() && sText[0] == '$' && loadJsonFile(sText, fileRoot))
      pRoot = &fileRoot;
    if (pRoot == nullptr || pRoot->isNull()) {
      RW_LOG_ERROR(__FILE__, ":", __LINE__, " Failed to import file blueprint '", sText, "'");
      return nullptr;
    }
  }
  auto pData = std::make_unique<CachedBlueprint>();
  try {
    // A refusal is thrown rather than returned, so that it takes the same way out as the
    // exceptions the JSON library raises for wrongly typed members.
    if (!pRoot->isObject() || !readBlueprintVisuals(*pRoot, pData->visuals))
      throw std::runtime_error("not an object");
    pData->iVersion = intOf((*pRoot)["version"], -1);
    const Json::Value& bodies = (*pRoot)["bodies"];
    if (bodies.isArray())
      for (const Json::Value& body : bodies) {
        BlueprintBodySettings settings;
        // A body without a numeric type is static, and one without a "restricted" member is
        // restricted with all its permissions off. The names are all entered in the map, so
        // drawProperties finds a value for each.
        settings.bDynamic = body.isObject() && body["type"].isNumeric() ? body["type"].asUInt() == 0 : false;
        settings.bRestricted =
            body.isObject() && body["restricted"].isBool() ? body["restricted"].asBool() : true;
        for (const char* szName : kRestrictionNames)
          settings.mapRestrictions[szName] =
              body.isObject() && body[szName].isBool() && body[szName].asBool();
        uint32_t uChildren = 0;
        const Json::Value& childs = body.isObject() ? body["childs"] : Json::Value::nullSingleton();
        if (childs.isArray())
          for (const Json::Value& child : childs) {
            Uuid uuid;
            if (!child.isObject()) continue;
            const Json::Value& shapeId = child["shapeId"];
            // The visuals' reading has refused a blueprint whose child names no uuid.
            if (!shapeId.isString() || !Uuid::tryParse(shapeId.asString(), uuid)) continue;
            const uint32_t uFlags =
                g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->getShapeFlags(uuid) : 0u;
            // A shape this machine does not know, or one with neither cells nor any collision or
            // joint kind, stands for nothing the blueprint can hold: it is left out, said once.
            if (g_rigworkShapeManager != nullptr &&
                (!g_rigworkShapeManager->exists(uuid) || (uFlags & kHeldShapeKinds) == 0)) {
              logMissingShape(shapeId.asString());
              continue;
            }
            ++uChildren;
            // The child's cells: its size (a block's or slant's bounds, a part's own) turned by
            // its axes, from its grid position.
            const bool bCellSized = (uFlags & (ShapeFlag::Block | ShapeFlag::Slant)) != 0;
            const ShapeDefinition* pDefinition = bCellSized || g_rigworkShapeManager == nullptr
                                                     ? nullptr
                                                     : g_rigworkShapeManager->findDefinition(uuid);
            const Vec3i vPos = cellsOf(child["pos"]);
            const Vec3i vSize = bCellSized ? cellsOf(child["bounds"])
                                           : (pDefinition != nullptr ? pDefinition->m_size : Vec3i(1, 1, 1));
            const Vec3i vX = axisOf(intOf(child["xaxis"], 1), Vec3i(1, 0, 0));
            const Vec3i vZ = axisOf(intOf(child["zaxis"], 3), Vec3i(0, 0, 1));
            const Vec3i vY = crossOf(vZ, vX);
            // The three axes weighted by the size. With X on +Y and Z on +Z, Y comes out as -X, so
            // a size of (3, 1, 2) turns into (-1, 3, 2).
            const Vec3i vTurned = Vec3i(vX.x * vSize.x + vY.x * vSize.y + vZ.x * vSize.z,
                                        vX.y * vSize.x + vY.y * vSize.y + vZ.y * vSize.z,
                                        vX.z * vSize.x + vY.z * vSize.y + vZ.z * vSize.z);
            // A negative extent reaches back from the grid position, so the lower corner takes the
            // smaller of 0 and the extent and the upper corner the larger. In the example above, a
            // child at the origin fills x from -1 to 0, y from 0 to 3 and z from 0 to 2.
            pData->pPickShape->addCells(
                Vec3i(vPos.x + std::min(0, vTurned.x), vPos.y + std::min(0, vTurned.y),
                      vPos.z + std::min(0, vTurned.z)),
                Vec3i(vPos.x + std::max(0, vTurned.x), vPos.y + std::max(0, vTurned.y),
                      vPos.z + std::max(0, vTurned.z)));
            // A child that is not a block is finished here: it can be picked and counted, but does
            // not widen the block bounds. If it has a controller it is also noted for makeLights.
            if ((uFlags & ShapeFlag::Block) == 0) {
              if ((uFlags & ShapeFlag::Controller) != 0)
                pData->vecControlled.push_back(controlledPart(child, uuid));
              continue;
            }
            pData->bHasBlocks = true;
            grow(pData->vBlockMin, pData->vBlockMax,
                 Vec3i(vPos.x + std::min(0, vTurned.x), vPos.y + std::min(0, vTurned.y),
                       vPos.z + std::min(0, vTurned.z)));
            grow(pData->vBlockMin, pData->vBlockMax,
                 Vec3i(vPos.x + std::max(0, vTurned.x), vPos.y + std::max(0, vTurned.y),
                       vPos.z + std::max(0, vTurned.z)));
          }
        // Added even for a body with no child left, so that position k here is body k in the JSON.
        // refreshInlineText writes the switches back by that position.
        pData->vecBodies.push_back(std::move(settings));
        pData->vecBodyChildren.push_back(uChildren);
        pData->uChildCount += uChildren;
      }
  } catch (const std::exception& failure) {
    if (bInline)
      RW_LOG_ERROR(__FILE__, ":", __LINE__, " Exception thrown when importing inline blueprint '", sText,
                   "'");
    else
      RW_LOG_ERROR(__FILE__, ":", __LINE__, " Exception thrown when importing file blueprint '", sText, "'",
                   failure.what());
    // The half-filled data is released with its pointer and never reaches the cache.
    return nullptr;
  }
  // A blueprint without shapes stays cached: the next instance of it fails the same way.
  return m_mapCache.emplace(uKey, std::move(pData)).first->second.get();
}

// Builds the drawn record from the cached data and files it under the entity's id. A record
// already there must have been undrawn first, because the assignment to the map would drop it
// without giving back its render bodies.
void BlueprintEntityType::draw(BlueprintInstance& instance, const CachedBlueprint& data) {
  initialize();
  auto pDrawn = std::make_unique<Drawn>();
  const Mat4 entity = matrixOf(instance.transform);
  for (const BlueprintBodyVisual& body : data.visuals.vecBodies) {
    const Mat4 local(glm::translate(glm::mat4(1.0f), glm::vec3(body.origin)) *
                     glm::mat4_cast(glm::quat(body.rotation)));
    // Stored before the test for a transform manager, so entry i belongs to body i in both cases.
    pDrawn->vecLocals.push_back(local);
    if (g_rigworkTransformManager == nullptr) continue;
    // The counter only rises, so a blueprint drawn again gets new ids and cannot meet one still in
    // use.
    const uint32_t uTransformId = kFirstTransformId + m_uNextTransformId++;
    const uint32_t uIndex =
        g_rigworkTransformManager->createTransform(uTransformId, TransformKind_Custom, Mat4(entity * local));
    pDrawn->vecTransformIds.push_back(uTransformId);
    pDrawn->vecTransformIndices.push_back(uIndex);
    const uint32_t uBody = m_pGroup->addBody(rend::BodyKind_Moving);
    // The transform is already recorded at this point, so undraw destroys it even when the group
    // gave no body.
    if (uBody == rend::kInvalidRenderId) continue;
    pDrawn->vecBodies.push_back(uBody);
    m_pGroup->setTransformIndex(uBody, uIndex);
    if (body.pGrid) m_pGroup->setShapeGrid(uBody, body.pGrid);
    for (const BlueprintPartVisual& part : body.vecParts) {
      const bool bSlant = (part.uFlags & BlueprintPartVisual::kSlant) != 0;
      const uint64_t uShape = rend::addPart(
          *m_pGroup, uBody, part.uuid, part.position, part.rotation, Vec3(part.size), part.uColor,
          rend::partKindFlags((part.uFlags & BlueprintPartVisual::kJoint) != 0, bSlant));
      if (uShape != rend::kInvalidShapeRenderId) m_pGroup->bindShapeAnimation(uShape, false);
    }
  }
  makeLights(*pDrawn, data);
  // Picked by its children's boxes, at the entity's placement.
  pDrawn->pShape = data.pPickShape;
  pDrawn->pObject = std::make_unique<btCollisionObject>();
  pDrawn->pObject->setCollisionShape(&pDrawn->pShape->compound);
  // The cast to the base matters: the pointer is stored as void, and a reader must cast it back to
  // exactly this type, whose address may differ from that of the derived object.
  pDrawn->pObject->setUserPointer(static_cast<EntityTypeI*>(this));
  pDrawn->pObject->setUserIndex(int(instance.uEntityId));
  // Its kind's group for the click's pick, and group 2, which placement rays meet: what is placed
  // lands on a blueprint as on the ground.
  if (btCollisionWorld* pWorld = pickingWorld())
    pWorld->addCollisionObject(pDrawn->pObject.get(), int(getKindMask(instance.uEntityId) | kPlacementGroup),
                               -1);
  // Filed before placeDrawn is called, because that looks the record up by id. The collision
  // object entered the world without a placement and gets it there, together with its updated box.
  m_mapDrawn[instance.uEntityId] = std::move(pDrawn);
  placeDrawn(instance.uEntityId, instance.transform);
}

void BlueprintEntityType::makeLights(Drawn& drawn, const CachedBlueprint& data) {
  if (g_rigworkShapeManager == nullptr) return;
  // Controllers are created with an id provider. If the program has none, a temporary one is made
  // on first use and kept for later blueprints.
  if (g_rigworkUniqueIdProvider == nullptr && !m_pIds) m_pIds = std::make_unique<TempUniqueIdProvider>();
  IUniqueIdProvider& ids = g_rigworkUniqueIdProvider != nullptr
                               ? static_cast<IUniqueIdProvider&>(*g_rigworkUniqueIdProvider)
                               : static_cast<IUniqueIdProvider&>(*m_pIds);
  for (const ControlledPart& part : data.vecControlled) {
    const ShapeDefinition* pDefinition = g_rigworkShapeManager->findDefinition(part.uuid);
    // A program that registered no controller classes (a tool's) shows the parts without their lights.
    if (pDefinition == nullptr || pDefinition->m_eControllerType != ControllerType_SpotLight ||
        !ControllerRegistry::hasConstructor(pDefinition->m_eControllerType))
      continue;
    const std::shared_ptr<ControllerBase> pController =
        g_rigworkShapeManager->createController(part.uuid, ids);
    auto* pLight = dynamic_cast<LightController*>(pController.get());
    if (pLight == nullptr) continue;
    // The definition comes first and the blueprint's saved settings go over it, and only then is
    // the preview set up from the result.
    pLight->loadDefinition(pDefinition->m_controllerData);
    // A failure in one light's settings is caught here, so that the remaining lights and the
    // blueprint itself are still made.
    try {
      if (!part.controller.isNull())
        pLight->readJson(part.controller, 1, data.iVersion, BlueprintConnections{});
    } catch (const std::exception& failure) {
      RW_LOG_ERROR(__FILE__, ":", __LINE__, " The light {", part.uuid.toString(),
                   "} keeps its default settings: ", failure.what());
    }
    pLight->setupPreview(part.uuid, part.uColor);
    // A light that ends up without an effect is dropped with its controller, so the records in
    // vecLights have one when they are added.
    if (pLight->m_pEffect) drawn.vecLights.push_back({pController, part.local});
  }
}

// Moves what is drawn to the instance's new placement. Lights are left out, as updateLights works
// out their positions from the instance itself.
void BlueprintEntityType::placeDrawn(uint32_t uId, const Transform& transform) {
  const auto it = m_mapDrawn.find(uId);
  if (it == m_mapDrawn.end() || !it->second) return;
  Drawn& drawn = *it->second;
  const Mat4 entity = matrixOf(transform);
  if (g_rigworkTransformManager != nullptr)
    for (size_t i = 0; i < drawn.vecTransformIndices.size() && i < drawn.vecLocals.size(); ++i)
      g_rigworkTransformManager->setTransform(drawn.vecTransformIndices[i],
                                              Mat4(entity * drawn.vecLocals[i]));
  const Vec3& vCentre = transform.getPosition();
  const Quat& q = transform.getRotation();
  // Bullet's quaternion takes w last, whereas Quat's constructor takes it first.
  drawn.pObject->setWorldTransform(
      btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(vCentre.x, vCentre.y, vCentre.z)));
  btCollisionWorld* pWorld = pickingWorld();
  // Without a broadphase handle the object is in no world, and there is no box to update.
  if (pWorld != nullptr && drawn.pObject->getBroadphaseHandle() != nullptr)
    pWorld->updateSingleAabb(drawn.pObject.get());
}

// Unknown ids are ignored, so this may be called for an instance that was never drawn.
void BlueprintEntityType::undraw(uint32_t uId) {
  const auto it = m_mapDrawn.find(uId);
  if (it == m_mapDrawn.end()) return;
  if (Drawn* pDrawn = it->second.get()) {
    if (m_pGroup)
      for (uint32_t uBody : pDrawn->vecBodies)
        m_pGroup->removeBody(uBody);
    if (g_rigworkTransformManager != nullptr)
      for (uint32_t uTransformId : pDrawn->vecTransformIds)
        g_rigworkTransformManager->destroyTransform(uTransformId, TransformKind_Custom);
    btCollisionWorld* pWorld = pickingWorld();
    // The world keeps a plain pointer to the object, so it has to be taken out before the erase
    // below destroys it.
    if (pDrawn->pObject && pWorld != nullptr && pDrawn->pObject->getBroadphaseHandle() != nullptr)
      pWorld->removeCollisionObject(pDrawn->pObject.get());
  }
  m_mapDrawn.erase(it);
}

bool BlueprintEntityType::create(EntityCreateArgs& args, PrefabStack /*prefabStack*/) {
  markIconsChanged();
  const auto* pPayload = args.payloadAs<EntityCreateArgs::Blueprint>();
  if (pPayload == nullptr) {
    RW_ASSERT_TEXT("pBlueprintCreateArgs");
    return false;
  }
  BlueprintInstance instance;
  std::string sText = pPayload->pathOrJson;
  LoadedShape shape;
  // May replace sText, so from here on the local copy is used and not the payload's text.
  const CachedBlueprint* pData = load(sText, shape);
  if (pData == nullptr) return false;
  if (pData->uChildCount == 0) {
    RW_LOG_ERROR(__FILE__, ":", __LINE__, " No shapes found in blueprint '", sText, "', ");
    return false;
  }
  instance.uEntityId = args.id;
  instance.iSortingIndex = pPayload->sortingIndex;
  instance.tags = pPayload->tags;
  instance.uSourceKind = shape.uSourceKind;
  instance.shapeUuid = shape.uuid;
  // A part's controller name tags the shape, so that scripts find it by name.
  if (!shape.sControllerName.empty()) instance.tags.insert(shape.sControllerName);
  // Exactly one of the two is filled, and the source kind tells which.
  if (instance.uSourceKind == BlueprintInstance::kFileSource)
    instance.sPath = sText;
  else
    instance.sJson = sText;
  // Copied, not referenced: the user edits these switches for one instance, and the cache may be
  // emptied while it lives.
  instance.vecBodySettings = pData->vecBodies;
  instance.vecBodyChildren = pData->vecBodyChildren;
  instance.uChildCount = pData->uChildCount;
  instance.bHasBlocks = pData->bHasBlocks;
  instance.vBlockMin = pData->vBlockMin;
  instance.vBlockMax = pData->vBlockMax;
  // An inline blueprint keeps the text it was given until its switches change.
  instance.uInlineDigest = inlineDigest(instance);
  placeByCells(pData->visuals, instance.bounds, instance.pivot);
  // The placement drops the scale, while createTransform keeps what was given, unchanged by later
  // moves.
  instance.transform = Transform(args.transform.getPosition(), args.transform.getRotation(), Vec3(1.0f));
  instance.createTransform = args.transform;
  // Reached only once the new blueprint has been read and found to have shapes, so a failed
  // replacement leaves the old instance standing. Its drawn record must go before draw files the
  // new one.
  if (m_mapInstances.count(args.id) != 0) {
    RW_LOG_COLOUR(7, UTILS::LogFlag::Default, "Blueprint with id ", args.id, " already exists. Replacing");
    undraw(args.id);
  }
  // Has to come before the next line, which moves the instance's contents away.
  draw(instance, *pData);
  m_mapInstances[args.id] = std::move(instance);
  markModified(ChangeFlag::Entities);
  return true;
}

void BlueprintEntityType::destroy(uint32_t uId, bool /*bDetachLinks*/) {
  markIconsChanged();
  if (m_mapInstances.count(uId) == 0) {
    RW_ASSERT_TEXT("pBlueprintInstance");
    return;
  }
  undraw(uId);
  m_mapInstances.erase(uId);
  markModified(ChangeFlag::Entities);
}

// Asserts on an unknown id, so it is for callers that expect the entity to exist; findInstance is
// the quiet lookup.
const BlueprintInstance* BlueprintEntityType::find(uint32_t uId) const {
  const auto it = m_mapInstances.find(uId);
  if (it != m_mapInstances.end()) return &it->second;
  RW_ASSERT_TEXT("pBlueprintInstance");
  return nullptr;
}

// The object belongs to the drawn record, so the pointer ends with undraw, which also happens on a
// replacement or reload.
const btCollisionObject* BlueprintEntityType::getPickingObject(uint32_t uId) const {
  const auto it = m_mapDrawn.find(uId);
  return it != m_mapDrawn.end() && it->second ? it->second->pObject.get() : nullptr;
}

// The cast needs no test because makeLights stores nothing but light controllers in this list.
std::vector<const Effect*> BlueprintEntityType::getLightEffects(uint32_t uId) const {
  std::vector<const Effect*> vecEffects;
  const auto it = m_mapDrawn.find(uId);
  if (it != m_mapDrawn.end() && it->second)
    for (const Drawn::Light& light : it->second->vecLights)
      vecEffects.push_back(static_cast<const LightController*>(light.pController.get())->m_pEffect.get());
  return vecEffects;
}

size_t BlueprintEntityType::getRenderBodyCount(uint32_t uId) const {
  const auto it = m_mapDrawn.find(uId);
  return it != m_mapDrawn.end() && it->second ? it->second->vecBodies.size() : 0;
}

std::string BlueprintEntityType::getName(uint32_t uId) const {
  const BlueprintInstance* pInstance = find(uId);
  if (pInstance == nullptr) return "<Null Blueprint>";
  if (pInstance->uSourceKind == BlueprintInstance::kFileSource)
    return FileUtil::getFileNameWithoutExtension(pInstance->sPath);
  // The item's title in the player's language, else the shape's name, else its uuid.
  std::string sName;
  if (g_rigworkInventoryItemDescriptions != nullptr) {
    // The texts answer with a fixed placeholder when they lack the item. It is cleared here so
    // that the shape's name gets its turn.
    sName = g_rigworkInventoryItemDescriptions->getTitle(pInstance->shapeUuid);
    if (sName == InventoryItemDescriptions::kMissingItemText) sName.clear();
  }
  if (sName.empty() && g_rigworkShapeManager != nullptr && !pInstance->shapeUuid.isNil())
    sName = g_rigworkShapeManager->getShapeName(pInstance->shapeUuid);
  return sName.empty() ? pInstance->shapeUuid.toString() : sName;
}

Transform BlueprintEntityType::getPivotWorldTransform(uint32_t uId) const {
  const BlueprintInstance* pInstance = find(uId);
  // The pivot is an offset in blueprint space, so it is applied after the instance's placement and
  // turns with it.
  return pInstance ? Transform(pInstance->transform, pInstance->pivot) : Transform();
}

void BlueprintEntityType::setPivotWorldTransform(uint32_t uId, const Transform& transform) {
  markIconsChanged();
  const BlueprintInstance* pInstance = find(uId);
  if (pInstance == nullptr) return;
  // Negating the position is a full inverse only because the pivot has neither rotation nor scale.
  // Unturned, with the pivot at 0.5 and 3 asked for, the origin goes to 2.5, and
  // getPivotWorldTransform returns 3 again.
  const Transform inverse(-pInstance->pivot.getPosition(), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  setTransform(uId, Transform(transform, inverse));
}

Transform BlueprintEntityType::getTransform(uint32_t uId) const {
  const BlueprintInstance* pInstance = find(uId);
  return pInstance ? pInstance->transform : Transform();
}

void BlueprintEntityType::setTransform(uint32_t uId, const Transform& transform) {
  markIconsChanged();
  const auto it = m_mapInstances.find(uId);
  if (it == m_mapInstances.end()) {
    RW_ASSERT_TEXT("pBlueprintInstance");
    return;
  }
  // The rotation is normalised and the scale reset, so repeated turning does not build up errors
  // and matrixOf loses nothing by ignoring the scale.
  const Transform placed(transform.getPosition(), glm::normalize(transform.getRotation()), Vec3(1.0f));
  // An unchanged placement returns here and so does not mark the tile as modified.
  if (it->second.transform == placed) return;
  it->second.transform = placed;
  placeDrawn(uId, placed);
  markModified(ChangeFlag::Transforms);
}

Transform BlueprintEntityType::getCreatePivotTransform(uint32_t uId) const {
  const BlueprintInstance* pInstance = find(uId);
  // Based on the placement given to create, so it stays put while the entity is being moved.
  return pInstance ? Transform(pInstance->createTransform, pInstance->pivot) : Transform();
}

Transform BlueprintEntityType::getCreateTransform(uint32_t uId) const {
  const BlueprintInstance* pInstance = find(uId);
  return pInstance ? pInstance->createTransform : Transform();
}

// The box is in blueprint space and not turned or moved with the instance; a caller wanting world
// bounds must apply the transform.
bool BlueprintEntityType::getBounds(uint32_t uId, Aabb& box) const {
  const BlueprintInstance* pInstance = find(uId);
  if (pInstance == nullptr) return false;
  box = pInstance->bounds;
  return true;
}

void* BlueprintEntityType::findInstance(uint32_t uId) const {
  const auto it = m_mapInstances.find(uId);
  return it != m_mapInstances.end() ? const_cast<BlueprintInstance*>(&it->second) : nullptr;
}

bool BlueprintEntityType::makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const {
  const auto it = m_mapInstances.find(uId);
  if (it == m_mapInstances.end()) {
    RW_ASSERT_TEXT("pBlueprintInstance");
    return false;
  }
  const BlueprintInstance& instance = it->second;
  // Needed before storedText is read, as the text may still hold the switches from before the last
  // edit.
  refreshInlineText(instance);
  args = EntityCreateArgs::makeBlueprint(instance.transform, instance.storedText(), 0, instance.tags);
  return true;
}

// Adds the instance's sorting index to the creation arguments, which makeCreateArgs does not take
// over from the instance.
bool BlueprintEntityType::makeRecordArgs(uint32_t uId, EntityCreateArgs& args) const {
  if (!makeCreateArgs(uId, args)) return false;
  if (auto* pPayload = args.payloadAs<EntityCreateArgs::Blueprint>())
    pPayload->sortingIndex = m_mapInstances.at(uId).iSortingIndex;
  return true;
}

// Applies to blueprints from a file with at least one static body; inline ones may be moved in any
// case. An unknown id counts as restricted.
bool BlueprintEntityType::isTransformRestricted(uint32_t uId) const {
  const BlueprintInstance* pInstance = find(uId);
  if (pInstance == nullptr) return true;
  if (pInstance->uSourceKind != BlueprintInstance::kFileSource) return false;
  return std::any_of(pInstance->vecBodySettings.begin(), pInstance->vecBodySettings.end(),
                     [](const BlueprintBodySettings& body) { return !body.bDynamic; });
}

void BlueprintEntityType::drawProperties(uint32_t uId, WidgetLayout& layout) {
  const auto it = m_mapInstances.find(uId);
  if (it == m_mapInstances.end()) {
    RW_ASSERT_TEXT("pBlueprintInstance");
    return;
  }
  BlueprintInstance& instance = it->second;
  // Captures the id and looks the instance up again, because it may have been destroyed or
  // replaced by the time a switch is clicked. The text is refreshed at once, and the tile is
  // marked without change bits.
  const auto changed = [this, uId](bool) {
    if (const auto found = m_mapInstances.find(uId); found != m_mapInstances.end())
      refreshInlineText(found->second);
    markModified(0);
  };
  // Only its address is passed on, and a static has the same one on each call.
  static const char s_szBodies = 0;
  // One switch for every blueprint: opened for one, the restrictions show for all.
  static bool s_bRestrictionsOpen = false;
  layout.sectionHeader(&s_szBodies, "BODIES");
  if (layout.foldout("Restrictions", &s_bRestrictionsOpen)) {
    for (size_t k = 0; k < instance.vecBodySettings.size(); ++k) {
      BlueprintBodySettings& body = instance.vecBodySettings[k];
      const uint32_t uChildren = k < instance.vecBodyChildren.size() ? instance.vecBodyChildren[k] : 0;
      layout.checkBox("Dynamic (" + std::to_string(uChildren) + ")", &body.bDynamic, changed);
      layout.checkBox("Restricted ", &body.bRestricted, changed);
      // The single restrictions mean nothing for an unrestricted body and are hidden then. Their
      // values stay in the map and return when the body is restricted again.
      if (body.bRestricted)
        for (const char* szName : kRestrictionNames)
          layout.checkBox(toDisplayName(szName), &body.mapRestrictions[szName], changed);
    }
  }
  // An inline blueprint has no file to save to, so it ends here with its switches.
  if (instance.uSourceKind != BlueprintInstance::kFileSource) return;
  layout.intField("Sorting Index", &instance.iSortingIndex, -255, 255);
  layout.button("Save Changes", &instance.sPath, [this, uId] { saveChanges(uId); });
}

std::vector<uint32_t> BlueprintEntityType::reloadBlueprints(const std::string& sPattern) {
  std::vector<std::string> vecPieces;
  size_t uStart = 0;
  // Cuts the pattern at its stars: "Houses*.blueprint" gives "Houses" and ".blueprint", and a
  // pattern without a star stays one piece.
  for (size_t uStar = sPattern.find('*');; uStar = sPattern.find('*', uStart)) {
    vecPieces.push_back(
        sPattern.substr(uStart, uStar == std::string::npos ? std::string::npos : uStar - uStart));
    if (uStar == std::string::npos) break;
    uStart = uStar + 1;
  }
  const auto matches = [&vecPieces](const std::string& sPath) {
    // The pieces must occur in order without overlapping, and anything may stand before, between
    // and after them. An empty piece is found wherever the search stands, so an empty pattern
    // matches every path.
    size_t uAt = 0;
    for (const std::string& sPiece : vecPieces) {
      const size_t uFound = sPath.find(sPiece, uAt);
      if (uFound == std::string::npos) return false;
      uAt = uFound + sPiece.size();
    }
    return true;
  };
  // The arguments are gathered first, since removing and creating would change the map while it is
  // being walked. They hold the current placement, so that also becomes the new creation
  // placement.
  std::vector<EntityCreateArgs> vecArgs;
  for (const auto& [uId, instance] : m_mapInstances)
    if (instance.uSourceKind == BlueprintInstance::kFileSource && matches(instance.sPath)) {
      vecArgs.push_back(
          EntityCreateArgs::makeBlueprint(instance.transform, instance.sPath, 0, instance.tags));
      vecArgs.back().id = uId;
    }
  for (const EntityCreateArgs& args : vecArgs) {
    undraw(args.id);
    m_mapInstances.erase(args.id);
  }
  std::vector<uint32_t> vecIds;
  // Returns the ids that were made again under their old number. An id left out belongs to a
  // blueprint that could not be read, and its instance is gone from the map.
  for (EntityCreateArgs& args : vecArgs)
    if (create(args, {})) vecIds.push_back(args.id);
  return vecIds;
}

void BlueprintEntityType::saveChanges(uint32_t uId) {
  const BlueprintInstance* pInstance = find(uId);
  if (pInstance == nullptr || pInstance->uSourceKind != BlueprintInstance::kFileSource) return;
  // Copied because the reload below destroys the instance that owns it.
  const std::string sPath = pInstance->sPath;
  std::string sText;
  exportEntityBlueprints(sText, {Entity{uId, this}}, sPath, 0);
  // Both kept copies, the cache entry and the data library's, must go before the reload, or the
  // instances would be made again from the content before the save.
  m_mapCache.erase(textKey(sPath));
  if (DataLibrary::pInstance != nullptr) DataLibrary::pInstance->removeFile(sPath);
  reloadBlueprints(sPath);
}

void BlueprintEntityType::updateLights() {
  // Skipped when nothing is drawn.
  if (g_rigworkTransformManager != nullptr && !m_mapDrawn.empty()) g_rigworkTransformManager->uploadBuffers();
  for (const auto& [uId, pDrawn] : m_mapDrawn) {
    if (!pDrawn || pDrawn->vecLights.empty()) continue;
    const auto it = m_mapInstances.find(uId);
    if (it == m_mapInstances.end()) continue;
    const glm::mat4 entity = glm::mat4(matrixOf(it->second.transform));
    for (const Drawn::Light& light : pDrawn->vecLights) {
      const auto* pLight = static_cast<const LightController*>(light.pController.get());
      if (!pLight->m_pEffect) continue;
      // The part's placement in the blueprint comes first, then the entity's, so a moved blueprint
      // carries its lights along at the next call.
      const glm::mat4 placed = entity * glm::mat4(light.local);
      pLight->m_pEffect->setPosition(Vec3(placed[3]));
      // Reading a quaternion from the upper 3 by 3 part needs a pure rotation. That holds because
      // matrixOf leaves out the scale and the part's axes have unit length.
      pLight->m_pEffect->setRotation(Quat(glm::quat_cast(glm::mat3(placed))));
    }
  }
  rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance();
  if (pDrawer == nullptr) return;
  for (const BlueprintDebugBox& box : blueprintDebugBoxes()) {
    const Vec4 vColour(box.vColour.x, box.vColour.y, box.vColour.z, 1.0f);
    const Vec3 a = box.vMin, b = box.vMax;
    // Corners 0 to 3 go round the lower face and 4 to 7 round the upper one in the same order, so
    // corner i + 4 stands directly above corner i.
    const Vec3 arrCorners[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                                {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
    // Each pass draws one lower edge, one upper edge and one upright, which makes the twelve edges
    // in four passes. The remainder closes the ring by joining corner 3 to corner 0.
    for (int i = 0; i < 4; ++i) {
      pDrawer->drawLine(arrCorners[i], arrCorners[(i + 1) % 4], vColour);
      pDrawer->drawLine(arrCorners[4 + i], arrCorners[4 + (i + 1) % 4], vColour);
      pDrawer->drawLine(arrCorners[i], arrCorners[4 + i], vColour);
    }
  }
}

} // namespace plotsmith

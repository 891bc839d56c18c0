// What scripts can reach, by name: per namespace the functions and constants of bv.<name> (and the
// names or list entries of each constant table), per kind the methods and metamethods of its
// metatable and its members, as a host's VM and a joined machine's VM register them. Both sides
// must register the same names (whether a call may run is decided per call), each listed namespace,
// constant table and kind exactly the names below, and every one registered is listed: nothing
// missing, nothing extra.
#include "support/ScriptManagerFixture.h"

#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiValues.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace script_api_names_test {

namespace {

using Names = std::set<std::string>;

// The key is the name under bv. A constant table appears here by its key alone, such as types in
// physics, and its contents are checked through kConstants. These lists are separate from those of
// the kinds: bv.shape has createPart, which the Shape kind lacks, and the kind has replaceShape,
// which bv.shape lacks. Sets compare without regard to order, so an entry may stand anywhere, and
// a name entered twice goes unnoticed.
const std::map<std::string, Names> kNamespaces = {
    {"vec3", {"new",     "zero",    "one",       "getX",          "getY",       "getZ",  "setX",
              "setY",    "setZ",    "normalize", "safeNormalize", "dot",        "cross", "length",
              "length2", "lerp",    "bezier2",   "bezier3",       "min",        "max",   "rotateX",
              "rotateY", "rotateZ", "rotate",    "getRotation",   "closestAxis"}},
    {"quat",
     {"new", "identity", "angleAxis", "getX", "getY", "getZ", "getW", "setX", "setY", "setZ", "setW",
      "inverse", "round90", "lookRotation", "slerp", "fromEuler", "getRight", "getUp", "getAt"}},
    {"color", {"new", "getR", "getG", "getB", "getA", "setR", "setG", "setB", "setA"}},
    {"uuid", {"new", "getNil", "generateRandom", "generateNamed", "isNil"}},
    {"json", {"open", "save", "fileExists", "parseJsonString", "writeJsonString"}},
    {"noise",
     {"simplexNoise1d", "simplexNoise2d", "intNoise2d", "floatNoise2d", "perlinNoise2d", "octaveNoise2d",
      "randomRange", "randomNormalDistribution", "gunSpread"}},
    {"util",
     {"clamp", "lerp", "bezier2", "bezier3", "positiveModulo", "smoothstep", "smootherstep", "easing",
      "axesToQuat"}},
    {"log", {"info", "warning", "error"}},
    {"challenge",
     {"start", "stop", "hasStarted", "levelCompleted", "getCompletionTime", "getSaveData",
      "resolveContentPath", "isMasterWrencherTrial", "takePicture", "takePicturesForMenu",
      "removeCreationFile"}},
    {"unit", {"createUnit", "getAllUnits"}},
    {"pathNode", {"createPathNode"}},
    {"pathfinder", {"getPath", "getSortedNodes", "conditionProperty"}},
    {"body",
     {"getId",
      "getCreationId",
      "getMass",
      "getWorldPosition",
      "getWorldRotation",
      "getVelocity",
      "getAngularVelocity",
      "getShapes",
      "getCreationShapes",
      "getCreationBodies",
      "getCreationsFromBodies",
      "hasChanged",
      "getAllBodies",
      "createBody",
      "getCenterOfMassPosition",
      "isDynamic",
      "isStatic",
      "isOnLift",
      "isDestructable",
      "setDestructable",
      "isBuildable",
      "setBuildable",
      "isPaintable",
      "setPaintable",
      "isConnectable",
      "setConnectable",
      "isLiftable",
      "setLiftable",
      "isUsable",
      "setUsable",
      "isErasable",
      "setErasable",
      "isConvertibleToDynamic",
      "setConvertibleToDynamic"}},
    {"player", {"getAllPlayers", "placeLift", "removeLift"}},
    {"container", {"getSize",          "getMaxStackSize", "setItem",
                   "getItem",          "hasChanged",      "isEmpty",
                   "canCollect",       "canSpend",        "setFilters",
                   "beginTransaction", "endTransaction",  "abortTransaction",
                   "getFirstItem",     "getId",           "quantity",
                   "totalQuantity",    "itemUuid",        "swap",
                   "spendFromSlot",    "spend",           "collectToSlot",
                   "collect",          "moveAll",         "moveAllToCarryContainer"}},
    {"effect", {"playEffect", "playHostedEffect", "createEffect", "createEffect2D", "estimateSize"}},
    {"debris", {"createDebris"}},
    {"construction", {"buildBlock", "validateLocalPosition", "constants"}},
    {"menuCreation", {"load", "save"}},
    {"scriptableObject", {"createScriptableObject"}},
    {"portal", {"createPortal", "destroy", "addWorldPortalHook", "popWorldPortalHook"}},
    {"interactable",
     {"getId",
      "getType",
      "getColorNormal",
      "getColorHighlight",
      "getMaxParentCount",
      "getMaxChildCount",
      "isActive",
      "setActive",
      "getPower",
      "setPower",
      "getPublicData",
      "setPublicData",
      "getShape",
      "getConnectionInputType",
      "getConnectionOutputType",
      "getBody",
      "getSingleParent",
      "getParents",
      "getChildren",
      "getJoints",
      "getBearings",
      "getPistons",
      "getPoseWeight",
      "setPoseWeight",
      "getGlowMultiplier",
      "setGlowMultiplier",
      "getUvFrameIndex",
      "setUvFrameIndex",
      "hasAnim",
      "setAnimProgress",
      "setAnimEnabled",
      "getAnimDuration",
      "getLocalBonePosition",
      "getWorldBonePosition",
      "getContainer",
      "connect",
      "disconnect",
      "addContainer",
      "removeContainer",
      "setParams",
      "types",
      "connectionType",
      "actions",
      "steering"}},
    {"shape",
     {"getId",
      "getShapeUuid",
      "getColor",
      "setColor",
      "getMass",
      "getBuoyancy",
      "getMaterial",
      "getWorldPosition",
      "getLocalPosition",
      "getVelocity",
      "getXAxis",
      "getYAxis",
      "getZAxis",
      "getAt",
      "getRight",
      "getUp",
      "transformPoint",
      "transformLocalPoint",
      "transformRotation",
      "transformDirection",
      "getBoundingBox",
      "getBody",
      "getInteractable",
      "destroyPart",
      "getWorldRotation",
      "getLocalRotation",
      "createPart",
      "createBlock",
      "createJoint",
      "uuidExists",
      "getMaterialId",
      "getIsHarvest",
      "getIsStackable",
      "getShapeTypeColor",
      "destroyShape",
      "getShapeTitle",
      "getShapeDescription",
      "getShapeIcon",
      "shapeExists",
      "shapesInSphere",
      "getNeighbours",
      "getPipedNeighbours"}},
    {"character", {"createCharacter", "preloadRenderables"}},
    {"cell",
     {"getNodesByTag", "getNodesByTags", "getInteractablesByTag", "getInteractablesByTags",
      "getInteractablesByUuid", "getInteractablesByAnyUuid", "getHarvestables", "getTags"}},
    {"storage", {"save", "saveAndSync", "load"}},
    {"debugDraw",
     {"addArrow", "removeArrow", "addSphere", "removeSphere", "addTransform", "removeTransform", "clear"}},
    {"builderGuide", {"createBuilderGuide", "destroy"}},
    {"melee", {"meleeAttack"}},
    // sendToSelf is the test fixture's own.
    {"event",
     {"sendToSelf", "sendToGame", "sendToWorld", "sendToUnit", "sendToPlayer", "sendToCharacter",
      "sendToHarvestable", "sendToInteractable", "sendToScriptableObject", "sendToTool"}},
    {"world",
     {"createWorld", "loadWorld", "destroyWorld", "getCurrentWorld", "getId", "isIndoor", "loadCell",
      "reloadCell", "getDirtySpheres", "getLegacyCreativeWorld", "ids"}},
    {"areaTrigger",
     {"createBox", "createBoxWater", "createAttachedBox", "createSphere", "createAttachedSphere", "destroy",
      "filter"}},
    {"harvestable",
     {"getId",
      "getType",
      "getName",
      "getMaterial",
      "getMaterialId",
      "destroy",
      "create",
      "createHarvestable",
      "getPosition",
      "getRotation",
      "getPoseWeight",
      "setPoseWeight",
      "getColor",
      "setColor",
      "getUvFrameIndex",
      "setUvFrameIndex",
      "setParams",
      "getPublicData",
      "setPublicData",
      "getClientPublicData",
      "setClientPublicData"}},
    {"ai",
     {"getClosestVisiblePlayerCharacter", "getClosestVisibleCharacterType", "getClosestVisibleTeamOpponent",
      "getClosestVisibleCrop", "getClosestTree", "getRandomCreationPosition", "getBreachablePosition",
      "getAimPosition", "isReachable", "directPathAvailable"}},
    {"projectile",
     {"getProjectileMass", "playerFire", "shapeFire", "solveBallisticArc", "projectileAttack",
      "customProjectileAttack", "shapeProjectileAttack", "shapeCustomProjectileAttack",
      "harvestableProjectileAttack", "harvestableCustomProjectileAttack"}},
    {"creation", {"exportToString", "exportToTable", "importFromString", "importFromFile"}},
    {"game",
     {"getServerTick", "getCurrentTick", "setLimitedInventory", "getLimitedInventory",
      "setEnableRestrictions", "getEnableRestrictions", "setEnableAmmoConsumption",
      "getEnableAmmoConsumption", "setEnableFuelConsumption", "getEnableFuelConsumption", "setEnableUpgrade",
      "getEnableUpgrade", "setEnableAggro", "getEnableAggro", "bindChatCommand", "setTimeOfDay",
      "getTimeOfDay", "getDifficulty"}},
    {"item",
     {"getShapeOffset", "getQualityLevel", "getPlantable", "getEdible", "getCharacterShape", "isTool",
      "isBlock", "isPart", "isJoint", "isHarvestablePart", "getPlantableUuids", "getInteractablesUuidsOfType",
      "getShapeSize", "getShapeDefaultColor", "isBlueprintShape", "getFeatureData"}},
    {"physics",
     {"raycast", "raycastTarget", "spherecast", "multicast", "distanceRaycast", "applyImpulse", "applyTorque",
      "explode", "setGravity", "getGravity", "getGroundMaterial", "sphereContactCount", "getSphereContacts",
      "types", "filter"}},
    {"cullSphereGroup", {"newCullSphereGroup"}},
    {"joint",
     {"createPart",
      "createBlock",
      "getId",
      "getShapeUuid",
      "getWorldPosition",
      "getLocalPosition",
      "getWorldRotation",
      "getLocalRotation",
      "getBoundingBox",
      "getSticky",
      "getXAxis",
      "getYAxis",
      "getZAxis",
      "getType",
      "getShapeA",
      "getShapeB",
      "getColor",
      "setColor",
      "getAngle",
      "getAngularVelocity",
      "getAppliedImpulse",
      "isReversed",
      "setMotorVelocity",
      "setTargetAngle",
      "getLength",
      "setTargetLength",
      "types"}},
};

// The key is the name under which the kind's metatable is registered, and collect() uses it to
// fetch that table, so a misspelt key shows up as a kind without a metatable. Metamethods are
// listed beside the methods because both are string keys of the same table. The __typeid key is
// taken out by collect() and must not be listed here. A new method on a kind needs its name added
// here, and a second time in kNamespaces if bv offers it too.
const std::map<std::string, Names> kKindFunctions = {
    {"Vec3", {"normalize", "safeNormalize", "dot",     "cross",      "length",  "length2",   "min",   "max",
              "rotateX",   "rotateY",       "rotateZ", "rotate",     "__add",   "__sub",     "__mul", "__div",
              "__unm",     "__lt",          "__eq",    "__tostring", "__index", "__newindex"}},
    {"Quat", {"__mul", "__eq", "__index", "__newindex"}},
    {"Color",
     {"getHexStr", "__add", "__sub", "__mul", "__div", "__eq", "__tostring", "__index", "__newindex"}},
    {"Uuid", {"isNil", "__eq", "__tostring", "__index", "__newindex"}},
    {"Unit",
     {"destroy", "getId", "setWhiskerData", "setHearingData", "createState", "setMovementDirection",
      "setFacingDirection", "setMovementType", "setWantsJump", "getCurrentMovementDirection",
      "getCurrentFacingDirection", "getPublicData", "setPublicData", "sendCharacterEvent", "getCharacter",
      "__index", "__newindex", "__eq"}},
    {"PathNode", {"destroy", "connect", "getPosition", "__index", "__newindex", "__eq"}},
    {"CullSphereGroup",
     {"addSphere", "removeSphere", "getOverlaps", "getDelta", "leave", "__index", "__newindex", "__eq",
      "__gc"}},
    {"Body",
     {"getId",
      "getCreationId",
      "getMass",
      "getWorldPosition",
      "getVelocity",
      "getAngularVelocity",
      "getShapes",
      "getInteractables",
      "getJoints",
      "getCreationShapes",
      "getCreationJoints",
      "getCreationBodies",
      "createPart",
      "createBlock",
      "hasChanged",
      "isDynamic",
      "isStatic",
      "isOnLift",
      "isDestructable",
      "setDestructable",
      "isBuildable",
      "setBuildable",
      "isPaintable",
      "setPaintable",
      "isConnectable",
      "setConnectable",
      "isLiftable",
      "setLiftable",
      "isUsable",
      "setUsable",
      "isErasable",
      "setErasable",
      "isConvertibleToDynamic",
      "setConvertibleToDynamic",
      "getAllSeatedCharacter",
      "getCenterOfMassPosition",
      "getWorld",
      "getLocalAabb",
      "getWorldAabb",
      "transformPoint",
      "__index",
      "__newindex",
      "__eq"}},
    {"Joint",
     {"createPart",
      "createBlock",
      "getId",
      "getShapeUuid",
      "getWorldPosition",
      "getLocalPosition",
      "getWorldRotation",
      "getLocalRotation",
      "getBoundingBox",
      "getSticky",
      "getXAxis",
      "getYAxis",
      "getZAxis",
      "getType",
      "getShapeA",
      "getShapeB",
      "getColor",
      "setColor",
      "getAngle",
      "getAngularVelocity",
      "getAppliedImpulse",
      "isReversed",
      "setMotorVelocity",
      "setTargetAngle",
      "getLength",
      "setTargetLength",
      "__index",
      "__newindex",
      "__eq"}},
    {"Effect",
     {"getId",
      "start",
      "stop",
      "stopBreakSustain",
      "stopImmediate",
      "destroy",
      "isPlaying",
      "isDone",
      "setPosition",
      "setScale",
      "setVelocity",
      "setRotation",
      "setOffsetPosition",
      "setOffsetRotation",
      "setParameter",
      "getCameraPosition",
      "getCameraRotation",
      "getCameraFov",
      "hasActiveCamera",
      "bindEventCallback",
      "clearEventCallbacks",
      "setWorld",
      "setTimeOfDay",
      "setAutoPlay",
      "setStartStopDistance",
      "__index",
      "__newindex",
      "__eq",
      "__gc"}},
    {"Container",
     {"getSize", "getMaxStackSize", "setItem", "getItem", "hasChanged", "isEmpty", "setAllowCollect",
      "getAllowCollect", "setAllowSpend", "getAllowSpend", "canCollect", "canSpend", "setFilters", "__index",
      "__newindex", "__eq"}},
    {"Harvestable",
     {"getId",
      "getType",
      "getName",
      "getMaterial",
      "getMaterialId",
      "getMass",
      "destroy",
      "getPosition",
      "setPosition",
      "getRotation",
      "setRotation",
      "getPoseWeight",
      "setPoseWeight",
      "getColor",
      "setColor",
      "getUvFrameIndex",
      "setUvFrameIndex",
      "getScale",
      "setParams",
      "getUuid",
      "getAabb",
      "isKinematic",
      "getWorld",
      "getData",
      "getPublicData",
      "setPublicData",
      "getClientPublicData",
      "setClientPublicData",
      "hasSeat",
      "setSeatCharacter",
      "getSeatCharacter",
      "__index",
      "__newindex",
      "__eq"}},
    {"Portal",
     {"getId", "hasOpeningA", "hasOpeningB", "setOpeningA", "setOpeningB", "getPositionA", "getPositionB",
      "getRotationA", "getRotationB", "getWorldA", "getWorldB", "getContentsA", "getContentsB",
      "transferAToB", "transferBToA", "__index", "__newindex", "__eq"}},
    {"Interactable",
     {"getId",
      "getType",
      "getColorNormal",
      "getColorHighlight",
      "getMaxParentCount",
      "getMaxChildCount",
      "isActive",
      "setActive",
      "getPower",
      "setPower",
      "getPublicData",
      "setPublicData",
      "hasOutputType",
      "getShape",
      "getConnectionInputType",
      "getConnectionOutputType",
      "getBody",
      "getSingleParent",
      "getParents",
      "getChildren",
      "getJoints",
      "getBearings",
      "getPistons",
      "getPoseWeight",
      "setPoseWeight",
      "getGlowMultiplier",
      "setGlowMultiplier",
      "getUvFrameIndex",
      "setUvFrameIndex",
      "hasAnim",
      "setAnimProgress",
      "setAnimEnabled",
      "getAnimDuration",
      "getLocalBonePosition",
      "getWorldBonePosition",
      "getContainer",
      "connect",
      "disconnect",
      "connectToJoint",
      "addContainer",
      "removeContainer",
      "setParams",
      "hasSeat",
      "setSeatCharacter",
      "getSeatCharacter",
      "getSeatInteractables",
      "pressSeatInteractable",
      "releaseSeatInteractable",
      "hasSteering",
      "setSteeringFlag",
      "unsetSteeringFlag",
      "getSteeringPower",
      "getSteeringAngle",
      "getSteeringJointLeftAngleSpeed",
      "getSteeringJointRightAngleSpeed",
      "getSteeringJointLeftAngleLimit",
      "getSteeringJointRightAngleLimit",
      "getSteeringJointUnlocked",
      "getSteeringJointSettings",
      "setSteeringJointLeftAngleSpeed",
      "setSteeringJointRightAngleSpeed",
      "setSteeringJointLeftAngleLimit",
      "setSteeringJointRightAngleLimit",
      "setSteeringJointUnlocked",
      "setSteeringJointSettings",
      "setGyroDirection",
      "setSubMeshVisible",
      "__index",
      "__newindex",
      "__eq"}},
    {"Shape",
     {"getId",
      "getShapeUuid",
      "getColor",
      "setColor",
      "getMass",
      "getBuoyancy",
      "getMaterial",
      "getWorldPosition",
      "getInterpolatedWorldPosition",
      "getLocalPosition",
      "getVelocity",
      "getXAxis",
      "getYAxis",
      "getZAxis",
      "getAt",
      "getRight",
      "getUp",
      "getInterpolatedAt",
      "getInterpolatedRight",
      "getInterpolatedUp",
      "transformPoint",
      "transformLocalPoint",
      "transformRotation",
      "transformDirection",
      "getBoundingBox",
      "getBody",
      "getInteractable",
      "getJoints",
      "destroyPart",
      "getWorldRotation",
      "getLocalRotation",
      "createJoint",
      "getMaterialId",
      "getIsHarvest",
      "getIsStackable",
      "destroyShape",
      "destroyBlock",
      "getClosestBlockLocalPosition",
      "shapeExists",
      "shapesInSphere",
      "getNeighbours",
      "getPipedNeighbours",
      "replaceShape",
      "getSticky",
      "__index",
      "__newindex",
      "__eq"}},
    {"Character",
     {"getId",
      "getWorldPosition",
      "setWorldPosition",
      "getVelocity",
      "getDirection",
      "getSmoothViewDirection",
      "getMass",
      "getHeight",
      "getPlayer",
      "getUnit",
      "getWorld",
      "isPlayer",
      "getRadius",
      "isDefaultColor",
      "setColor",
      "getColor",
      "getGlowMultiplier",
      "setGlowMultiplier",
      "bindAnimationCallback",
      "removeAnimationCallbacks",
      "addRenderable",
      "removeRenderable",
      "getAnimationInfo",
      "updateAnimation",
      "setMovementWeights",
      "setAllowTumbleAnimations",
      "setUpDirection",
      "setDowned",
      "isDowned",
      "setSwimming",
      "isSwimming",
      "setDiving",
      "isDiving",
      "setClimbing",
      "isClimbing",
      "setTumbling",
      "isTumbling",
      "applyTumblingImpulse",
      "getTumblingWorldPosition",
      "getTumblingWorldRotation",
      "getTumblingExtent",
      "getTumblingLinearVelocity",
      "getCanSwim",
      "getActiveAnimations",
      "getTpBonePos",
      "getTpBoneRot",
      "setMovementEffects",
      "setMovementSpeedFraction",
      "getMovementSpeedFraction",
      "setLockingInteractable",
      "getLockingInteractable",
      "getCurrentMovementNoiseRadius",
      "isSprinting",
      "isAiming",
      "isCrouching",
      "getCurrentMovementSpeed",
      "isOnGround",
      "getSurfaceNormal",
      "getCharacterType",
      "setPublicData",
      "getPublicData",
      "setClientPublicData",
      "getClientPublicData",
      "setNameTag",
      "__index",
      "__newindex",
      "__eq"}},
    {"RaycastResult",
     {"getBody", "getShape", "getCharacter", "getJoint", "getLiftData", "getHarvestable", "getAreaTrigger",
      "__index", "__newindex"}},
    {"LoadCellHandle", {"release", "__index", "__newindex", "__eq", "__gc"}},
    {"VoxelTerrain", {"__index", "__newindex"}},
    {"Storage", {"save", "load", "__index", "__newindex"}},
    // The engine registers the kind; the game's tool bindings add its methods.
    {"Tool", {"__index"}},
    {"BuilderGuide",
     {"getId", "isComplete", "getCurrentStageIndex", "update", "destroy", "__index", "__newindex", "__eq",
      "__gc"}},
    {"World",
     {"destroy", "getId", "isIndoor", "loadCell", "reloadCell", "setTerrainScriptData",
      "terrainSphereModification", "__index", "__newindex", "__eq"}},
    {"AreaTrigger",
     {"getId",
      "bindOnEnter",
      "bindOnExit",
      "bindOnStay",
      "bindOnProjectile",
      "getContents",
      "getShapes",
      "getWorldMin",
      "getWorldMax",
      "hasVoxelTerrainContact",
      "getWorldPosition",
      "setWorldPosition",
      "getWorldRotation",
      "setWorldRotation",
      "setShapeDetection",
      "setSize",
      "getSize",
      "getHostInteractable",
      "getUserData",
      "__index",
      "__newindex",
      "__eq",
      "__gc"}},
    {"AiState",
     {"__tostring", "start", "stop", "onFixedUpdate", "onUnitUpdate", "isDone", "getMovementDirection",
      "getFacingDirection", "getMovementType", "getWantsJump", "__index", "__newindex", "__eq"}},
    {"ScriptableObject",
     {"getId", "destroy", "getWorld", "getPublicData", "setPublicData", "getClientPublicData",
      "setClientPublicData", "__index", "__newindex", "__eq"}},
    {"Network", {"sendToServer", "sendToClient", "sendToClients", "setClientData", "__index", "__newindex"}},
    {"Player",
     {"getId",
      "getCharacter",
      "setCharacter",
      "getName",
      "getInventory",
      "getHotbar",
      "placeLift",
      "removeLift",
      "sendCharacterEvent",
      "isMale",
      "isFemale",
      "getCarryColor",
      "getCarry",
      "getPublicData",
      "setPublicData",
      "getClientPublicData",
      "setClientPublicData",
      "__index",
      "__newindex",
      "__eq"}},
    {"Lift",
     {"getId", "getWorldPosition", "getLevel", "hasBodies", "destroy", "__index", "__newindex", "__eq"}},
};

// These are vectors, not sets, because they are compared with ScriptApi::memberNames entry by
// entry: a changed order or a repeated name fails. The test walks this map alone, so a kind
// without an entry, such as World or AreaTrigger, has no member list checked here. Names are
// matched letter by letter; the member convertableToDynamic, for one, is spelled differently from
// the method isConvertibleToDynamic.
const std::map<std::string, std::vector<std::string>> kKindMembers = {
    {"Vec3", {"x", "y", "z"}},
    {"Shape",
     {"id",
      "shapeUuid",
      "uuid",
      "color",
      "mass",
      "buoyancy",
      "material",
      "worldPosition",
      "localPosition",
      "worldRotation",
      "localRotation",
      "velocity",
      "xAxis",
      "yAxis",
      "zAxis",
      "at",
      "right",
      "up",
      "body",
      "interactable",
      "materialId",
      "stackedAmount",
      "stackedItem",
      "destructable",
      "buildable",
      "paintable",
      "connectable",
      "liftable",
      "usable",
      "erasable",
      "convertableToDynamic",
      "isBlock"}},
    {"Character",
     {"id", "worldPosition", "velocity", "direction", "smoothDirection", "color", "mass",
      "movementSpeedFraction", "publicData", "clientPublicData"}},
    {"RaycastResult",
     {"valid", "originWorld", "directionWorld", "normalWorld", "normalLocal", "pointWorld", "pointLocal",
      "type", "fraction"}},
    {"Quat", {"x", "y", "z", "w"}},
    {"Color", {"r", "g", "b", "a"}},
    {"Unit", {"id", "character", "eyeHeight", "visionFrustum", "publicData"}},
    {"Lift", {"id", "worldPosition", "level"}},
    {"Player", {"id", "character", "name", "publicData", "clientPublicData"}},
    {"Effect", {"id"}},
    {"ScriptableObject", {"id"}},
    {"Portal", {"id"}},
    {"Harvestable",
     {"id", "uuid", "type", "name", "material", "materialId", "mass", "worldPosition", "worldRotation",
      "initialPosition", "initialRotation", "publicData", "clientPublicData"}},
    {"Container", {"id", "size", "allowCollect", "allowSpend"}},
    {"CullSphereGroup", {"id"}},
    {"Body",
     {"id", "mass", "worldPosition", "worldRotation", "velocity", "angularVelocity", "destructable",
      "buildable", "paintable", "connectable", "liftable", "usable", "erasable", "convertableToDynamic",
      "centerOfMassPosition"}},
    {"Joint",
     {"id", "shapeUuid", "uuid", "worldPosition", "localPosition", "localRotation", "xAxis", "yAxis", "zAxis",
      "type", "shapeA", "shapeB", "color", "angle", "angularVelocity", "appliedImpulse", "reversed",
      "length"}},
};

// The constant tables of the namespaces, by "namespace.constant", with their keys.
const std::map<std::string, Names> kConstants = {
    {"areaTrigger.filter",
     {"all", "areaTrigger", "character", "dynamicBody", "harvestable", "lift", "staticBody", "voxelTerrain"}},
    {"construction.constants", {"shapeSpacing", "subdivideRatio", "subdivideRatio_2", "subdivisions"}},
    {"interactable.actions", {"none",  "left",  "right",  "forward", "backward", "item0",  "item1", "item2",
                              "item3", "item4", "item5",  "item6",   "item7",    "item8",  "item9", "use",
                              "jump",  "exit",  "attack", "create",  "zoomIn",   "zoomOut"}},
    {"interactable.connectionType",
     {"none", "logic", "power", "bearing", "seated", "piston", "gasoline", "electricity", "water", "ammo",
      "all"}},
    {"interactable.steering", {"left", "right", "forward", "backward"}},
    {"interactable.types",
     {"1=electricEngine",
      "2=gasEngine",
      "3=steering",
      "4=seat",
      "5=controller",
      "6=button",
      "7=lever",
      "8=sensor",
      "9=thruster",
      "10=radio",
      "11=horn",
      "12=tone",
      "13=logic",
      "14=timer",
      "15=particlePreview",
      "16=spring",
      "17=pointLight",
      "18=spotLight",
      "19=chest",
      "20=itemStack",
      "21=scripted",
      "22=piston",
      "23=simpleInteractive",
      "24=camera",
      "25=waypoint",
      "26=survivalThruster",
      "27=survivalPiston",
      "28=survivalSpring",
      "29=survivalSequence",
      "30=survivalSensor"}},
    {"joint.types", {"1=bearing", "2=piston"}},
    {"pathfinder.conditionProperty", {"height", "target", "none"}},
    {"physics.filter",
     {"dynamicBody", "staticBody", "character", "areaTrigger", "joints", "terrainSurface", "terrainAsset",
      "harvestable", "voxelTerrain", "static", "default", "all"}},
    {"physics.types",
     {"1=limiter", "2=terrainSurface", "3=terrainAsset", "4=body", "5=joint", "6=lift", "7=character",
      "8=joint", "9=harvestable", "10=ragdoll", "11=areaTrigger", "12=vision", "13=voxelTerrain",
      "14=tunnelCatcher"}},
    {"world.ids", {"anyWorld", "noWorld"}},
};

// What one set holds and the other does not, for a failure message.
std::string difference(const Names& a, const Names& b) {
  // The direction matters: the result holds what a has and b lacks. Each name gets a space in
  // front, so the text can follow "missing" or "extra" directly and is empty when there is nothing
  // to tell. For {x, y, z} and {y} it gives " x z", in the set's sorted order.
  std::string sOut;
  for (const std::string& s : a)
    if (!b.count(s)) sOut += " " + s;
  return sOut;
}

// Reads the registered names straight from the VM's tables and calls none of the functions. The
// helpers leave the Lua stack as they found it, and what they return are copies of strings, so a
// result stays usable after the VM it came from is gone.
class ScriptApiNamesTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    // Has to come before start(), which the tests call themselves because they differ in the side
    // they start: the namespaces must be installed by the time a VM registers its names.
    ScriptApi::installCommonNamespaces();
  }
  void TearDown() override {
    ScriptManagerTest::TearDown();
    // The list is set through a static call, so it would outlast this fixture and reach the next
    // test. It is reset after the base class has torn down its own part.
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // iIndex must be an absolute stack position, as lua_gettop gives it. The traversal pushes a key
  // and a value, so a relative index such as -1 would point at another slot after the first push.
  Names keysOf(int iIndex) {
    Names names;
    // A nil key asks lua_next for the first pair. From then on the previous key has to be on top
    // of the stack at each call.
    lua_pushnil(L);
    // lua_next pops the key and pushes the next key and its value, or pushes nothing at the end.
    // The stack is therefore back at its old height when the loop finishes.
    while (lua_next(L, iIndex) != 0) {
      // The type is tested first because lua_tostring rewrites a number in place as a string. Done
      // to a number key, that would confuse the next lua_next. Number keys, such as those of a
      // list, are left to constantKeysOf.
      if (lua_type(L, -2) == LUA_TSTRING) names.insert(lua_tostring(L, -2));
      // Removes the value and keeps the key, which the next step needs.
      lua_pop(L, 1);
    }
    return names;
  }
  // A constant table's names, and the entries of a list as "index=text".
  Names constantKeysOf(int iIndex) {
    // Both styles of constant table end up in one set. A table with named keys gives just the
    // names, as in interactable.steering; the list in joint.types has no named keys and gives
    // "1=bearing" and "2=piston". With the index in the text, two list entries that swap places
    // are noticed although a set has no order.
    Names names = keysOf(iIndex);
    // Lua lists start at 1, and the loop ends at the first nil. For a table with names alone that
    // is at once, with index 1. Entries behind a gap in a list would not be seen.
    for (int i = 1;; ++i) {
      // A raw read takes what the table itself holds and runs no __index function.
      lua_rawgeti(L, iIndex, i);
      // The answer is kept in a variable so that the value, nil included, can be popped before the
      // loop is left. Breaking out earlier would leave one nil on the stack for the caller.
      const bool bEnd = lua_isnil(L, -1);
      // An entry that is neither a string nor a number has no text and is recorded as "?", so it
      // still shows up as a difference. The conversion touches the copy on the stack, not the
      // table.
      if (!bEnd) names.insert(std::to_string(i) + "=" + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?"));
      lua_pop(L, 1);
      if (bEnd) break;
    }
    return names;
  }
  // Every namespace under bv and every listed kind's metatable, as "bv.name" and "Kind"; the bv
  // table's other values as "bv".
  std::map<std::string, Names> collect() {
    // Kinds and namespaces share this one map without clashing: the namespace shape is stored as
    // "bv.shape" and the kind as "Shape". The main test relies on the "bv." prefix to tell them
    // apart again.
    std::map<std::string, Names> mapOut;
    lua_getglobal(L, "bv");
    // The position is kept as an absolute number because the nested traversals below push more
    // values above it.
    const int iBv = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, iBv) != 0) {
      // A table under a string key counts as a namespace. Any other value, such as version or the
      // function exists, goes to the entry "bv" further down.
      if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
        const std::string sNamespace = std::string("bv.") + lua_tostring(L, -2);
        // This set also contains the keys of the constant tables, so bv.physics lists types and
        // filter here and each of them gets an entry of its own as well, such as
        // "bv.physics.types".
        mapOut[sNamespace] = keysOf(lua_gettop(L));
        // A namespace's constant tables, as "bv.name.constant".
        const int iNamespace = lua_gettop(L);
        // Starts a second traversal inside the first. The outer key and the namespace table stay
        // below it on the stack, and since the inner loop leaves nothing behind, the outer one
        // finds its pair on top again.
        lua_pushnil(L);
        while (lua_next(L, iNamespace) != 0) {
          if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1))
            mapOut[sNamespace + "." + lua_tostring(L, -2)] = constantKeysOf(lua_gettop(L));
          // Drops the inner value; the inner key stays for the next step.
          lua_pop(L, 1);
        }
      } else if (lua_type(L, -2) == LUA_TSTRING)
        mapOut["bv"].insert(lua_tostring(L, -2));
      // Drops the namespace table or plain value and keeps the outer key, so this pop must be
      // reached on each branch above.
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // A metatable can be fetched here only by a name already known, so a kind that is registered
    // but not listed stays out of the result. The loop over m_mapUserdataTypes at the end of the
    // main test finds those.
    for (const auto& [sKind, names] : kKindFunctions) {
      luaL_getmetatable(L, sKind.c_str());
      // luaL_getmetatable pushes nil for a name that is not registered. Such a kind gets no entry,
      // and the main test then reports that it has no metatable. Either way one value was pushed,
      // so the pop below stands outside this branch.
      if (lua_istable(L, -1)) {
        Names found = keysOf(lua_gettop(L));
        // Each kind would otherwise show this key as an extra name, since the expected lists hold
        // what scripts can use and leave it out.
        found.erase("__typeid");
        mapOut[sKind] = found;
      }
      lua_pop(L, 1);
    }
    return mapOut;
  }
};

// Takes a snapshot of the names on each side, first as host and then as client, and compares the
// two. The detailed checks that follow look at the host's alone, which is enough as long as the
// snapshots are equal. They run in both directions: each listed name has to be registered, and
// each registered one listed.
TEST_F(ScriptApiNamesTest, HostAndClientRegisterTheSameNamesAndEachListedOneExactly) {
  start(true);
  const std::map<std::string, Names> host = collect();
  // The host's manager is destroyed and the fixture's type pointers are emptied before the second
  // start, so nothing of the first VM is left when the client's is built. The host snapshot holds
  // its own strings and is not affected.
  m_pManager.reset();
  m_vecTypePointers.clear();
  start(false);
  const std::map<std::string, Names> client = collect();
  // This comes before the detailed checks and does not stop the test, so a name missing on one
  // side is reported together with anything wrong in the lists.
  EXPECT_EQ(host, client);

  // The bv table's own values beside its namespaces.
  EXPECT_EQ(host.at("bv"), (Names{"version", "isHost", "isServerMode", "exists"}));
  for (const auto& [sName, expected] : kNamespaces) {
    auto itr = host.find("bv." + sName);
    // An ASSERT, because the next line reads itr->second, which must not be done on the end
    // iterator. A namespace that is absent therefore ends the test here.
    ASSERT_NE(itr, host.end()) << "bv." << sName << " is not registered";
    // Expected minus found is what is missing, found minus expected is what is extra. If
    // createDebris were gone, the text would read "bv.debris: missing createDebris; extra".
    EXPECT_EQ(itr->second, expected) << "bv." << sName << ": missing" << difference(expected, itr->second)
                                     << "; extra" << difference(itr->second, expected);
  }
  // The same comparison for the kinds, whose entries in the snapshot have no prefix. An absent
  // entry means that collect() found no metatable by that name.
  for (const auto& [sKind, expected] : kKindFunctions) {
    auto itr = host.find(sKind);
    ASSERT_NE(itr, host.end()) << sKind << " has no metatable";
    EXPECT_EQ(itr->second, expected) << sKind << ": missing" << difference(expected, itr->second) << "; extra"
                                     << difference(itr->second, expected);
  }
  // memberNames is asked by the kind's name and not through a VM, so this check does not depend on
  // which side was started last.
  for (const auto& [sKind, expected] : kKindMembers)
    EXPECT_EQ(ScriptApi::memberNames(sKind), expected) << sKind;
  // Nothing registered goes unlisted: every namespace under bv and every kind the VM knows.
  for (const auto& [sName, names] : host) {
    // rfind with position 0 matches at the very start or not at all, which makes it a test for the
    // prefix. "bv.shape" becomes "shape" and "bv.physics.types" becomes "physics.types", while
    // "bv" and a kind such as "Shape" give an empty string.
    const std::string sShort = sName.rfind("bv.", 0) == 0 ? sName.substr(3) : std::string();
    // The entries skipped here were compared above: "bv" with its four values, and the kinds with
    // kKindFunctions.
    if (sShort.empty()) continue;
    // Without a dot in the rest of the name it is a namespace. Its contents were already compared,
    // so what remains to check is that kNamespaces has it. With a dot it is a constant table,
    // which is compared in full below.
    if (sShort.find('.') == std::string::npos) {
      EXPECT_TRUE(kNamespaces.count(sShort)) << sName << " is registered but not listed";
      continue;
    }
    // A constant table: its keys exactly.
    auto itr = kConstants.find(sShort);
    if (itr == kConstants.end()) {
      // The failure is recorded and the loop goes on, so several unlisted tables are all named in
      // one run. The continue is needed, since the comparison below reads itr->second.
      ADD_FAILURE() << sName << " is a registered constant table but not listed";
      continue;
    }
    // Here names is what was found and itr->second what was expected, so the arguments of
    // difference stand the other way round than their order in EXPECT_EQ suggests.
    EXPECT_EQ(names, itr->second) << sName << ": missing" << difference(itr->second, names) << "; extra"
                                  << difference(names, itr->second);
  }
  // The loop above starts from what is registered and cannot notice a listed table that is absent.
  // This one starts from the list; the contents have been compared by then.
  for (const auto& [sName, keys] : kConstants)
    EXPECT_TRUE(host.count("bv." + sName)) << "bv." << sName << " is not registered";
  // The types are read from the manager that is alive now, the client's. The VM's own map is the
  // source here because a kind that nobody listed is not in either snapshot.
  for (const auto& [iTypeId, pType] : m_pManager->getLuaVM()->m_mapUserdataTypes)
    EXPECT_TRUE(kKindFunctions.count(pType->name)) << pType->name << " is registered but not listed";
}

} // namespace

namespace {

// Every registered kind answers bv.exists: none raises "Failed exists check". With no object
// behind them here, handles answer false and values true.
TEST_F(ScriptApiNamesTest, EveryKindAnswersExists) {
  start(true);
  // Kinds named here must answer true. From the others the loop asks for a boolean and no error,
  // so a new value kind has to be added to this set to have its answer checked.
  const std::set<std::string> values = {"Vec3",    "Quat",           "Color",
                                        "Uuid",    "Network",        "RaycastResult",
                                        "Storage", "LoadCellHandle", "VoxelTerrain"};
  // Counts the kinds that were really tried. If the map of types were empty, the loop would pass
  // without testing anything; the check at the end rules that out.
  size_t uAsked = 0;
  for (const auto& [iTypeId, pType] : m_pManager->getLuaVM()->m_mapUserdataTypes) {
    // Adds the kind's name to failures inside this round, since the assertions below do not
    // mention it.
    SCOPED_TRACE(pType->name);
    lua_getglobal(L, "bv");
    // The function stays on the stack above bv, and the userdata pushed next becomes its one
    // argument, in the order lua_pcall expects.
    lua_getfield(L, -1, "exists");
    // A zeroed userdata large enough for every kind's layout.
    std::memset(lua_newuserdata(L, 64), 0, 64);
    luaL_getmetatable(L, pType->name);
    // Pops the metatable and attaches it to the userdata, which from here on passes for a handle
    // or value of this kind and is again on top of the stack.
    lua_setmetatable(L, -2);
    // The protected call turns an error raised by exists into a nonzero result with the message on
    // top. Without it the error would leave the test through Lua's panic function.
    const int iResult = lua_pcall(L, 1, 1, 0);
    ASSERT_EQ(iResult, 0) << lua_tostring(L, -1);
    // Needed before lua_toboolean, which treats each value except nil and false as true and would
    // let a number or a table pass.
    ASSERT_TRUE(lua_isboolean(L, -1));
    if (values.count(pType->name)) {
      EXPECT_TRUE(lua_toboolean(L, -1));
    }
    // Clears bv and the answer, so the next kind starts with an empty stack.
    lua_settop(L, 0);
    ++uAsked;
  }
  EXPECT_GT(uAsked, 20u);
}

// A handle kind's members read through __index; a key it does not list, or a write, raises the
// member errors instead of the runtime's own.
TEST_F(ScriptApiNamesTest, HandleKindsAnswerTheirMembersAndRefuseOtherKeys) {
  start(true);
  // The rows tell two errors apart: writing a listed member such as id gives "Cannot modify
  // member", while a key that is not listed gives "Unknown member" for reads and writes alike.
  // Methods are not members in this sense: h.load on a Storage reads as a function, but writing it
  // gives "Unknown member". For an AreaTrigger the same holds for size, although the kind has
  // setSize and getSize.
  const struct {
    const char* szKind;
    const char* szChunk;
    const char* szResult;
  } rows[] = {
      {"World", "return h.id", "7"},
      {"World", "h.id = 3", "Cannot modify member 'id' in userdata"},
      {"World", "return h.size", "Unknown member 'size' in userdata"},
      {"AreaTrigger", "return h.id", "7"},
      {"AreaTrigger", "h.size = 3", "Unknown member 'size' in userdata"},
      {"Storage", "return type(h.load)", "function"},
      {"Storage", "h.load = 3", "Unknown member 'load' in userdata"},
      {"Storage", "return h.other", "Unknown member 'other' in userdata"},
      {"BuilderGuide", "h.id = 3", "Cannot modify member 'id' in userdata"},
      {"Portal", "h.openingA = 3", "Unknown member 'openingA' in userdata"},
  };
  for (const auto& row : rows) {
    // The test creates no object with id 7. The rows that read h.id still get 7, so that member is
    // answered from the handle itself.
    ScriptApi::pushIdUserdata(L, row.szKind, 7);
    // Takes the handle off the stack and replaces the h of the previous row, so each chunk sees
    // the kind of its own row.
    lua_setglobal(L, "h");
    std::string sResult;
    // luaL_dostring gives nonzero when the chunk fails to compile or raises, with the message on
    // top. Both outcomes go into the same string, so one comparison serves rows that expect a
    // value and rows that expect an error.
    if (luaL_dostring(L, row.szChunk) != 0)
      sResult = lua_tostring(L, -1);
    else
      sResult = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
    // Removes whatever the chunk returned or the error message. sResult has its own copy of the
    // text by now, so the pointer from lua_tostring is no longer needed.
    lua_settop(L, 0);
    // Searches for the text inside the result instead of comparing the whole, since Lua can put
    // the chunk's name and line in front of an error message.
    EXPECT_NE(sResult.find(row.szResult), std::string::npos)
        << row.szKind << ": " << row.szChunk << " gave " << sResult;
  }
}

} // namespace

} // namespace script_api_names_test

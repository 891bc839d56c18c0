// The objects a uuid stands for: its collision shape, its controller and its joint.
#include "shape/ShapeManager.h"

#include "body/Joint.h"
#include "body/Shape.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "interactable/PartControllers.h"
#include "network/UniqueIdProvider.h"
#include "shape/ShapeRenderables.h"

#include <json/value.h>

namespace {

constexpr uint32_t kControllerIdKind = 5;
constexpr uint32_t kJointIdKind = 1;

template <typename T, typename... Args> std::shared_ptr<T> makeNetObj(Args&&... args) {
  std::shared_ptr<T> p = std::make_shared<T>(std::forward<Args>(args)...);
  NetObj::setSelf(p);
  return p;
}

std::shared_ptr<ControllerBase> makeController(EControllerType eType, uint32_t uId) {
  switch (eType) {
  case ControllerType_ElectricEngine:
    return makeNetObj<ElectricMotor>(uId);
  case ControllerType_GasEngine:
    return makeNetObj<PetrolMotor>(uId);
  case ControllerType_Steering:
    return makeNetObj<SteeringController>(uId);
  case ControllerType_Seat:
    return makeNetObj<SeatController>(uId);
  case ControllerType_Sequence:
    return makeNetObj<SequenceController>(uId);
  case ControllerType_Button:
    return makeNetObj<ButtonController>(uId);
  case ControllerType_Lever:
    return makeNetObj<LeverController>(uId);
  case ControllerType_Sensor:
    return makeNetObj<SensorController>(uId);
  case ControllerType_Thruster:
    return makeNetObj<ThrusterController>(uId);
  case ControllerType_Radio:
    return makeNetObj<RadioController>(uId);
  case ControllerType_Horn:
    return makeNetObj<HornController>(uId);
  case ControllerType_Tone:
    return makeNetObj<ToneController>(uId);
  case ControllerType_Logic:
    return makeNetObj<LogicController>(uId);
  case ControllerType_Timer:
    return makeNetObj<TimerController>(uId);
  case ControllerType_ParticlePreview:
    return makeNetObj<ParticlePreviewController>(uId);
  case ControllerType_Spring:
    return makeNetObj<SpringController>(uId);
  case ControllerType_SpotLight:
    return makeNetObj<SpotLightController>(uId);
  case ControllerType_Chest:
    return makeNetObj<ChestController>(uId);
  case ControllerType_ItemStack:
    return makeNetObj<ItemStackController>(uId);
  case ControllerType_Script:
    return makeNetObj<ScriptController>(uId);
  case ControllerType_Piston:
    return makeNetObj<PistonController>(uId);
  case ControllerType_SimpleInteractive:
    return makeNetObj<SimpleController>(uId);
  case ControllerType_Camera:
    return makeNetObj<CameraController>(uId);
  case ControllerType_SurvivalThruster:
    return makeNetObj<SurvivalThrusterController>(uId);
  case ControllerType_SurvivalPiston:
    return makeNetObj<SurvivalPistonController>(uId);
  case ControllerType_SurvivalSpring:
    return makeNetObj<SurvivalSpringController>(uId);
  case ControllerType_SurvivalSequence:
    return makeNetObj<SurvivalSequenceController>(uId);
  case ControllerType_SurvivalSensor:
    return makeNetObj<SurvivalSensorController>(uId);
  default:
    return nullptr;
  }
}

} // namespace

std::shared_ptr<Shape> ShapeManager::createPartShape(const Uuid& uuid, uint32_t uColor) const {
  const ShapeDefinition* pDef = findDefinition(uuid);
  if (!pDef) {
    RW_LOG_ERROR("Failed to find shape with UUID: {", uuid.toString(), "}");
    return nullptr;
  }
  const ShapeDefinition& e = *pDef;
  const uint32_t uUseColor = uColor != 0 ? uColor : e.m_uColor;
  std::shared_ptr<Shape> pShape;
  if (e.m_uFlags & ShapeFlag::BoxCollision) {
    if ((e.m_uFlags & ShapeFlag::Block) != 0) RW_ASSERT_TEXT("( e.m_uFlags & ShapeFlag::Block ) == 0x0");
    pShape = std::make_shared<BoxShape>(uuid, uUseColor, e.m_size, e.m_fDensity, false, e.m_fRestitution,
                                        e.m_fFriction);
  } else if (e.m_uFlags & ShapeFlag::CylinderCollision) {
    pShape = std::make_shared<CylinderShape>(uuid, uUseColor, e.m_size.x, e.m_size.y, e.m_fMargin, e.m_size.z,
                                             e.m_fDensity, e.m_fRestitution, e.m_fFriction);
  } else if (e.m_uFlags & ShapeFlag::HullCollision) {
    pShape = std::make_shared<HullShape>(uuid, uUseColor, e.m_size, e.m_fMargin, e.m_hullPoints, e.m_fDensity,
                                         e.m_fRestitution, e.m_fFriction);
  } else if (e.m_uFlags & ShapeFlag::SphereCollision) {
    pShape = std::make_shared<SphereShape>(uuid, uUseColor, e.m_size.x, e.m_fDensity, e.m_fRestitution,
                                           e.m_fFriction);
  } else if (e.m_uFlags & ShapeFlag::SlantCollision) {
    if ((e.m_uFlags & ShapeFlag::Slant) != 0) RW_ASSERT_TEXT("( e.m_uFlags & ShapeFlag::Slant ) == 0x0");
    pShape = std::make_shared<SlantShape>(uuid, uUseColor, e.m_size, e.m_fDensity, true, e.m_fRestitution,
                                          e.m_fFriction, e.m_iSlantBack, e.m_iSlantBottom);
  } else {
    RW_LOG_ERROR("Failed to create shape for UUID: {", uuid.toString(), "}");
    return nullptr;
  }
  pShape->m_uStickySides = e.m_uStickySides;
  if (e.m_uFlags & ShapeFlag::ClientControlled)
    pShape->m_uFlags |= Shape::kFlagClientControlled;
  else
    pShape->m_uFlags &= uint8_t(~Shape::kFlagClientControlled);
  return pShape;
}

std::shared_ptr<BoxShape> ShapeManager::createBlockShape(const Uuid& uuid, uint32_t uColor,
                                                         const Vec3i& size) const {
  const ShapeDefinition* pDef = findDefinition(uuid);
  if (!pDef) {
    RW_ASSERT_TEXT("boxShape");
    return nullptr;
  }
  if (!(pDef->m_uFlags & ShapeFlag::Block)) RW_ASSERT_TEXT("e.m_uFlags & ShapeFlag::Block");
  return std::make_shared<BoxShape>(uuid, uColor != 0 ? uColor : pDef->m_uColor, size, pDef->m_fDensity, true,
                                    pDef->m_fRestitution, pDef->m_fFriction);
}

std::shared_ptr<SlantShape> ShapeManager::createSlantShape(const Uuid& uuid, uint32_t uColor,
                                                           const Vec3i& size) const {
  const ShapeDefinition* pDef = findDefinition(uuid);
  if (!pDef) {
    RW_ASSERT_TEXT("pSlantShape");
    return nullptr;
  }
  if (!(pDef->m_uFlags & ShapeFlag::Slant)) RW_ASSERT_TEXT("e.m_uFlags & ShapeFlag::Slant");
  return std::make_shared<SlantShape>(uuid, uColor != 0 ? uColor : pDef->m_uColor, size, pDef->m_fDensity,
                                      false, pDef->m_fRestitution, pDef->m_fFriction, Axis_NegZ, Axis_NegY);
}

std::shared_ptr<Shape> ShapeManager::createErrorShape(uint8_t uSubType) const {
  const Vec3i one(1, 1, 1);
  switch (uSubType) {
  case NetObjSubType::Block:
    return std::make_shared<BoxShape>(UidNil, 0, one, 500.0f, true, 0.0f, 2.35f);
  case NetObjSubType::Part:
    return std::make_shared<BoxShape>(UidNil, 0, one, 500.0f, false, 0.0f, 2.35f);
  case NetObjSubType::Slant:
    return std::make_shared<SlantShape>(UidNil, 0, one, 500.0f, false, 0.0f, 2.35f, Axis_NegZ, Axis_NegY);
  default:
    RW_ASSERT_TEXT("pErrorShape");
    return nullptr;
  }
}

std::shared_ptr<ControllerBase> ShapeManager::createController(const Uuid& uuid,
                                                               IUniqueIdProvider& ids) const {
  const ShapeDefinition* pDef = findDefinition(uuid);
  if (!pDef || !(pDef->m_uFlags & ShapeFlag::Controller)) return nullptr;
  const EControllerType eType = pDef->m_eControllerType;
  if (!(eType != ControllerType_Null)) RW_ASSERT_TEXT("e.m_eControllerType != ControllerType_Null");
  if (!(eType < ControllerType_COUNT)) RW_ASSERT_TEXT("e.m_eControllerType < ControllerType_COUNT");
  if (eType == ControllerType_PointLight) {
    RW_ASSERT_TEXT("0 && \"Unimplemented!\"");
    return nullptr;
  }
  if (eType == ControllerType_Reserved25) {
    RW_ASSERT_TEXT("false && \"Missing alloc!\"");
    return nullptr;
  }
  if (eType <= ControllerType_Null || eType >= ControllerType_COUNT) return nullptr;
  return makeController(eType, uint32_t(ids.getNextId(kControllerIdKind)));
}

std::shared_ptr<Joint> ShapeManager::createJoint(const Uuid& uuid, uint32_t uColor,
                                                 IUniqueIdProvider& ids) const {
  if (!exists(uuid)) return nullptr;
  switch (getJointType(uuid)) {
  case JointType_Null:
    return nullptr;
  case JointType_Rotational:
    return makeNetObj<RotationalJoint>(uint32_t(ids.getNextId(kJointIdKind)), uuid, uColor);
  case JointType_Spring:
    return makeNetObj<SpringJoint>(uint32_t(ids.getNextId(kJointIdKind)), uuid, uColor);
  case JointType_Piston:
    return makeNetObj<PistonJoint>(uint32_t(ids.getNextId(kJointIdKind)), uuid, uColor);
  case JointType_GenericRotational:
    return makeNetObj<GenericRotationalJoint>(uint32_t(ids.getNextId(kJointIdKind)), uuid, uColor);
  default:
    RW_ASSERT_TEXT("false");
    return nullptr;
  }
}

void ShapeManager::setupController(const Uuid& uuid,
                                   const std::shared_ptr<ControllerBase>& pController) const {
  if (!pController) return;
  const int32_t iType = pController->getControllerType();
  if (uuid.isNil() && pController->m_uHostType == ControllerHost::Joint) {
    const char* szBuiltIn = nullptr;
    if (iType == ControllerType_Spring || iType == ControllerType_SurvivalSpring)
      szBuiltIn = kBuiltInSpringDefinition;
    if (iType == ControllerType_Piston || iType == ControllerType_SurvivalPiston)
      szBuiltIn = kBuiltInPistonDefinition;
    if (szBuiltIn) {
      pController->loadDefinition(parseBuiltInDefinition(szBuiltIn));
      return;
    }
  }
  if (uuid.isNil()) return;
  const ShapeDefinition* pDef = findDefinition(uuid);
  if (!pDef) {
    RW_LOG_ERROR(" Failed to find shape Uuid: ", uuid.toString());
    return;
  }
  const Json::Value& rend = pDef->m_renderable;
  if (!rend.isNull() && rend.isObject()) {
    const Json::Value& lodList = rend["lodList"];
    const Json::Value& lod =
        lodList.isArray() && !lodList.empty() ? lodList[0] : Json::Value::nullSingleton();
    if (iType == ControllerType_Steering && lod.isObject()) {
      const Json::Value& custom = lod["custom"];
      const Json::Value& skeleton = custom.isObject() ? custom["skeleton"] : Json::Value::nullSingleton();
      if (skeleton.isObject() && skeleton["anim0"].isString())
        pController->addAnimation(skeleton["anim0"].asString());
    }
    const Json::Value& animations = lod.isObject() ? lod["animationList"] : Json::Value::nullSingleton();
    if (animations.isArray())
      for (const Json::Value& animation : animations)
        if (animation.isObject() && animation["name"].isString())
          pController->addAnimation(animation["name"].asString());
  }
  const Json::Value& data = pDef->m_controllerData;
  if (data.isObject()) {
    const char* arrKeys[] = {"enterAudio", "exitAudio", "enableAudio", "disableAudio"};
    for (uint32_t i = 0; i < 4; ++i)
      if (data[arrKeys[i]].isString()) pController->setAudioEventName(i, data[arrKeys[i]].asString());
  }
  if (!pController->loadDefinition(data))
    RW_LOG_ERROR("Failed to setup controller ID: ", uuid.toString(), "Type: ", iType);
}

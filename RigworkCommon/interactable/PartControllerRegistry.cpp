/*
 * Ties each controller type to the class that runs it and fills new controllers from their shape's
 * definition. registerPartControllers installs the hooks that bring vision, melee and projectile
 * events to a part, then registers a function per type that makes the object. setupController
 * takes a controller already made and gives it its animations, then its audio events, then the
 * definition its class reads. The hooks are handed only an id and look the controller up through
 * g_rigworkCreationManager at each call, so an event for a part no longer there is dropped.
 */
#include "interactable/PartControllerRegistry.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Uuid.h"
#include "creation/CreationManager.h"
#include "gameplay/GameplayHooks.h"
#include "interactable/CreationControllerServices.h"
#include "interactable/PartControllers.h"
#include "physics/PhysicsHooks.h"
#include "shape/ControllerRegistry.h"
#include "shape/ShapeManager.h"
#include "shape/ShapeRenderables.h"

#include <json/value.h>

namespace {

template <typename T> std::shared_ptr<ControllerBase> construct(uint32_t uId) {
  std::shared_ptr<T> p = std::make_shared<T>(uId);
  // setSelf takes the finished shared_ptr, which does not exist yet inside T's constructor. A
  // class registered through this template needs a constructor that takes the id alone.
  NetObj::setSelf(p);
  return p;
}

std::shared_ptr<ControllerBase> constructPointLight(uint32_t uId) {
  // LightController takes its type as a second argument, which construct does not pass.
  std::shared_ptr<LightController> p = std::make_shared<LightController>(uId, ControllerType_PointLight);
  NetObj::setSelf(p);
  return p;
}

} // namespace

void registerPartControllers() {
  registerCreationControllerServices();
  SensorHooks sensors;
  sensors.fnVisionCrossed = [](uint32_t uSensorId) {
    std::shared_ptr<ControllerBase> pController =
        g_rigworkCreationManager ? g_rigworkCreationManager->getController(uSensorId) : nullptr;
    // The cast gives null for a missing controller as well as for one that is not a sensor, so
    // both are passed over.
    if (auto* pSensor = dynamic_cast<SensorController*>(pController.get())) pSensor->onVisionCrossed();
  };
  setSensorHooks(sensors);
  // A part that a melee swing strikes hears of it (a scripted part tells its script).
  GameplayHooks gameplay = getGameplayHooks();
  gameplay.fnMeleeHitPart = [](uint32_t uControllerId, const LuaMeleeArgs& hit) {
    std::shared_ptr<ControllerBase> pController =
        g_rigworkCreationManager ? g_rigworkCreationManager->getController(uControllerId) : nullptr;
    // The local shared_ptr keeps the part alive through the call. A part already due to be
    // destroyed or unloaded is not told.
    if (pController && !pController->wantsDestroyOrUnload()) pController->onMelee(hit);
  };
  // So does a part that a projectile strikes, on the host.
  gameplay.fnProjectileHitPart = [](uint32_t uControllerId, const LuaProjectileHitArgs& hit) {
    std::shared_ptr<ControllerBase> pController =
        g_rigworkCreationManager ? g_rigworkCreationManager->getController(uControllerId) : nullptr;
    if (pController && !pController->wantsDestroyOrUnload()) pController->onProjectile(hit);
  };
  // gameplay started as a copy of the hooks in place and had two fields replaced, so hooks set
  // earlier by others stay. The sensor hooks above start from an empty set instead.
  setGameplayHooks(gameplay);
  using namespace ControllerRegistry;
  registerConstructor(ControllerType_ElectricEngine, &construct<ElectricMotor>);
  registerConstructor(ControllerType_GasEngine, &construct<PetrolMotor>);
  registerConstructor(ControllerType_Steering, &construct<SteeringController>);
  registerConstructor(ControllerType_Seat, &construct<SeatController>);
  registerConstructor(ControllerType_Sequence, &construct<SequenceController>);
  registerConstructor(ControllerType_Button, &construct<ButtonController>);
  registerConstructor(ControllerType_Lever, &construct<LeverController>);
  registerConstructor(ControllerType_Sensor, &construct<SensorController>);
  registerConstructor(ControllerType_Thruster, &construct<ThrusterController>);
  registerConstructor(ControllerType_Radio, &construct<RadioController>);
  registerConstructor(ControllerType_Horn, &construct<HornController>);
  registerConstructor(ControllerType_Tone, &construct<ToneController>);
  registerConstructor(ControllerType_Logic, &construct<LogicController>);
  registerConstructor(ControllerType_Timer, &construct<TimerController>);
  registerConstructor(ControllerType_ParticlePreview, &construct<ParticlePreviewController>);
  registerConstructor(ControllerType_Spring, &construct<SpringController>);
  registerConstructor(ControllerType_SpotLight, &construct<SpotLightController>);
  registerConstructor(ControllerType_PointLight, &constructPointLight);
  registerConstructor(ControllerType_Chest, &construct<ChestController>);
  registerConstructor(ControllerType_ItemStack, &construct<ItemStackController>);
  registerConstructor(ControllerType_Script, &construct<ScriptController>);
  registerConstructor(ControllerType_Piston, &construct<PistonController>);
  registerConstructor(ControllerType_SimpleInteractive, &construct<SimpleController>);
  registerConstructor(ControllerType_Camera, &construct<CameraController>);
  registerConstructor(ControllerType_SurvivalThruster, &construct<SurvivalThrusterController>);
  registerConstructor(ControllerType_SurvivalPiston, &construct<SurvivalPistonController>);
  registerConstructor(ControllerType_SurvivalSpring, &construct<SurvivalSpringController>);
  registerConstructor(ControllerType_SurvivalSequence, &construct<SurvivalSequenceController>);
  registerConstructor(ControllerType_SurvivalSensor, &construct<SurvivalSensorController>);
}

void setupController(const ShapeManager& shapes, const Uuid& uuid,
                     const std::shared_ptr<ControllerBase>& pController) {
  if (pController) setupController(shapes, uuid, *pController);
}

void setupController(const ShapeManager& shapes, const Uuid& uuid, ControllerBase& controller) {
  const int32_t iType = controller.getControllerType();
  // A controller on a joint can come without a shape uuid; springs and pistons then load a
  // built-in definition. Other types leave szBuiltIn null and reach the nil check below, which
  // returns with nothing loaded.
  if (uuid.isNil() && controller.m_uHostType == ControllerHost::Joint) {
    const char* szBuiltIn = nullptr;
    if (iType == ControllerType_Spring || iType == ControllerType_SurvivalSpring)
      szBuiltIn = kBuiltInSpringDefinition;
    if (iType == ControllerType_Piston || iType == ControllerType_SurvivalPiston)
      szBuiltIn = kBuiltInPistonDefinition;
    if (szBuiltIn) {
      controller.loadDefinition(parseBuiltInDefinition(szBuiltIn));
      return;
    }
  }
  if (uuid.isNil()) return;
  const ShapeDefinition* pDef = shapes.findDefinition(uuid);
  if (!pDef) {
    RW_LOG_ERROR(" Failed to find shape Uuid: ", uuid.toString());
    return;
  }
  const Json::Value& rend = pDef->m_renderable;
  if (!rend.isNull() && rend.isObject()) {
    const Json::Value& lodList = rend["lodList"];
    // Only the first level of detail is read. When there is none, the null singleton gives the
    // reference a lasting object to bind to, and the type tests below skip it.
    const Json::Value& lod =
        lodList.isArray() && !lodList.empty() ? lodList[0] : Json::Value::nullSingleton();
    // A steering part's skeleton animation is added ahead of the names in animationList, so it
    // comes first where both are given.
    if (iType == ControllerType_Steering && lod.isObject()) {
      const Json::Value& custom = lod["custom"];
      const Json::Value& skeleton = custom.isObject() ? custom["skeleton"] : Json::Value::nullSingleton();
      if (skeleton.isObject() && skeleton["anim0"].isString())
        controller.addAnimation(skeleton["anim0"].asString());
    }
    const Json::Value& animations = lod.isObject() ? lod["animationList"] : Json::Value::nullSingleton();
    if (animations.isArray())
      for (const Json::Value& animation : animations)
        if (animation.isObject() && animation["name"].isString())
          controller.addAnimation(animation["name"].asString());
  }
  const Json::Value& data = pDef->m_controllerData;
  if (data.isObject()) {
    // The place in this array is the index setAudioEvent receives, from 0 for enterAudio to 3 for
    // disableAudio, so reordering the keys would swap the sounds. A key that is missing or not a
    // string sets nothing.
    const char* arrKeys[] = {"enterAudio", "exitAudio", "enableAudio", "disableAudio"};
    for (uint32_t i = 0; i < 4; ++i)
      if (data[arrKeys[i]].isString()) controller.setAudioEvent(i, data[arrKeys[i]].asString());
  }
  // This also runs when data is not an object, which leaves it to each class what a missing
  // definition means. A false answer is only logged: the controller keeps the animations and audio
  // events set above.
  if (!controller.loadDefinition(data))
    RW_LOG_ERROR("Failed to setup controller ID: ", uuid.toString(), "Type: ", iType);
}

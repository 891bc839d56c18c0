/*
 * Builds and runs the backdrop behind the main menu: loadScenes fills the camera, character,
 * effect and terrain data from one random entry, and unload takes it all down again. Two calls
 * then drive it. update blends the camera, from which it derives the view matrix, then moves the
 * terrain and the effects with that view; frameUpdate culls the terrain against the same view,
 * advances the animation clock and places both characters. Managers are reached through globals,
 * and the scene makes its own only where the global is null, so teardown has to drop users before
 * the managers they use. setCharacterCustomization needs the loaded scene, since it adds that
 * scene's renderables and starts its animation.
 */
#include "Boltvale/menus/MenuScene.h"

#include "Resources/Material.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CustomizationRenderables.h"
#include "core/Assert.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/PathGlobals.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "effect/ParticleSystemManager.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/Frustum.h"
#include "renderer/RenderHandle.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "renderer/TransformManager.h"
#include "request/BlueprintVisuals.h"
#include "shape/ShapeManager.h"
#include "terrain/MenuTerrainGenerator.h"
#include "visualization/CharacterGraphics.h"
#include "visualization/SkinnedModel.h"
#include "world/Terrain3.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <glm/gtc/matrix_transform.hpp>
#include <json/json.h>

MenuScene* g_rigworkMenuScene = nullptr;

namespace {
constexpr float kPi = 3.14159265358979f;
// Also the draw distance for particles when no settings exist. MenuState::getProjectionMatrix uses
// the same 2000 and the same 45 degrees, so change them together, or the terrain is culled against
// another frustum than the one drawn.
constexpr float kFarPlane = 2000.0f;
// The draw distance the menu's view kind reads from the settings.
constexpr int kMenuViewKind = 4;
// The particle manager's pipeline compiles, a step each, before the scene shows.
constexpr int kMaxParticleLoadSteps = 256;

// (About Z by the angle + pi) after the quarter turn about X that stands every character model up.
Mat4 characterRotation(float fAngle) {
  // A quarter turn about X takes the model's +Y to the world's +Z.
  const glm::mat4 upright = glm::rotate(glm::mat4(1.0f), kPi / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f));
  const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), fAngle + kPi, glm::vec3(0.0f, 0.0f, 1.0f));
  // The right-hand factor applies first: stand up, then turn. With angle 0 a model facing its own
  // +Z points to -Y once upright, and the added pi turns it to +Y. Swapped, the angle would tilt
  // the model instead of turning it on its feet.
  return Mat4(turn * upright);
}
} // namespace

MenuScene::MenuScene() {
  if (g_rigworkMenuScene != nullptr) RW_ASSERT_TEXT("g_rigworkMenuScene == nullptr");
  // The newest scene takes the global.
  g_rigworkMenuScene = this;
}

MenuScene::~MenuScene() {
  unload();
  // Cleared only while it still points here, so destroying an older scene leaves a newer one
  // registered.
  if (g_rigworkMenuScene == this) g_rigworkMenuScene = nullptr;
}

// Anything but an object gives the default move: one second to the origin, linear both ways. A
// missing or non-numeric time also becomes 1, while an explicit 0 is kept and makes update jump.
CameraMove MenuScene::readCameraKey(const Json::Value& value) {
  CameraMove move;
  if (!value.isObject()) return move;
  move.fTime = value["time"].isNumeric() ? value["time"].asFloat() : 1.0f;
  move.position = readJsonVec3(value["pos"]);
  move.lookAt = readJsonVec3(value["lookAt"]);
  if (value["easingIn"].isString()) move.easingIn = Easing::getFunction(value["easingIn"].asString());
  if (value["easingOut"].isString()) move.easingOut = Easing::getFunction(value["easingOut"].asString());
  return move;
}

bool MenuScene::loadScenes() {
  // Runs before the file is read, so the managers exist even when the scene list turns out to be
  // missing.
  createEffectServices();
  Json::Value root;
  if (!loadJsonFile("$GAME_DATA/Menu/menuscenes.json", root)) return false;
  // A missing "menuScenes" comes back as a null value, which the array test below refuses.
  const Json::Value& scenes = root.isObject() ? root["menuScenes"] : Json::Value::nullSingleton();
  if (!scenes.isArray() || scenes.empty()) {
    RW_LOG_ERROR("No scenes in '$GAME_DATA/Menu/menuscenes.json'");
    return false;
  }
  // The list is known not to be empty here, so the modulo has a divisor: with 3 scenes, a draw of
  // 7 picks index 1.
  const Json::Value& scene = scenes[Json::ArrayIndex(std::rand() % int(scenes.size()))];
  if (!scene.isObject()) {
    RW_LOG_ERROR("A scene of '$GAME_DATA/Menu/menuscenes.json' is not an object");
    return false;
  }
  m_sTilePath = scene["tile"].isString() ? scene["tile"].asString() : std::string();
  m_sceneCameraPosition = readJsonVec3(scene["camera"].isObject() ? scene["camera"]["pos"] : Json::Value());
  m_sceneCameraLookAt = readJsonVec3(scene["camera"].isObject() ? scene["camera"]["lookAt"] : Json::Value());
  m_arrMoves[0] = readCameraKey(scene["playCamera"]);
  m_arrMoves[1] = readCameraKey(scene["customizeCamera"]);
  m_arrMoves[2] = readCameraKey(scene["optionsCamera"]);
  const Json::Value& character = scene["character"];
  // Without a character object the position, angle, animation and renderables of an earlier load
  // stay in place. The customisation character below is handled the same way.
  if (character.isObject()) {
    m_characterPosition = readJsonVec3(character["pos"]);
    m_fCharacterAngle = character["angle"].isNumeric() ? character["angle"].asFloat() : 0.0f;
    m_sCharacterAnimation =
        character["animation"].isString() ? character["animation"].asString() : std::string();
    // Emptied first so that loading again replaces the list instead of adding to it.
    m_vecCharacterRenderables.clear();
    if (character["renderables"].isArray())
      for (const Json::Value& path : character["renderables"])
        if (path.isString()) m_vecCharacterRenderables.push_back(path.asString());
  }
  const Json::Value& customize = scene["customizeCharacter"];
  if (customize.isObject()) {
    m_customizeCharacterPosition = readJsonVec3(customize["pos"]);
    m_fCustomizeCharacterAngle = customize["angle"].isNumeric() ? customize["angle"].asFloat() : 0.0f;
  }
  // Effects of an earlier load are stopped before their entries are replaced.
  releaseEffects();
  if (scene["effects"].isArray())
    for (const Json::Value& effect : scene["effects"]) {
      if (!effect.isObject() || !effect["name"].isString() || effect["name"].asString().empty()) {
        RW_LOG_ERROR("An effect of '$GAME_DATA/Menu/menuscenes.json' has no name; it is skipped");
        continue;
      }
      PlacedEffect placed;
      placed.sName = effect["name"].asString();
      placed.position = readJsonVec3(effect["pos"]);
      m_vecEffects.push_back(std::move(placed));
    }
  startEffects();
  createTerrain();
  loadMenuBlueprints();
  // A step of zero seconds sets the camera position and view matrix before the first real frame.
  // Timed moves keep their progress, as 0 divided by their time adds nothing.
  update(0.0f);
  return true;
}

// Makes the terrain anew on each call, letting go of the old one first.
void MenuScene::createTerrain() {
  if (m_pTerrain) m_pTerrain->release();
  m_pTerrain = std::make_shared<terrain::Terrain3>();
  terrain::Terrain3InitData initData;
  m_pTerrain->initialise(true, true, true, "", initData);
  m_pGenerator = std::make_shared<terrain::MenuTerrainGenerator>(m_sTilePath);
  m_pGenerator->init(0, 0, -1);
  // The clutter table is moved out of initData, so this has to come after the terrain's
  // initialise, which is handed the same object.
  m_pGenerator->setClutterIndexMap(std::move(initData.m_clutterTable));
  m_pGenerator->create(0, 0, 0, 0, 0);
  m_pTerrain->setGenerator(m_pGenerator);
  const auto start = std::chrono::steady_clock::now();
  // Centred on the scene camera because the first update has not computed m_cameraPosition yet.
  // The cast cuts toward zero: 12.7 becomes 12 and -3.5 becomes -3.
  m_pTerrain->runImmediate(int32_t(m_sceneCameraPosition.x), int32_t(m_sceneCameraPosition.y));
  const auto iMilliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  RW_LOG(UTILS::LogFlag::Default, "Create menu terrain ", std::to_string(iMilliseconds), " ms");
}

// Each manager is made only when neither the global nor the scene has one, so a second call makes
// nothing new. The particle manager comes first because the effect manager is hooked to it.
void MenuScene::createEffectServices() {
  // A running game brings its own; the scene then plays in those.
  if (g_rigworkParticleSystemManager == nullptr && !m_pParticleSystemManager) {
    m_pParticleSystemManager = std::make_unique<ParticleSystemManager>();
    m_pParticleSystemManager->init();
    // The loop below stops as soon as finishLoading returns false. The limit of 256 steps ends it
    // even if work is still reported, so the menu cannot hang there.
    m_pParticleSystemManager->loadParticles(true, false);
    // The menu's load holds its frame for them: the scene shows with its particles, and they
    // compile side by side on the workers.
    for (int i = 0; i < kMaxParticleLoadSteps; ++i)
      if (!m_pParticleSystemManager->finishLoading(true)) break;
  }
  if (g_rigworkEffectManager == nullptr && !m_pEffectManager) {
    m_pEffectManager = std::make_unique<EffectManager>();
    m_pEffectManager->m_bLoadBaseLists = true;
    m_pEffectManager->m_bLoadContentLists = false;
    m_pEffectManager->m_bBaseListsOnly = false;
    // The particle systems the effects make are kept alive and let go through the particle manager.
    if (m_pParticleSystemManager) EffectManager::hookParticleSystems(*m_pParticleSystemManager);
    m_pEffectManager->loadEffects(true, false, false);
  }
}

// An effect that is unknown or cannot be created keeps its entry with a null pEffect, so the other
// methods test the pointer before using it.
void MenuScene::startEffects() {
  if (g_rigworkEffectManager == nullptr) return;
  for (PlacedEffect& placed : m_vecEffects) {
    if (!g_rigworkEffectManager->hasEffect(placed.sName)) {
      RW_LOG_ERROR("The menu scene's effect '", placed.sName, "' is unknown; it is not played");
      continue;
    }
    placed.pEffect = g_rigworkEffectManager->createEffect(placed.sName, 0, 0, 0, -1);
    if (!placed.pEffect) continue;
    // Placed before it starts, so that it does not begin at another spot.
    placed.pEffect->setPosition(placed.position);
    placed.pEffect->start(0.0f);
  }
}

// Steps only the managers this scene made. When the globals belonged to a game at load time both
// members are empty and nothing happens here.
void MenuScene::updateEffects(float fDt) {
  if (m_pEffectManager) {
    m_pEffectManager->updateInstances(fDt);
    m_pEffectManager->update();
  }
  if (!m_pParticleSystemManager) return;
  const float fDrawDistance =
      g_rigworkGameSettings != nullptr ? g_rigworkGameSettings->getDrawDistance(kMenuViewKind) : kFarPlane;
  // Taken from m_view, which is why update computes the camera before it calls this method.
  m_pParticleSystemManager->m_camera3d = ParticleSystemManager::viewCamera(m_view, fDrawDistance);
  m_pParticleSystemManager->update(fDt, Vec3(1.0f, 0.0f, 0.0f));
  m_pParticleSystemManager->takeQueue();
}

size_t MenuScene::getPlayingEffectCount() const {
  size_t uPlaying = 0;
  for (const PlacedEffect& placed : m_vecEffects)
    uPlaying += placed.pEffect && placed.pEffect->isPlaying() ? 1 : 0;
  return uPlaying;
}

// The effects are shared pointers, so dropping the entry alone might not end one that is also held
// elsewhere; each is stopped and destroyed by hand first. The list is emptied too, and
// startEffects has nothing to play until loadScenes fills it again.
void MenuScene::releaseEffects() {
  for (PlacedEffect& placed : m_vecEffects)
    if (placed.pEffect) {
      placed.pEffect->stopImmediate();
      placed.pEffect->destroy();
    }
  m_vecEffects.clear();
}

// Goes against the order of creation: effects, then the effect manager, then the particle manager
// it was hooked to. Letting the particle manager go earlier would leave the hook pointing at a
// dead object.
void MenuScene::releaseEffectServices() {
  releaseEffects();
  m_pEffectManager.reset();
  if (m_pParticleSystemManager) m_pParticleSystemManager->shutdown();
  m_pParticleSystemManager.reset();
}

// The camera starts at the scene's own place and passes through the three moves in turn, each
// blending from the result of the one before. A later move therefore has the last word: options at
// full progress gives its own position whatever play or customise are still doing.
void MenuScene::update(float fDt) {
  Vec3 P = m_sceneCameraPosition;
  Vec3 L = m_sceneCameraLookAt;
  // k is the MenuCameraMode value and k - 1 the array index. Mode Scene (0) matches no k, so all
  // three moves ease back out.
  for (int32_t k = 1; k <= 3; ++k) {
    CameraMove& move = m_arrMoves[k - 1];
    // A move of no time gets there at once.
    const float fStep = move.fTime > 0.0f ? fDt / move.fTime : 1.0f;
    if (int32_t(m_eCameraMode) == k) {
      // For a move of 2 seconds and a step of 0.5, progress grows by 0.25; with linear easing the
      // camera then stands a quarter of the way from P to the move's position.
      move.fProgress = std::min(move.fProgress + fStep, 1.0f);
      const float e = move.easingIn(move.fProgress);
      P = P + (move.position - P) * e;
      L = L + (move.lookAt - L) * e;
    } else {
      move.fProgress = std::max(move.fProgress - fStep, 0.0f);
      // Blends from the move back to P, with the easing fed the part already undone. At progress 0
      // linear easing gives 1, and a move that is not in use leaves P and L as they were.
      const float e = move.easingOut(1.0f - move.fProgress);
      P = move.position + (P - move.position) * e;
      L = move.lookAt + (L - move.lookAt) * e;
    }
  }
  m_cameraPosition = P;
  const Vec3 d = L - P;
  // A camera that looks at its own place has no direction: the last view stays.
  if (glm::dot(d, d) > 1e-12f) {
    const Vec3 f = glm::normalize(d);
    // This is world Z with its part along f removed. For a level f of (1, 0, 0) it gives (0, 0,
    // 1).
    const Vec3 up = glm::cross(f, glm::cross(Vec3(0.0f, 0.0f, 1.0f), f));
    // Looking straight up or down leaves no such up vector, and lookAt would divide by zero. The
    // last view stays in that case too, though m_cameraPosition has already moved.
    if (glm::dot(up, up) > 1e-12f) m_view = Mat4(glm::lookAt(glm::vec3(P), glm::vec3(P + f), glm::vec3(up)));
  }
  updateTerrain(fDt);
  updateEffects(fDt);
}

// Builds one shape group from the file: a moving body with its own transform for each blueprint
// body, and one shape for each of its parts. What an earlier call made is released first.
void MenuScene::loadMenuBlueprints() {
  releaseMenuBlueprints();
  // The creations of the user's menu blueprint file; a missing file adds none.
  const std::string sPath = g_sMenuBlueprintsFile;
  if (sPath.empty() || readFileToString(sPath).empty()) return;
  Json::Value root;
  // Both an array and an object are accepted, as the loop below walks the values of either.
  if (!loadJsonFile(sPath, root) || !(root.isObject() || root.isArray())) return;
  if (g_rigworkShapeManager == nullptr) {
    m_pShapeManager = std::make_unique<ShapeManager>();
    m_pShapeManager->loadGameShapeSets();
    m_pShapeManager->loadSurvivalShapeSets();
    m_pShapeManager->registerNewShapeRenderables(false);
    m_pShapeManager->initShapeRendering();
  }
  if (g_rigworkTransformManager == nullptr) m_pTransformManager = std::make_unique<TransformManager>();
  m_pShapeGroup = std::make_unique<rend::DynamicShapeGroup>();
  // The system keeps to the group it is built on, so the group is made first and released last.
  m_pShapeSystem = std::make_unique<rend::DynamicShapeRenderSystem>(*m_pShapeGroup);
  m_pShapeSystem->setEnabled(true);
  if (g_rigworkRenderStateManager != nullptr) {
    g_rigworkRenderStateManager->registerShapeRenderSystem(m_pShapeSystem.get());
    // Remembered so that release unregisters only a system that was really registered.
    m_bShapeSystemRegistered = true;
  }
  for (const Json::Value& member : root) {
    BlueprintVisuals visuals;
    try {
      // A member that reads as false is passed over, and one that throws is logged; either way the
      // rest of the file still loads.
      if (!readBlueprintVisuals(member, visuals)) continue;
    } catch (const std::exception& e) {
      RW_LOG_ERROR("A menu blueprint of '", sPath, "' is skipped: ", e.what());
      continue;
    }
    ++m_uMenuBlueprints;
    for (const BlueprintBodyVisual& body : visuals.vecBodies) {
      const uint32_t uBody = m_pShapeGroup->addBody(rend::BodyKind_Moving);
      if (body.pGrid) m_pShapeGroup->setShapeGrid(uBody, body.pGrid);
      // Without a transform manager the body stays in the group but gets neither a transform nor
      // any parts.
      if (g_rigworkTransformManager == nullptr) continue;
      // The list grows by one for each transform, which keeps the ids apart: the first body gets
      // 0x4d4e0000 and the fourth 0x4d4e0003. The id must be taken before the push below.
      const uint32_t uId = 0x4d4e0000u + uint32_t(m_vecBodyTransforms.size());
      // Rotates about the body's own origin first and then moves it into place.
      const Mat4 world(glm::translate(glm::mat4(1.0f), glm::vec3(body.origin)) *
                       glm::mat4_cast(body.rotation));
      const uint32_t uIndex = g_rigworkTransformManager->createTransform(uId, TransformKind_Custom, world);
      m_pShapeGroup->setTransformIndex(uBody, uIndex);
      m_vecBodyTransforms.push_back(uId);
      // The body's parts and the joints it holds, each as the creation places it.
      for (const BlueprintPartVisual& part : body.vecParts) {
        rend::PartDesc desc;
        desc.uuid = part.uuid;
        desc.position = part.position;
        desc.rotation = part.rotation;
        desc.size = Vec3(part.size);
        desc.uColor = part.uColor;
        // Translates the blueprint's flag bits into the renderer's, which are separate sets; a
        // part with both bits ends up with both.
        desc.uKindFlags =
            ((part.uFlags & BlueprintPartVisual::kJoint) != 0 ? rend::PartDesc::kFlagJoint : 0u) |
            ((part.uFlags & BlueprintPartVisual::kSlant) != 0 ? rend::PartDesc::kFlagSlant : 0u);
        const uint64_t uShape = m_pShapeGroup->addShape(desc, uBody);
        // A refused shape is left out of the count, so m_uMenuParts holds only those the group
        // accepted.
        if (uShape == rend::kInvalidShapeRenderId) continue;
        m_pShapeGroup->setPartDesc(uShape, desc);
        ++m_uMenuParts;
      }
    }
  }
}

// The order matters: the system is unregistered while it still exists, the transforms are
// destroyed while their manager does, the system goes before its group, and the scene's own
// managers go last. When nothing was loaded the list is empty and the pointers null, so the call
// changes nothing.
void MenuScene::releaseMenuBlueprints() {
  if (m_bShapeSystemRegistered && g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->unregisterShapeRenderSystem(m_pShapeSystem.get());
  m_bShapeSystemRegistered = false;
  if (g_rigworkTransformManager != nullptr)
    for (uint32_t uId : m_vecBodyTransforms)
      g_rigworkTransformManager->destroyTransform(uId, TransformKind_Custom);
  m_vecBodyTransforms.clear();
  m_pShapeSystem.reset();
  m_pShapeGroup.reset();
  m_pTransformManager.reset();
  m_pShapeManager.reset();
  m_uMenuBlueprints = 0;
  m_uMenuParts = 0;
}

void MenuScene::updateTerrain(float fDt) {
  if (!m_pTerrain) return;
  // Follows the blended camera, so the terrain's centre moves along while the camera eases to a
  // sub-menu.
  m_pTerrain->setCentre(int32_t(m_cameraPosition.x), int32_t(m_cameraPosition.y));
  m_pTerrain->update(fDt);
}

void MenuScene::frameUpdate(float fDt) {
  if (m_pTerrain) {
    // A 16:9 projection and a height of 720 serve when there is no render state manager; otherwise
    // its values replace them.
    Mat4 projection = Mat4::perspectiveFov(45.0f, 16.0f, 9.0f, kFarPlane, RenderStateManager::kNearPlane);
    float fViewportHeight = 720.0f;
    if (g_rigworkRenderStateManager != nullptr) {
      g_rigworkRenderStateManager->buildProjection(projection, 45.0f, kFarPlane);
      if (g_rigworkRenderStateManager->getViewHeight() != 0)
        fViewportHeight = float(g_rigworkRenderStateManager->getViewHeight());
    }
    Frustum frustum{};
    Frustum::build(frustum, m_view, projection, kFarPlane, RenderStateManager::kNearPlane, fViewportHeight);
    m_pTerrain->collectAssetInstances(frustum);
  }
  // One clock drives both characters and runs on even without a terrain.
  m_fAnimationTime += fDt;
  // Closes the gap to the target by a share that does not depend on the frame rate. A step of
  // 1/120 s covers 8 percent; one of 1/60 s covers 1 - 0.92 * 0.92, about 15.4 percent, just what
  // two short steps cover.
  m_fCurrentTurn += (m_fTargetTurn - m_fCurrentTurn) * (1.0f - std::pow(0.92f, fDt * 120.0f));
  m_customizeCharacterRotation = characterRotation(m_fCurrentTurn + m_fCustomizeCharacterAngle);
  place(0, m_characterPosition, characterRotation(m_fCharacterAngle));
  place(1, m_customizeCharacterPosition, m_customizeCharacterRotation);
  if (m_pTransformManager) m_pTransformManager->uploadBuffers();
}

std::vector<std::string> MenuScene::getGarmentRenderables(const CharacterCustomization& customization) {
  std::vector<std::string> vecPaths;
  if (g_rigworkCharacterCustomizationManager != nullptr)
    for (const Uuid& garment : customization.garments) {
      if (garment.isNil()) continue;
      const CustomizationItem* pItem = g_rigworkCharacterCustomizationManager->findItem(garment);
      if (pItem == nullptr) continue;
      // Type 1 takes the female path and every other value the male one. A garment with no path
      // for that body is dropped.
      const std::string& sPath = customization.characterType == 1 ? pItem->femalePath : pItem->malePath;
      if (!sPath.empty()) vecPaths.push_back(sPath);
    }
  if (vecPaths.empty()) vecPaths.emplace_back(CharacterGraphics::kBodyRenderablePath);
  return vecPaths;
}

void MenuScene::dress(uint32_t uCharacter, const std::vector<std::string>& vecPaths) {
  // The old look goes first: if the animation base below fails to load, the character has no model
  // and place skips it.
  m_arrWorn[uCharacter].reset();
  m_arrWornPaths[uCharacter].clear();
  // The look is worn on the animation base's skeleton, which plays the scene's animation.
  auto pMesh = std::make_shared<AnimatedMesh>(uint8_t(0));
  if (!pMesh->setBaseRenderable(CustomizationRenderables::kAnimationBase, 0, false)) return;
  const CharacterCustomizationData look = CustomizationRenderables::getRenderables(m_customization);
  CharacterCustomizationData worn = look;
  // Slot 0 is the animation base, and from here the index in this list equals the mesh slot.
  worn.vecThirdPerson = {CustomizationRenderables::kAnimationBase};
  worn.vecThirdPersonCategories = {-1};
  bool bBodyWorn = false;
  for (const std::string& sPath : vecPaths) {
    // The body is already in slot 0, so it is only noted as worn and not added twice.
    if (CustomizationRenderables::isBase(sPath)) {
      bBodyWorn = true;
      m_arrWornPaths[uCharacter].push_back(sPath);
      continue;
    }
    // A renderable that does not load has said why; the character goes without it.
    const uint32_t uSlot = uint32_t(worn.vecThirdPerson.size());
    // A failed path is not pushed, so its slot is used again: with a hat in slot 1 and a jacket
    // failing at 2, the boots take 2.
    if (!pMesh->addRenderable(uSlot, sPath, 0, false)) continue;
    // Stays -1 for paths the customisation does not list, such as the scene's own renderables.
    int32_t iCategory = -1;
    for (size_t i = 0; i < look.vecThirdPerson.size() && i < look.vecThirdPersonCategories.size(); ++i)
      if (look.vecThirdPerson[i] == sPath) iCategory = look.vecThirdPersonCategories[i];
    worn.vecThirdPerson.push_back(sPath);
    worn.vecThirdPersonCategories.push_back(iCategory);
    m_arrWornPaths[uCharacter].push_back(sPath);
  }
  pMesh->rebuildSkeleton();
  pMesh->setVisible(true);
  // The base is shown when the body was asked for, or when nothing else could be worn; otherwise
  // it only lends its skeleton.
  pMesh->setRenderableVisible(0, bBodyWorn || worn.vecThirdPerson.size() == 1);
  CustomizationRenderables::applyColours(*pMesh, worn);
  if (Skeleton* pSkeleton = pMesh->getSkeleton())
    if (SkeletonAnimation* pState =
            pSkeleton->getAnimation(SkeletonResource::hashName(animationOf(uCharacter)), false)) {
      pState->bActive = true;
      pState->bLooping = true;
      pState->fWeight = 1.0f;
    }
  pMesh->update();
  m_arrWorn[uCharacter] = std::make_unique<SkinnedModel>();
  // The mesh is handed over here, so everything that needs pMesh comes before. Adding uCharacter
  // gives the two models different ids.
  m_arrWorn[uCharacter]->setMesh(std::move(pMesh), 0, 0x4d454e55u + uCharacter);
}

// Sets the animation's time before the mesh update, so the pose belongs to this frame. A character
// without a model or mesh is left alone.
void MenuScene::place(uint32_t uCharacter, const Vec3& position, const Mat4& rotation) {
  SkinnedModel* pModel = m_arrWorn[uCharacter].get();
  if (!pModel || !pModel->getMesh()) return;
  AnimatedMesh& mesh = *pModel->getMesh();
  if (Skeleton* pSkeleton = mesh.getSkeleton())
    if (SkeletonAnimation* pState =
            pSkeleton->getAnimation(SkeletonResource::hashName(animationOf(uCharacter)), false))
      pState->setTime(m_fAnimationTime);
  mesh.update();
  // Only the upper 3x3 part is used, and normalising removes rounding left by the matrix product.
  pModel->place(position, glm::normalize(glm::quat_cast(glm::mat3(rotation))), true);
}

const std::string& MenuScene::animationOf(uint32_t uCharacter) const {
  // The customisation character stands as a character at rest does.
  static const std::string sIdle = "idle";
  return uCharacter == 0 ? m_sCharacterAnimation : sIdle;
}

size_t MenuScene::getWornCount(uint32_t uCharacter) const {
  // The lowest bit picks the character, so an index of 2 reads entry 0 instead of running past the
  // array.
  const SkinnedModel* pModel = m_arrWorn[uCharacter & 1].get();
  return pModel ? pModel->getListedCount() : 0;
}

const SkinnedModel* MenuScene::getModel(uint32_t uCharacter) const { return m_arrWorn[uCharacter & 1].get(); }

void MenuScene::setCharacterCustomization(const CharacterCustomization& customization) {
  // Stored first, as dress reads it back for the categories and colours.
  m_customization = customization;
  const std::vector<std::string> vecGarments = getGarmentRenderables(customization);
  std::vector<std::string> vecPlay = vecGarments;
  vecPlay.insert(vecPlay.end(), m_vecCharacterRenderables.begin(), m_vecCharacterRenderables.end());
  dress(0, vecPlay);
  dress(1, vecGarments);
  // Placed at once, so the new models do not wait at a default spot for the next frameUpdate.
  place(0, m_characterPosition, characterRotation(m_fCharacterAngle));
  m_customizeCharacterRotation = characterRotation(m_fCurrentTurn + m_fCustomizeCharacterAngle);
  place(1, m_customizeCharacterPosition, m_customizeCharacterRotation);
}

// Camera moves, customisation and animation time are kept. The destructor calls this as well, and
// a second call finds nothing left to release.
void MenuScene::unload() {
  if (m_pTerrain) m_pTerrain->release();
  m_pTerrain.reset();
  m_pGenerator.reset();
  for (uint32_t u = 0; u < 2; ++u) {
    m_arrWorn[u].reset();
    m_arrWornPaths[u].clear();
  }
  releaseMenuBlueprints();
  releaseEffectServices();
  m_sTilePath.clear();
}

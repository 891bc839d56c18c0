#pragma once
// The menu's 3D backdrop: one scene of "$GAME_DATA/Menu/menuscenes.json", chosen at random, with
// its scene camera and the three camera moves that ease in while the play, customisation or
// options sub-menu is open and ease back out when another is chosen; and the turn of the
// customisation character, which follows the target the customisation menu's drag sets. The
// scene's terrain tile is drawn by a terrain of its own around the scene camera, the blocks of the
// user's menu blueprints by a shape group of its own, and its two characters stand in the world
// scene dressed in the customisation's garments, the play character playing the scene's looping
// animation. The scene runs particle and effect managers of its own (when no game runs one) and
// plays the effects its entry places ("effects": name and position each), which burn until the
// scene unloads. Main thread only.
#include "character/CharacterCustomization.h"
#include "core/math/Easing.h"
#include "core/math/MathTypes.h"

#include <memory>
#include <string>
#include <vector>

class Effect;
class EffectManager;
class ParticleSystemManager;
class RenderHandle;
class SkinnedModel;
class ShapeManager;
class TransformManager;
namespace rend {
class DynamicShapeGroup;
class DynamicShapeRenderSystem;
} // namespace rend
namespace Json {
class Value;
}
namespace terrain {
class ITerrainGenerator;
class Terrain3;
} // namespace terrain

enum class MenuCameraMode : int32_t { Scene = 0, Play = 1, Customize = 2, Options = 3 };

struct CameraMove {
  float fTime = 1.0f;
  Vec3 position{0.0f};
  Vec3 lookAt{0.0f};
  Easing::Function easingIn = &Easing::linear;
  Easing::Function easingOut = &Easing::linear;
  float fProgress = 0.0f;
};

class MenuScene {
public:
  struct Character {
    bool m_bLoaded = true;
  };

  MenuScene();
  virtual ~MenuScene();
  MenuScene(const MenuScene&) = delete;
  MenuScene& operator=(const MenuScene&) = delete;

  // Reads the scene list and picks one scene; false (logged) when the list is missing or broken,
  // the defaults then stay (camera at the origin).
  bool loadScenes();
  static CameraMove readCameraKey(const Json::Value& value);
  // Camera moves, the view matrix and the terrain around the camera.
  void update(float fDt);
  // The terrain's frame and the two characters' placement (the customisation character's turn).
  virtual void frameUpdate(float fDt);
  void unload();
  // Dresses both characters in the customisation: each wears the renderable of every garment of
  // the record for its body type, the play character also the scene's own renderables.
  void setCharacterCustomization(const CharacterCustomization& customization);
  // The renderable paths of the record's garments in slot order (slots without a garment, or with
  // one the catalogue does not know, add none); the default body when none is left.
  static std::vector<std::string> getGarmentRenderables(const CharacterCustomization& customization);

  void setCameraMode(MenuCameraMode eMode) { m_eCameraMode = eMode; }
  MenuCameraMode getCameraMode() const { return m_eCameraMode; }
  float getPlayMoveProgress() const { return m_arrMoves[0].fProgress; }
  const CameraMove& getMove(MenuCameraMode eMode) const { return m_arrMoves[size_t(eMode) - 1]; }
  const Mat4& getViewMatrix() const { return m_view; }
  const Vec3& getCameraPosition() const { return m_cameraPosition; }
  Character* getCharacter() { return nullptr; }
  const std::string& getTilePath() const { return m_sTilePath; }
  const std::string& getCharacterAnimation() const { return m_sCharacterAnimation; }
  // Seconds the scene's animation has played (it loops over its own duration).
  float getAnimationTime() const { return m_fAnimationTime; }
  const std::vector<std::string>& getCharacterRenderables() const { return m_vecCharacterRenderables; }
  const CharacterCustomization& getCustomization() const { return m_customization; }
  // The creations of the menu blueprint file that were read (a member that does not read is
  // skipped, logged) and the bodies they drew.
  size_t getMenuBlueprintCount() const { return m_uMenuBlueprints; }
  size_t getMenuBodyCount() const { return m_vecBodyTransforms.size(); }
  // The parts and joints of the menu blueprints that are drawn.
  size_t getMenuPartCount() const { return m_uMenuParts; }
  const std::shared_ptr<terrain::Terrain3>& getTerrain() const { return m_pTerrain; }
  // The effects the scene places, where it placed them, and those that play.
  struct PlacedEffect {
    std::string sName;
    Vec3 position{0.0f};
    std::shared_ptr<Effect> pEffect;
  };
  const std::vector<PlacedEffect>& getEffects() const { return m_vecEffects; }
  size_t getPlayingEffectCount() const;
  // Where a character's feet stand (0 the play character, 1 the customisation character).
  const Vec3& getCharacterPosition(uint32_t uCharacter) const {
    return (uCharacter & 1) == 0 ? m_characterPosition : m_customizeCharacterPosition;
  }
  // The renderables each character wears (0 the play character, 1 the customisation character).
  // The drawn parts of the character (its look's renderables over one skinned mesh).
  size_t getWornCount(uint32_t uCharacter) const;
  const SkinnedModel* getModel(uint32_t uCharacter) const;
  const std::vector<std::string>& getWornPaths(uint32_t uCharacter) const {
    return m_arrWornPaths[uCharacter & 1];
  }

  float m_fCurrentTurn = 0.0f;
  float m_fTargetTurn = 0.0f;
  // The customisation character's rotation: about Z by turn + angle + pi after standing it up.
  Mat4 m_customizeCharacterRotation = Mat4::identity;

private:
  void createTerrain();
  void createEffectServices();
  void startEffects();
  void updateEffects(float fDt);
  void releaseEffects();
  void releaseEffectServices();
  void loadMenuBlueprints();
  void releaseMenuBlueprints();
  void updateTerrain(float fDt);
  void dress(uint32_t uCharacter, const std::vector<std::string>& vecPaths);
  void place(uint32_t uCharacter, const Vec3& position, const Mat4& rotation);
  // The looping animation a character plays: the scene's for the play character, "idle" for the
  // customisation character.
  const std::string& animationOf(uint32_t uCharacter) const;

  Mat4 m_view = Mat4::identity;
  MenuCameraMode m_eCameraMode = MenuCameraMode::Scene;
  std::string m_sTilePath;
  Vec3 m_sceneCameraPosition{0.0f};
  Vec3 m_sceneCameraLookAt{0.0f};
  CameraMove m_arrMoves[3]; // play, customise, options
  Vec3 m_cameraPosition{0.0f};
  Vec3 m_characterPosition{0.0f};
  float m_fCharacterAngle = 0.0f;
  std::string m_sCharacterAnimation;
  float m_fAnimationTime = 0.0f;
  std::vector<std::string> m_vecCharacterRenderables;
  Vec3 m_customizeCharacterPosition{0.0f};
  float m_fCustomizeCharacterAngle = 0.0f;
  CharacterCustomization m_customization;
  size_t m_uMenuBlueprints = 0;
  size_t m_uMenuParts = 0;
  std::shared_ptr<terrain::Terrain3> m_pTerrain;
  std::shared_ptr<terrain::ITerrainGenerator> m_pGenerator;
  // Made only when the scene has menu blueprints and the program has none of its own yet.
  std::unique_ptr<ShapeManager> m_pShapeManager;
  std::unique_ptr<TransformManager> m_pTransformManager;
  std::unique_ptr<rend::DynamicShapeGroup> m_pShapeGroup;
  std::unique_ptr<rend::DynamicShapeRenderSystem> m_pShapeSystem;
  bool m_bShapeSystemRegistered = false;
  std::vector<uint32_t> m_vecBodyTransforms;
  // Made only while no game runs its own.
  std::unique_ptr<ParticleSystemManager> m_pParticleSystemManager;
  std::unique_ptr<EffectManager> m_pEffectManager;
  std::vector<PlacedEffect> m_vecEffects;
  std::unique_ptr<SkinnedModel> m_arrWorn[2];
  std::vector<std::string> m_arrWornPaths[2];
};

extern MenuScene* g_rigworkMenuScene;

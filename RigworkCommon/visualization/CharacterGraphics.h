#pragma once
// The drawn form of one character of the shown world: its animation record kept in step with the
// simulated character, the model's pose worked out each frame (standing, seated, tumbling) and its
// skinned mesh (the look's renderables over one skeleton, animated by the record) listed in the
// main scene at that pose. The client character manager makes one
// for every character of the shown world and drives all but the local player's, which the local
// player drives itself. Main thread.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AnimatedCharacter;
class AnimatedMesh;
class Character;
class CharacterCustomization;
class FirstPersonHands;
class GuiInterface;
class RenderHandle;
class SkinnedModel;

class CharacterGraphics {
public:
  // The third-person animation base: the skeleton and movement animations every look is worn on.
  static constexpr const char* kBodyRenderablePath =
      "$GAME_DATA/Character/Char_Male/Animations/char_male_tp.rend";
  // Tool event kinds the host sends (message type 2); 7 is a jump.
  static constexpr uint8_t kToolEventJump = 7;
  // The character's pitch is drawn within these limits.
  static constexpr float kPitchLimit = 1.5697963f;
  // The name tag's text box and the font it is drawn in.
  static constexpr const char* kNameTagTextWidget = "Text";
  static constexpr const char* kNameTagFont = "X_Hud_PlayerName";

  // Asserts "pCharacter" when there is none.
  explicit CharacterGraphics(std::shared_ptr<Character> pCharacter);
  ~CharacterGraphics();
  CharacterGraphics(const CharacterGraphics&) = delete;
  CharacterGraphics& operator=(const CharacterGraphics&) = delete;

  // Set by the owner right after construction.
  void setAnimatedCharacter(std::shared_ptr<AnimatedCharacter> pAnimated) {
    m_pAnimatedCharacter = std::move(pAnimated);
  }
  const std::shared_ptr<AnimatedCharacter>& getAnimatedCharacter() const { return m_pAnimatedCharacter; }
  const std::shared_ptr<Character>& getCharacter() const { return m_pCharacter; }

  // Dresses the model: a seated ragdoll goes, a new mesh is built from the third-person renderables
  // of the look the character wears (`Character::getCustomizationRenderables`) and handed to the
  // animation record, its parts listed in the main scene, and a character with a client script
  // hears "client_onGraphicsLoaded". A look whose base does not load leaves the character undrawn.
  void applyCustomization();
  // Once a game tick: the animation takes the character's stance and swimming, and a jump of the
  // tick becomes the jump event.
  void tick();
  // Once a game tick with the revision of the player's customisation (characters of players): a
  // revision not applied yet dresses the model again. True when it did (the held tool must then be
  // equipped again).
  bool takeCustomizationRevision(uint32_t uRevision);
  uint32_t getCustomizationRevision() const { return m_uCustomizationRevision; }
  uint32_t getDressCount() const { return m_uDressCount; }
  // Once a frame before frameUpdate: where and how the model stands. A character outside the shown
  // world is not posed (and must hold no seated ragdoll).
  void updatePose(float fDt, uint16_t uShownWorldId);
  // Once a frame: the animation record follows its character (its movement effects on the ground
  // material), the animations' effect events play, and the drawn body takes the pose (and shows or
  // hides as setBodyShown last said); a changed name tag of the character is made (on
  // first use, hosted by the character and opened) and given the new text, colour and distances.
  void frameUpdate(float fDt);
  // The local player's own body is hidden while its camera looks from inside the head.
  void setBodyShown(bool bShown) { m_bBodyShown = bShown; }
  bool isBodyShown() const { return m_bBodyShown; }
  // The local player's first-person hands, for its own character only: they hear its tool events
  // and wear its first-person look (given at once, and again whenever it is dressed).
  void setFirstPersonHands(const std::shared_ptr<FirstPersonHands>& pHands);
  // Once a frame after the frame's ticks: the jump asked for by the jump event is taken; a frame
  // that ran ticks picks the ground material again (kept where none is found).
  void postTick(uint32_t uTickCount);
  // The material id of what the character stands on, by its controller's last ground: a body's
  // shape at the contact (its physics material), a terrain asset kind's, the terrain's at the
  // character, a lift's "Metal", else "Default"; -1 when none can be told (no controller, a body,
  // shape or asset kind unknown).
  int32_t updateGroundMaterial() const;
  int32_t getGroundMaterial() const { return m_iGroundMaterial; }
  // A tool event of the character from the host: 1 the hammer's use, 2 the impact driver's, 3 the
  // crowbar raised, 4 and 5 lowered, 6 its use (the hand tools' animations, for a character that
  // holds them, and in the first-person hands when it has them); 7 asks for a jump.
  void onToolEvent(uint8_t uKind);
  // The drawn body leaves its scene and is let go (before the graphics are dropped).
  void releaseAttachedObject();

  // The first drawn part's handle (null while nothing is drawn).
  const RenderHandle* getRenderHandle() const;
  const SkinnedModel* getModel() const { return m_pModel.get(); }
  std::shared_ptr<AnimatedMesh> getMesh() const;
  const Vec3& getModelPosition() const { return m_modelPosition; }
  const Quat& getModelRotation() const { return m_modelRotation; }
  uint32_t getJumpsTaken() const { return m_uJumpsTaken; }
  // The name tag's interface, from the character's first name tag on.
  const std::shared_ptr<GuiInterface>& getNameTag() const { return m_pNameTag; }

private:
  void poseStanding();
  // The effect events the skeleton's playing animations passed this frame, started at their bones
  // (following the bone when the event says so).
  void playAnimationEvents();
  void poseSeated();
  void dress();
  void updateNameTag();

  std::shared_ptr<Character> m_pCharacter;
  std::shared_ptr<AnimatedCharacter> m_pAnimatedCharacter;
  std::unique_ptr<SkinnedModel> m_pModel;
  // The model's pelvis above its feet in the bind pose (a seated model puts it on the seat).
  float m_fPelvisHeight = 0.0f;
  bool m_bBodyShown = true;
  int32_t m_iGroundMaterial = 0;
  Vec3 m_modelPosition{0.0f};
  Quat m_modelRotation{1.0f, 0.0f, 0.0f, 0.0f};
  uint32_t m_uJumpsTaken = 0;
  uint32_t m_uCustomizationRevision = 0;
  uint32_t m_uDressCount = 0;
  std::shared_ptr<GuiInterface> m_pNameTag;
  std::weak_ptr<FirstPersonHands> m_wpHands;
  // The first-person renderables of the look last dressed with a player's record.
  std::vector<std::string> m_vecFirstPersonPaths;
  uint32_t m_uFirstPersonSkinIndex = 0;
  int32_t m_iNameTagRevision = 0;
};

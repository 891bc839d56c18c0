#pragma once
// A harvestable of a world (trees, rocks, plants, kinematics, ...) as far as its script, the
// host's requests and its records need it: a replicated object with its world, type, placement,
// colour, script instance and class record, definition data, creation parameters, physics proxy
// and, for kinematics, an optional seat. Kinematic harvestables (those that move) are never saved.
#include "core/Uuid.h"
#include "core/io/BitStream.h"
#include "core/math/MathTypes.h"
#include "core/memory/Aligned16Base.h"
#include "network/NetObj.h"
#include "script/LuaScriptClasses.h"

#include <json/value.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class HarvestablePhysicsProxy;
class KinematicSeatComponent;
struct HarvestableData;
struct LuaCollisionArgs;

class Harvestable : public NetObj, public Aligned16Base {
public:
  Harvestable(int32_t iId, uint16_t uWorldId);
  // For a record about to be read.
  Harvestable(uint32_t uId, bool bKinematic);
  // A placed harvestable of a type whose definition says whether it is kinematic: only a kinematic
  // one takes a scale other than the cell ratio (reported when it is given one), only a static one
  // keeps the slope normal of the ground (packed).
  Harvestable(int32_t iId, uint16_t uWorldId, const Uuid& type, const Vec3& position, const Quat& rotation,
              const Vec3& scale, const Vec3& slopeNormal, bool bKinematic);
  // The same with the type's definition, which says whether it is kinematic.
  Harvestable(int32_t iId, uint16_t uWorldId, const Uuid& type, const Vec3& position, const Quat& rotation,
              const Vec3& scale, const Vec3& slopeNormal, std::shared_ptr<const HarvestableData> pData);

  static constexpr float kSubdivideRatio = 0.25f;
  // x and y of the normalised normal times 32767, halves away from zero; (0, 0) for a normal that
  // does not point up, is too short or is not a number.
  static std::array<int16_t, 2> packSlopeNormal(const Vec3& normal);
  // The unit normal back (z positive); straight up for (0, 0).
  Vec3 getSlopeNormal() const;
  ~Harvestable() override;

  uint8_t getType() const override { return NetObjType::Harvestable; }
  uint8_t getSubType() const override { return m_bKinematic ? 39 : 0; }
  bool isKinematic() const { return m_bKinematic; }
  bool isPersistent() const override { return !m_bKinematic; }
  // Column: world, cell of the position, size class of the definition.
  void writeDatabaseKeys(BitStream& stream) const override;
  // World, type (the uuid in a save, its 16-bit network index otherwise), position, rotation, then
  // the scale of a kinematic one or the slope normal of a static one.
  void writeDatabaseData(BitStream& stream, bool bToDatabase) const override;
  // Reading takes the type's definition from the harvestable manager (its stand-by record for an
  // unknown type).
  bool readDatabaseData(BitStream& stream, bool bFromDatabase) override;
  // The colour packed as RGBA bytes (red highest), then the seated character of a seat.
  void writeState(BitStream& stream, bool bToDatabase) const override;
  void readState(BitStream& stream, bool bFromDatabase) override;

  // Creates the seat from the definition's "seat" object; false (no seat) when that is null, an
  // array or an object without members. Call once the harvestable is held by its shared pointer
  // (NetObj::setSelf), so the seat can tell whether its harvestable still exists.
  bool createSeat(const Json::Value& seat);
  KinematicSeatComponent* getSeat() const { return m_pSeat.get(); }
  // The parameters become a bit-exact copy of what the source has left to read (the source's
  // read position moves to its end).
  void setParams(BitStream& source);

  // Something hit it: queues "server_onCollision" (on the host) and then "client_onCollision" of
  // its script, each when the class has it; nothing without a script.
  void onCollision(const LuaCollisionArgs& args) const;
  // Whether a character may use it (client): never without a script; the script's
  // "client_canInteract" answer when it has one, else (and when the call fails) m_bCanInteract.
  bool canInteract(int32_t iCharacterId) const;
  // Whether the client may remove it: never without a script; the script's "client_canErase"
  // answer when it has one, else (and when the call fails) the definition's "removable".
  bool canErase() const;
  // An action of the character seated on it, pressed or let go: the script's "client_onAction"
  // answer (action, pressed 1 or 0); true without a script, without that callback or when the
  // call fails.
  bool onActionPressed(int32_t iAction) const;
  bool onActionReleased(int32_t iAction) const;
  // Queues the script's "client_onInteract" with the character and the press; false (nothing
  // queued) without a script or that callback.
  bool onInteract(int32_t iCharacterId, bool bPressed) const;

  using NetObj::m_uWorldId;
  std::shared_ptr<const HarvestableData> m_pHarvestableData;
  int32_t m_iScriptRef = -2;
  HarvestableScriptClass m_scriptClass;
  Json::Value m_data; // the harvestable definition's data
  BitStream m_params; // one serialised Lua value, empty when none was given
  bool m_bRemoved = false;
  // The definition's "removable" flag.
  bool m_bRemovable = false;
  // canInteract's answer for a script without "client_canInteract": whether its class defines
  // "client_onInteract" (set when the class loads).
  bool m_bCanInteract = false;
  // Registry references of the tables scripts shared through it (server side, client side); 0
  // or below: none. They live in the script state that set them and are neither sent nor saved.
  int32_t m_iPublicDataScriptRef = 0;
  int32_t m_iClientPublicDataScriptRef = 0;
  std::shared_ptr<HarvestablePhysicsProxy> m_pPhysicsProxy;

  Uuid m_uuid; // the harvestable type
  Vec3 m_vPosition{0.0f};
  Quat m_qRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 m_vInitialPosition{0.0f};
  Quat m_qInitialRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 m_vScale{1.0f};
  // x and y of the unit slope normal of a static one times 32767 (z is positive); (0, 0) for a
  // kinematic one, which keeps no slope.
  std::array<int16_t, 2> m_slopeNormal{0, 0};
  Color m_vColour{1.0f};
  uint8_t m_uSizeClass = 0; // of the definition

  // How it is drawn beyond its placement: colour, UV frame and up to kMaxPoseWeights pose weights
  // (0 to 1; as many as its script class asks for). The setters raise a change flag only when the
  // value differs; the frame's render update writes the changed values and clears the flags.
  static constexpr size_t kMaxPoseWeights = 3;
  void setColor(const Color& color);
  void setUvFrameIndex(uint8_t uIndex);
  // Clamped to 0..1; false for an index beyond the pose weights it has.
  bool setPoseWeight(size_t uIndex, float fWeight);
  void setPoseWeightCount(int32_t iCount);
  // A kinematic one was placed anew (m_vPosition, m_qRotation): its physics follows at the tick.
  bool m_bMoved = false;
  uint8_t m_uUvFrameIndex = 0;
  std::vector<float> m_vecPoseWeights;
  bool m_bColorChanged = false;
  bool m_bUvFrameChanged = false;
  bool m_bPoseWeightsChanged = false;

private:
  bool m_bKinematic = false;
  std::unique_ptr<KinematicSeatComponent> m_pSeat;
};

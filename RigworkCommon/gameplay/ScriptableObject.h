#pragma once
// A networked world object without body, shape or graphics that exists to carry a Lua script
// instance (class "ScriptableObject"), with creation parameters, public data for other scripts and
// saved storage. The scriptable object manager owns it; game-logic side only.
#include "core/Uuid.h"
#include "core/io/BitStream.h"
#include "network/NetObj.h"

#include <cstdint>

class ScriptableObject : public NetObj {
public:
  ScriptableObject(uint32_t uId, const Uuid& uidDefinition, uint16_t uWorldId);
  ~ScriptableObject() override = default;

  uint8_t getType() const override { return NetObjType::ScriptableObject; }
  uint8_t getSubType() const override { return 0; }
  // Only objects whose class sets "isSaveObject" go into the save database.
  bool isPersistent() const override { return m_bSaveObject != 0; }
  void writeToDatabase(BitStream& stream) const override;
  bool readFromDatabase(BitStream& stream) override;
  // Scripts replicate what they need through their own network data: the state is empty.
  void writeState(BitStream&, bool) const override {}
  void readState(BitStream&, bool) override { bumpRevision(); }

  // Reads the class's save flag and queues the script instance (its set-up stores the reference).
  void createScript(int32_t iObjectId);
  // Queues the instance's destruction, deletes the saved storage of a destroyed (not an unloaded)
  // object on the host and releases the public data references.
  void destroyScript();

  const Uuid& getDefinitionUuid() const { return m_uidDefinition; }

  uint8_t m_bSaveObject = 0;
  BitStream m_params;
  int32_t m_iScriptRef = -2;
  Uuid m_uidDefinition;
  int32_t m_iPublicDataRef = -2;
  int32_t m_iClientPublicDataRef = -2;
};

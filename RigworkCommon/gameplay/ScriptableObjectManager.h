#pragma once
// Owns the scriptable objects of a game: their definitions (from the "scriptableObjectList" of
// scriptable object set files), their ids and their script lifecycle. Game-logic side only.
#include "core/Uuid.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class BitStream;
class ScriptableObject;

struct ScriptableObjectDefinition {
  std::string sFileName;  // "filename": the script file
  std::string sClassName; // "classname"
  Json::Value data;       // "data", handed to the script as self.data
};

class ScriptableObjectManager {
public:
  ScriptableObjectManager();
  ~ScriptableObjectManager();
  ScriptableObjectManager(const ScriptableObjectManager&) = delete;
  ScriptableObjectManager& operator=(const ScriptableObjectManager&) = delete;

  // Adds the definitions of one set file; entries without a valid "uuid" are refused with a log
  // line. Objects that were waiting for their definition get their script afterwards.
  void loadDefinitionSet(const Json::Value& setFile);
  // Reads the game's definition files once: survival's own set list (in survival games and in
  // custom games built on survival), then the list of each content installed for the game, in
  // install order (a later definition of a uuid wins). A list that is not there is passed over; a
  // file that does not parse is logged and passed over. Then the objects that waited get their
  // scripts. False when the definitions were loaded already.
  bool loadDefinitions(uint32_t eGameMode, uint32_t eCustomGameKind);
  static constexpr const char* kSurvivalSetList =
      "$SURVIVAL_DATA/ScriptableObjects/scriptableObjectSets.sobdb";
  bool getDefinition(const Uuid& uidDefinition, ScriptableObjectDefinition& out) const;

  // Creates an object with the next free id, copies the params and creates its script.
  std::shared_ptr<ScriptableObject> createScriptableObject(const Uuid& uidDefinition, uint16_t uWorldId,
                                                           const BitStream* pParams);
  std::shared_ptr<ScriptableObject> getScriptableObject(int32_t iId) const;
  // Marks the object for destruction (or unloading), ends its script and drops it.
  void removeScriptableObject(int32_t iId, bool bUnload);

  // An object the host sent or the save held, with its id: false (nothing entered) when the id is
  // taken. Its script starts at once when the definitions are loaded, else once they are.
  bool addReceivedObject(const std::shared_ptr<ScriptableObject>& pObject);
  // Objects whose removal was received, destroyed by the manager's owner on its tick.
  void queueDestroy(const std::shared_ptr<ScriptableObject>& pObject) { m_vecToDestroy.push_back(pObject); }
  const std::vector<std::shared_ptr<ScriptableObject>>& getObjectsToDestroy() const { return m_vecToDestroy; }
  bool isStartingAtOnce() const { return m_bDefinitionsLoaded; }
  // Once a logic tick: the objects whose removal was received are marked destroyed; on the host
  // every object, and every one removed since the last update, is queued for every user; then the
  // received removals end their scripts and are dropped.
  void update();
  bool isWaitingForDefinitions(int32_t iId) const;

private:
  void loadSetList(const std::string& sPath);
  // The entries of one set file, without starting any script.
  void readDefinitionSet(const Json::Value& setFile);
  void startWaitingScripts();
  // The counter's id, advanced past it; ids run from 1 to INT32_MAX, then from 1 again, and an id
  // still in use is passed over.
  int32_t takeNextId();

  std::unordered_map<Uuid, ScriptableObjectDefinition> m_mapDefinitions;
  std::unordered_map<int32_t, std::shared_ptr<ScriptableObject>> m_mapObjects;
  std::vector<int32_t> m_vecWaitingForDefinitions;
  std::vector<std::shared_ptr<ScriptableObject>> m_vecToDestroy;
  // Host: removed objects whose users must still hear that they went.
  std::vector<std::shared_ptr<ScriptableObject>> m_vecRemoved;
  bool m_bDefinitionsLoaded = false;
  int32_t m_iNextId = 1;
};

extern ScriptableObjectManager* g_rigworkScriptableObjectManager;

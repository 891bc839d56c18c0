#pragma once
// The effect manager: the effect definitions read from effect set files, the effect handles that
// game code, parts and scripts keep (Effect), the playing effect instances and their limits, the
// per-frame start, advance and release of the instances, the handles' automatic start and stop by
// distance from the local character, the two hooks of the particle system manager, and the effect
// play records that carry a play to every machine of the game (typed message 3) or to one user.
//
// Threads: handles and plays from any thread (the recursive lock); instances started by a thread
// in the Synchronized or PreRend context start in the frame's updateInstances, others after the
// next post-render flip. updateInstances and update run on the main thread.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "effect/EffectDefinition.h"
#include "effect/ParamValue.h"

#include <json/value.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

class BitStream;
class Effect;
class EffectInstance;

// h = h * 101 + c over the name's bytes taken as signed, from 0.
constexpr uint64_t hashEffectName(std::string_view sName) { return nameHash(sName); }
// The hash a renderable part's "tag" is found by: XXH3-64 of the text, 0 for the empty text.
uint64_t effectTagHash(std::string_view sTag);

enum class EHostType : uint8_t { Null = 0, Interactable = 1, Character = 2, Harvestable = 3 };
namespace EffectHost {
enum : uint8_t { None = 0, Interactable = 1, Character = 2, Harvestable = 3 };
}

// A named parameter of an effect play: the hash of its name and its value.
struct EffectParameter {
  uint64_t uNameHash = 0;
  std::variant<float, Vec3, Vec4, Uuid> value;
};

// What an effect play record carries (typed message 3).
struct PlayedEffect {
  uint64_t uNameHash = 0;
  uint16_t uWorldId = 0;
  std::vector<EffectParameter> vecParams;
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
};

struct UserEffect {
  uint64_t uUserId = 0;
  PlayedEffect effect;
};

// What the manager keeps of its latest plays (a bounded history, for inspection): local one-shots
// with their float and colour parameters, and one-shots hosted on an object.
struct LocalEffect {
  std::string sName;
  uint16_t uWorldId = 0;
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::vector<std::pair<std::string, float>> vecParameters;
  std::vector<std::pair<std::string, Vec4>> vecColourParameters;
  ParamMap parameters; // those known by their name hash alone (an animation's events)
};
struct HostedEffect {
  std::string sName; // empty when it was asked for by its name hash alone
  uint16_t uWorldId = 0;
  uint8_t uHostKind = 0;
  int32_t iHostId = -1;
  std::string sBone;
  uint64_t uNameHash = 0;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
  std::map<std::string, ParamValue> mapParameters; // the named parameters it was played with
  ParamMap parameters; // those known by their name hash alone (an animation's events)
};

class ParticleSystemManager;

class EffectManager {
public:
  static constexpr size_t kMaxHistory = 1024;
  static constexpr uint16_t kNoWorld = 0xFFFF;
  static constexpr uint16_t kScriptWorld = 0xFFFE;

  struct EditorListName {
    std::string sName;
    int32_t iIndex = 0;
  };
  struct EditorEntry {
    std::string sName;
    int32_t iPosition = 0;
  };
  using EditorList = std::vector<EditorEntry>;

  EffectManager();
  ~EffectManager();
  EffectManager(const EffectManager&) = delete;
  EffectManager& operator=(const EffectManager&) = delete;

  static uint64_t hashName(const std::string& sName) { return hashEffectName(sName); }

  // ---- definitions (read while loading, read afterwards without the lock) ----
  bool m_bLoadBaseLists = false, m_bLoadContentLists = false, m_bBaseListsOnly = false;
  void loadEffects(bool bLoadBaseLists, bool bLoadContentLists, bool bBaseListsOnly);
  void loadEffectSetList(const std::string& sPath, const std::string& sListName);
  void loadEffectSetFile(const std::string& sPath, bool bShowInEditor, uint64_t uGizmoHash);
  // Reads an effect set file the library loaded again, after it was saved: an effect whose source
  // changed gets the new definition and a higher revision, a new member is added, the other sets and
  // the unchanged effects are left as they are. A file that no longer reads, or an effect that is
  // refused, keeps its old definitions and says so. A member no longer in the file is no longer
  // defined (its name goes to pRemoved), and the editor's lists of the file become its members as they
  // now are; a file a list shows that was read with no effects gets its list and its name, after the
  // others, with its first effects. The full names of the changed and added effects; none for a file
  // the library did not load.
  std::vector<std::string> reloadEffectSetFile(const std::string& sPath,
                                               std::vector<std::string>* pRemoved = nullptr);
  // Reads an effect set list the library loaded again, after it was saved: each set file it now
  // names that the library has not read is read as loading would read it, its editor list after
  // every other. A set file another list had read already is not read anew: shown in the editor,
  // it is offered under this list too, after every other set. A set file taken out of the list is
  // no longer offered under this list (other lists that show it keep it): its editor list stays in
  // its position, empty, and its effects stay defined; named again, it is offered again in its old
  // position.
  // The number of set files read; 0 for a list the library did not load.
  size_t reloadEffectSetList(const std::string& sPath);
  // Every loaded list read again for set files it names that were not read yet (a file named
  // before it existed is read once it does). The number of set files read.
  size_t readNewListEntries();
  bool isLoadedSetList(const std::string& sPath) const;
  bool hasReadSetFile(const std::string& sPath) const { return m_setReadSetFiles.count(sPath) != 0; }
  void readEffectSet(const Json::Value& document, const std::string& sPath, bool bShowInEditor,
                     uint64_t uGizmoHash);
  void addEffect(const Json::Value& value, const std::string& sPath, const std::string& sFullName,
                 const Uuid& contentUuid);
  bool readEffectDefinition(const Json::Value& value, const std::string& sName, const Uuid& contentUuid,
                            EffectDefinition& out);
  // The declared parameters (their names kept for getParameterName), and one part of the effect's list;
  // false, logged, for what refuses the effect.
  bool readParameterList(const Json::Value& value, const std::string& sName, EffectDefinition& definition);
  bool readEffectPart(const Json::Value& object, const std::string& sName, const Uuid& contentUuid,
                      const EffectDefinition& definition, EffectPartDefinition& part);
  EffectConditionMap readPartParameters(const Json::Value& object, const ParamMap& parameters);
  bool readCondition(const Json::Value& object, const ParamMap& parameters, EffectCondition& out);
  // Registers an effect of no parts (tests and programs that make their own).
  void addDefinition(const std::string& sName, uint32_t uMaxInstances);
  // A default parameter value of a registered effect.
  void setParameterDefault(const std::string& sName, const std::string& sParameter, const ParamValue& value);

  bool hasEffect(const std::string& sName) const { return getDefinition(hashName(sName)) != nullptr; }
  const EffectDefinition* getDefinition(uint64_t uNameHash) const;
  const EffectDefinition* findDefinition(uint64_t uNameHash) const { return getDefinition(uNameHash); }
  std::optional<uint32_t> findMaxInstances(uint64_t uNameHash) const;
  std::string getParameterName(uint64_t uNameHash) const;
  // The names of the defined effects, in ascending byte order.
  std::vector<std::string> getEffectNames() const;
  const std::vector<EditorListName>& getEffectListNames() const { return m_vecEditorListNames; }
  size_t getEffectListCount() const { return m_vecEffectLists.size(); }
  // The name a set at this list position was shown under before its list took it out; empty for a
  // set that is offered or a position that holds none.
  std::string getTakenOutSetName(uint32_t uIndex) const;
  // For a set at this list position that its list took out, the position of the same set file
  // still offered under another list; -1 when there is none.
  int32_t findSameSetOffered(uint32_t uIndex) const;
  const EditorList* getEffectList(uint32_t uIndex) const;
  const EditorList* getEffectListRawNames(uint32_t uIndex) const;
  uint64_t getEditorGizmo(uint64_t uNameHash) const;
  // Goes up each time an editor list changes after loading (a set file read again gained or lost
  // effects): whoever holds positions in the lists finds its effects again by name.
  uint32_t getEffectListsRevision() const { return m_uEffectListsRevision; }
  uint32_t getRemainingInstances(uint64_t uNameHash) const;

  // ---- handles and plays (any thread) ----
  std::shared_ptr<Effect> createEffect(const std::string& sName, uint16_t uWorldId, uint8_t uLayer,
                                       uint8_t uHostType, int32_t iHostId, const std::string& sBone = {});
  std::shared_ptr<Effect> getEffect(uint32_t uId) const;
  std::shared_ptr<EffectInstance> playEffect(const std::string& sName, uint16_t uWorldId, uint8_t uLayer,
                                             const std::map<std::string, ParamValue>& mapParameters,
                                             const Vec3& position, const Vec3& velocity,
                                             const Quat& rotation);
  // The same with float and colour parameters by name.
  std::shared_ptr<EffectInstance>
  playEffect(const std::string& sName, uint16_t uWorldId, const Vec3& position, const Vec3& velocity,
             const Quat& rotation, std::vector<std::pair<std::string, float>> vecParameters,
             std::vector<std::pair<std::string, Vec4>> vecColourParameters = {});
  // The same with parameters by name hash.
  std::shared_ptr<EffectInstance> playNamedEffect(const std::string& sName, uint16_t uWorldId,
                                                  const Vec3& position, const Vec3& velocity,
                                                  const Quat& rotation, const ParamMap& parameters);
  std::shared_ptr<EffectInstance> playHostedEffect(const std::string& sName, uint16_t uWorldId,
                                                   const std::map<std::string, ParamValue>& mapParameters,
                                                   uint8_t uHostType, int32_t iHostId,
                                                   const std::string& sBone);
  // Without parameters; false when nothing plays.
  bool playHostedEffect(const std::string& sName, uint16_t uWorldId, uint8_t uHostType, int32_t iHostId,
                        const std::string& sBone = {});
  std::shared_ptr<EffectInstance> playEffectByHash(uint64_t uNameHash, uint16_t uWorldId, uint8_t uLayer,
                                                   const ParamMap& parameters, const Vec3& position,
                                                   const Vec3& velocity, const Quat& rotation,
                                                   const Vec3& scale, float fStartTime);
  std::shared_ptr<EffectInstance>
  playHostedEffectByHash(uint64_t uNameHash, uint16_t uWorldId, uint8_t uLayer, const ParamMap& parameters,
                         uint8_t uHostType, int32_t iHostId, const std::string& sBone, const Vec3& offset,
                         const Quat& rotation, const Vec3& scale, float fStartTime);
  // A hosted one-shot by hash (offset, rotation and scale relative to the host); false when nothing
  // plays.
  bool createInstances(uint64_t uNameHash, uint16_t uWorldId, uint8_t uHostType, int32_t iHostId,
                       const std::string& sBone, const Vec3& position, const Quat& rotation,
                       const Vec3& scale, const ParamMap& parameters = {});

  // ---- the frame (main thread) ----
  void updateInstances(float fDt);
  void update();
  // Lets the particle manager keep the effects' particle systems placed and tell whichever effect
  // manager lives when it lets one go (the destructor takes both hooks back).
  static void hookParticleSystems(ParticleSystemManager& particles);
  void updateParticlePlacement(uint32_t uHandle);
  void releaseParticleSystem(uint32_t uHandle);
  const std::vector<std::shared_ptr<EffectInstance>>& getLiveInstances() const { return m_vecLive; }
  // The part sink's renderables of every live instance whose tag has the hash (effectTagHash),
  // in instance and part order; none for the hash 0.
  std::vector<void*> findTaggedRenderables(uint64_t uTagHash) const;
  size_t getPendingStarts() const;
  size_t getHandleCount() const;

  // ---- effect play records ----
  // False (logged once) for 65535 parameters or more.
  static bool writePlayRecord(BitStream& stream, uint64_t uNameHash, uint16_t uWorldId,
                              const ParamList& parameters, const Vec3& position, const Vec3& velocity,
                              const Quat& rotation, const Vec3& scale);
  // Every connected game, this one included (through its own receive stream).
  void playEffectNetworked(uint64_t uNameHash, uint16_t uWorldId, const ParamList& parameters,
                           const Vec3& position, const Vec3& velocity, const Quat& rotation,
                           const Vec3& scale);
  // The caller's check and play in one: an unknown hash logs once and sends nothing (false).
  bool playEffectNetworked(const PlayedEffect& effect);
  // Host only: one user's game.
  void sendEffectToUser(uint64_t uUserId, uint64_t uNameHash, uint16_t uWorldId, const ParamList& parameters,
                        const Vec3& position, const Quat& rotation);
  bool sendEffectToUser(uint64_t uUserId, const PlayedEffect& effect);
  // The receiver of typed message 3.
  void onPlayMessage(BitStream& stream);
  static ParamList toParamList(const std::vector<EffectParameter>& vecParameters);

  // ---- the latest plays, kept for inspection (at most kMaxHistory of each) ----
  std::vector<LocalEffect> takeLocalEffects();
  std::vector<HostedEffect> takeHostedEffects();
  const std::vector<HostedEffect>& getHostedEffects() const { return m_vecHosted; }
  std::vector<PlayedEffect> takePlayedEffects() { return std::exchange(m_vecPlayed, {}); }
  std::vector<UserEffect> takeUserEffects() { return std::exchange(m_vecUserEffects, {}); }
  const std::vector<PlayedEffect>& getPlayedEffects() const { return m_vecPlayed; }
  const std::vector<UserEffect>& getUserEffects() const { return m_vecUserEffects; }

private:
  struct StartRequest {
    const EffectDefinition* pDefinition = nullptr;
    std::shared_ptr<EffectInstance> pInstance;
  };
  std::shared_ptr<EffectInstance> queueInstance(std::shared_ptr<EffectInstance> pInstance,
                                                const EffectDefinition* pDefinition, uint64_t uNameHash);
  template <typename T> static void remember(std::vector<T>& vec, T record) {
    if (vec.size() >= kMaxHistory) vec.erase(vec.begin());
    vec.push_back(std::move(record));
  }

  std::vector<std::shared_ptr<EffectInstance>> m_vecLive;
  uint32_t m_uSelector = 0;
  mutable std::recursive_mutex m_mutex;
  std::deque<StartRequest> m_arrStartQueues[2];
  std::unordered_map<uint32_t, std::shared_ptr<Effect>> m_mapHandles;
  std::vector<std::shared_ptr<Effect>> m_vecHandles;
  std::unordered_map<uint64_t, uint32_t> m_mapRemaining;
  std::unordered_map<uint64_t, EffectDefinition> m_mapDefinitions;
  std::unordered_map<uint64_t, std::string> m_mapParameterNames;
  // A digest of each effect's source text, by name hash, which tells a reread what changed.
  std::unordered_map<uint64_t, uint64_t> m_mapSourceDigests;
  std::vector<EditorListName> m_vecEditorListNames;
  std::vector<EditorList> m_vecEffectLists;
  std::vector<EditorList> m_vecEffectListsRawNames;
  // The set file each editor list was read from and its icon, so a reread can list its members anew.
  struct EditorListSource {
    std::string sPath;
    uint64_t uGizmoHash = 0;
    std::string sListPath; // the set list it is shown under; empty for a file read on its own
  };
  std::vector<EditorListSource> m_vecEffectListSources;
  // Set files a list shows in the editor that held no effects when read: each gets its list and its
  // name when a reread first finds effects in it.
  struct WaitingEditorList {
    std::string sPath;
    uint64_t uGizmoHash = 0;
    std::string sSetName;
    std::string sListPath;
  };
  std::vector<WaitingEditorList> m_vecWaitingEffectLists;
  // Every set file read, so one saved empty is still read again when it gains effects.
  std::unordered_set<std::string> m_setReadSetFiles;
  // The lists loaded, in order, with the names their sets are shown under and the set files of
  // theirs that were read, so a list saved later adds only the sets it gained.
  struct LoadedSetList {
    std::string sPath;
    std::string sListName;
    std::unordered_set<std::string> setReadEntries;
  };
  std::vector<LoadedSetList> m_vecLoadedSetLists;
  LoadedSetList* findLoadedSetList(const std::string& sPath);
  // Sets a saved list no longer names: not offered under that list (their positions stay, empty)
  // until it names them again.
  struct TakenOutSet {
    std::string sPath;
    std::string sSetName;
    size_t uList = 0;
    std::string sListPath;
  };
  std::vector<TakenOutSet> m_vecTakenOutSets;
  void withdrawSet(const std::string& sListPath, const std::string& sSetPath);
  // Offers again what this list took out of the set file; false when it took nothing out.
  bool offerTakenOutSet(const std::string& sListPath, const std::string& sSetPath);
  // Reads one entry of a list, as loading does; true when its set file was read.
  bool loadListEntry(const Json::Value& entry, const std::string& sListPath, const std::string& sListName);
  bool readSetList(const std::string& sPath, Json::Value& list);
  uint32_t m_uEffectListsRevision = 0;
  // Definitions a reread found gone from their file: out of the table, but kept where they stand,
  // since an instance queued before the reread still points at its definition.
  std::vector<std::unordered_map<uint64_t, EffectDefinition>::node_type> m_vecRetiredDefinitions;
  std::unordered_map<uint64_t, uint64_t> m_mapEditorGizmos;

  std::mutex m_historyMutex; // guards the four records below
  std::vector<PlayedEffect> m_vecPlayed;
  std::vector<UserEffect> m_vecUserEffects;
  std::vector<HostedEffect> m_vecHosted;
  std::vector<LocalEffect> m_vecLocal;
};

extern EffectManager* g_rigworkEffectManager;

// The entity manager's prefab files: writing the selection as a .prefab file and reading a file
// back into the creation arguments of one prefab instance with its contents.
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/BlueprintEntityType.h"
#include "PlotsmithCommon/DecalEntityType.h"
#include "PlotsmithCommon/EditorConfirm.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PrefabEntityType.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"
#include "editor/DataLibrary.h"
#include "terrain/PrefabFile.h"

#include <array>
#include <limits>
#include <unordered_map>

namespace plotsmith {

namespace {

// The version written into new files and also the highest one readPrefabFile accepts.
constexpr uint32_t kPrefabVersion = 10;
// The header's length in bits: two 32-bit words, then four for each of the eight groups, 64 + 8 *
// 128 = 1088. Another group or header word has to change this number too, since the stored group
// starts are offset by it.
constexpr uint32_t kHeaderBits = 1088;
constexpr const char kExtension[] = ".prefab";

// The groups of the file, in file order, with the record kind each holds and the entity kind it
// takes its entities from.
struct PrefabGroupKind {
  RecordKind eRecord;
  EntityTypeId eTypeId;
  // Separates the two harvestable groups, which share record and entity kind; it stays false for
  // the other groups.
  bool bKinematic;
};
// A position in this table is also the position in headerGroup and in the written header, so the
// order is part of the file format.
constexpr std::array<PrefabGroupKind, 8> kGroups{{
    {RecordKind::Blueprint, EntityTypeId_Blueprint, false},
    {RecordKind::Prefab, EntityTypeId_Prefab, false},
    {RecordKind::Node, EntityTypeId_Node, false},
    {RecordKind::Asset, EntityTypeId_Asset, false},
    {RecordKind::Decal, EntityTypeId_Decal, false},
    {RecordKind::Harvestable, EntityTypeId_Harvestable, false},
    {RecordKind::Harvestable, EntityTypeId_Harvestable, true},
    {RecordKind::VoxelMesh, EntityTypeId_VoxelMesh, false},
}};

// Gives the header entry for a position in kGroups, so both lists must keep the same order. The
// index is not checked and must be below 8.
const terrain::PrefabGroup& headerGroup(const terrain::PrefabHeader& header, size_t uIndex) {
  const std::array<const terrain::PrefabGroup*, 8> arrGroups{
      &header.blueprints, &header.prefabs,      &header.nodes,      &header.assets,
      &header.decals,     &header.harvestables, &header.kinematics, &header.voxelMeshes};
  return *arrGroups[uIndex];
}

// The arguments a group writes for one handle; false when the handle cannot be described.
bool describe(const Entity& entity, EntityCreateArgs& args) {
  if (entity.type == nullptr) return false;
  if (entity.type->getTypeId() == EntityTypeId_Prefab) {
    // An instance's record needs its path and placement only: its file is not read again.
    const auto* pKind = dynamic_cast<const PrefabEntityType*>(entity.type);
    const PrefabInstance* pInstance = pKind != nullptr ? pKind->find(entity.id) : nullptr;
    if (pInstance == nullptr) {
      if (pKind != nullptr) RW_ASSERT_TEXT("pPrefabInstance");
      // A kind that is not a PrefabEntityType is asked for its arguments in the usual way; a
      // PrefabEntityType that does not know the id fails.
      if (pKind != nullptr || !entity.type->makeCreateArgs(entity.id, args)) return false;
    } else {
      args = EntityCreateArgs::makePrefab(pInstance->path, pInstance->transform, {}, pInstance->tags,
                                          pInstance->flags);
    }
  } else if (!entity.type->makeCreateArgs(entity.id, args)) {
    return false;
  }
  // The id is set last, because the prefab branch replaces the whole of args.
  args.id = entity.id;
  return true;
}

// The bytes to a temporary file beside the target, then renamed over it: the old file stays whole
// until the new one is.
bool writeWhole(const std::string& sFilePath, const BitStream& header, const BitStream& data) {
  // Header and data go out as two pieces, one after the other. The header is whole 32-bit words,
  // so no padding comes between them and the first data bit is bit 1088 of the file.
  return bool(FileUtil::replaceFile(
      sFilePath,
      {std::string_view(reinterpret_cast<const char*>(header.GetData()), header.GetNumberOfBytesUsed()),
       std::string_view(reinterpret_cast<const char*>(data.GetData()), data.GetNumberOfBytesUsed())}));
}

} // namespace

// Creates an entity without entering it in m_vecEntities, and returns an empty handle on failure.
Entity Entities::createChildEntity(EntityCreateArgs& args, const PrefabStack& prefabStack) {
  if (args.eTypeId >= EntityTypeId_COUNT) return Entity();
  EntityTypeI* pKind = m_arrEntityTypes[args.eTypeId].get();
  if (pKind == nullptr) {
    RW_LOG_ERROR("Failed to create entity. No type registered for type id ", uint32_t(args.eTypeId));
    return Entity();
  }
  // Any id already in args is overwritten. The number is used up even if the kind then fails to
  // create, so no later entity gets it again.
  args.id = m_uNextId++;
  return pKind->create(args, prefabStack) ? Entity{args.id, pKind} : Entity();
}

// Turns a typed name into a path in the prefab folder: "house" and "house.prefab" both end in
// "/house.prefab". An empty result means that the name, the folder or the finished path was not
// acceptable, and savePrefabAs then stops.
std::string Entities::prefabPathFor(const std::string& sName) const {
  if (!isValidFileName(sName) || m_sPrefabFolder.empty()) return std::string();
  std::string sPath = m_sPrefabFolder + "/" + sName;
  const size_t uExtension = sizeof(kExtension) - 1;
  // The length is compared first, because the subtraction is unsigned and would wrap round for a
  // path shorter than the extension.
  if (sPath.size() < uExtension || sPath.compare(sPath.size() - uExtension, uExtension, kExtension) != 0)
    sPath += kExtension;
  return DirectoryManager::isMacroPath(sPath) ? sPath : std::string();
}

bool Entities::savePrefabAs(const std::string& sName) {
  const std::string sPath = prefabPathFor(sName);
  if (sPath.empty()) return false;
  // With a file already there, the write is left to the callback, which holds its own copy of the
  // path, and the result is that of the question.
  if (DirectoryManager::pathExists(sPath))
    return askBeforeReplacing("There is already a prefab with the name '" + sName +
                                  "' do you want to overwrite it?",
                              [this, sPath] { return writePrefab(sPath); });
  const std::string sFolder = DirectoryManager::resolvePath(m_sPrefabFolder);
  // The folder has to exist before the write, which puts its temporary file beside the target.
  if (!DirectoryManager::pathExists(m_sPrefabFolder)) DirectoryManager::createDirectories(sFolder);
  return writePrefab(sPath);
}

bool Entities::writePrefab(const std::string& sPath) {
  const std::string sKeyPath = DirectoryManager::replacePathWithKey(sPath, true);
  if (!sKeyPath.empty() && DirectoryManager::validatePath(sKeyPath, "")) {
    // A copy of the file put away for editing would open again in place of what is written now.
    if (Plotsmith* pEditor = Plotsmith::pInstance) pEditor->dropCachedTile(sKeyPath);
    if (DataLibrary::pInstance != nullptr) DataLibrary::pInstance->removeFile(sKeyPath);
  }
  // With nothing selected the whole entity list is exported.
  return exportPrefab(sPath, m_vecSelection.empty() ? m_vecEntities : m_vecSelection);
}

// Writes the entities as one prefab file. Header and data grow in separate streams, because a
// group's start, count and size are known only once its records are written. Entities of kinds
// that have no group are left out.
bool Entities::exportPrefab(const std::string& sPath, const std::vector<Entity>& vecEntities) {
  RecordWriteOptions options;
  options.sContentRoot = DirectoryManager::findKeyForPath(sPath);
  const auto* pDecalKind = dynamic_cast<const DecalEntityType*>(getKind(EntityTypeId_Decal));
  // The options keep only a pointer to this directory, so it has to live until the last group is
  // written.
  const DecalDirectory decals = pDecalKind != nullptr ? pDecalKind->getDirectory() : DecalDirectory();
  options.pDecals = &decals;
  BitStream header;
  BitStream data;
  header.Write<uint32_t>(terrain::PrefabHeader::kMagic);
  header.Write<uint32_t>(kPrefabVersion);
  for (const PrefabGroupKind& group : kGroups) {
    std::vector<EntityCreateArgs> vecArgs;
    // Harvestables go to the kinematic group when their definition is a kinematic.
    const auto* pHarvestables = dynamic_cast<const HarvestableEntityType*>(getKind(EntityTypeId_Harvestable));
    for (const Entity& entity : vecEntities) {
      EntityCreateArgs args;
      if (entity.type == nullptr || entity.type->getTypeId() != group.eTypeId) continue;
      const bool bKinematic = pHarvestables != nullptr && group.eTypeId == EntityTypeId_Harvestable &&
                              pHarvestables->isKinematic(entity.id);
      // For kinds other than harvestables both flags are false, so this test only sorts
      // harvestables between their two groups.
      if (bKinematic == group.bKinematic && describe(entity, args)) vecArgs.push_back(std::move(args));
    }
    const uint32_t uStart = data.GetNumberOfBitsUsed();
    // The count comes from the record writer and not from the list's size, so the header states
    // what the writer reports.
    const uint32_t uCount = writeBitRecords(group.eRecord, data, vecArgs, options);
    // Starts are counted from the beginning of the file: the first group starts at bit 1088, and
    // if it takes 500 bits the next starts at 1588.
    header.Write<uint32_t>(uStart + kHeaderBits);
    header.Write<uint32_t>(uCount);
    header.Write<uint32_t>(0);
    header.Write<uint32_t>(data.GetNumberOfBitsUsed() - uStart);
  }
  DataLibrary* pLibrary = DataLibrary::pInstance;
  const std::string sDataPath =
      sPath.empty() || sPath[0] == '$' ? sPath : DirectoryManager::replacePathWithKey(sPath, false);
  // This must be asked before the entry is removed below; afterwards the file would look new every
  // time.
  const bool bKnown = pLibrary != nullptr && pLibrary->hasFile(sDataPath);
  const std::string sFilePath = DirectoryManager::resolvePath(sPath);
  // On failure the function returns before touching the data library, whose entry for the path
  // stays as it was.
  if (!writeWhole(sFilePath, header, data)) {
    RW_LOG_ERROR("Failed to open stream ", sPath);
    return false;
  }
  if (pLibrary != nullptr) {
    // The next read sees the new bytes.
    pLibrary->removeFile(sDataPath);
    if (!bKnown) pLibrary->addFile(sFilePath);
  }
  // The asset library offers the new prefab at once.
  if (const Plotsmith* pEditor = Plotsmith::pInstance)
    if (pEditor->m_pInterface && pEditor->m_pInterface->m_pAssetLibraryWindow)
      pEditor->m_pInterface->m_pAssetLibraryWindow->reload();
  return true;
}

struct Entities::PrefabFileRead {
  // Refused is the starting state, so an early return only has to give its reason; Read is set at
  // the very end, after every group has been read.
  enum class State { Missing, Refused, Read } eState = State::Refused;
  // What keeps the file from being read whole (empty once it is read).
  std::string sRefused;
  // The records of each group in file order, prefab records without their contents.
  std::vector<std::pair<RecordKind, std::vector<EntityCreateArgs>>> vecGroups;
};

// State shared by one outermost load and the prefabs nested in it: each file's read result, the
// number of entities so far, and a flag that stays set once the limit is passed.
struct Entities::PrefabLoad {
  std::unordered_map<std::string, PrefabFileRead> mapFiles;
  size_t uEntities = 0;
  bool bOverCap = false;
};

// Opens a load for the outermost call and closes it when that call ends; nested calls share it.
class Entities::PrefabLoadScope {
public:
  explicit PrefabLoadScope(Entities& entities) : m_entities(entities) {
    // Only the scope that finds no load open lends its own m_load and remembers that it did; a
    // nested scope leaves its m_load unused.
    if (m_entities.m_pPrefabLoad == nullptr) m_entities.m_pPrefabLoad = m_pOwned = &m_load;
  }
  ~PrefabLoadScope() {
    if (m_pOwned != nullptr) m_entities.m_pPrefabLoad = nullptr;
  }
  // A copy would carry a pointer to the first scope's load and close that load a second time.
  PrefabLoadScope(const PrefabLoadScope&) = delete;
  PrefabLoadScope& operator=(const PrefabLoadScope&) = delete;
  PrefabLoad& load() const { return *m_entities.m_pPrefabLoad; }

private:
  Entities& m_entities;
  PrefabLoad m_load;
  PrefabLoad* m_pOwned = nullptr;
};

// Reads a file at most once per load and remembers failures too, so a damaged prefab placed many
// times is logged once. A PrefabLoadScope must be open, as m_pPrefabLoad is used unchecked. The
// returned reference stays valid while nested prefabs add files, since an unordered_map does not
// move its elements when it grows.
const Entities::PrefabFileRead& Entities::readPrefabFile(const std::string& sPath) {
  const auto [it, bNew] = m_pPrefabLoad->mapFiles.try_emplace(sPath);
  PrefabFileRead& read = it->second;
  if (!bNew) return read;
  DataLibrary* pLibrary = DataLibrary::pInstance;
  const FileData* pData = pLibrary != nullptr ? pLibrary->getFileData(DataLibrary::pathKey(sPath)) : nullptr;
  if (pData == nullptr) {
    RW_LOG_ERROR("Failed to read file ", sPath);
    // Missing is kept apart from Refused because loadPrefabContents still places an empty instance
    // for a missing file, but nothing for a refused one.
    read.eState = PrefabFileRead::State::Missing;
    read.sRefused = "the data library holds no such file";
    return read;
  }
  // Checked before the size is narrowed to 32 bits for the stream.
  if (pData->size > terrain::PrefabFile::kMaxFileBytes) {
    RW_LOG_ERROR("Failed to read file ", sPath, " (", pData->size, " bytes)");
    read.sRefused = "it is larger than a prefab may be (" + std::to_string(pData->size) + " bytes)";
    return read;
  }
  BitStream stream(pData->bytes, uint32_t(pData->size), false);
  const terrain::PrefabHeader header = terrain::PrefabFile::readHeader(stream);
  if (!header.bValid || header.uVersion == 0 || header.uVersion > kPrefabVersion) {
    RW_LOG_ERROR("Failed to read file ", sPath);
    read.sRefused = header.uMagic == terrain::PrefabHeader::kMagic && header.uVersion > kPrefabVersion
                        ? "it was written by a newer editor (version " + std::to_string(header.uVersion) + ")"
                        : std::string("it is not a prefab or its header is damaged");
    return read;
  }
  RecordReadContext context;
  context.sSource = sPath;
  context.uVersion = header.uVersion;
  context.sContentKey = DirectoryManager::findKeyForPath(sPath);
  const auto* pDecalKind = dynamic_cast<const DecalEntityType*>(getKind(EntityTypeId_Decal));
  const DecalDirectory decals = pDecalKind != nullptr ? pDecalKind->getDirectory() : DecalDirectory();
  context.pDecals = &decals;
  // The groups are read one after another from the same stream, in the order exportPrefab writes
  // them.
  for (size_t u = 0; u < kGroups.size(); ++u) {
    const terrain::PrefabGroup& group = headerGroup(header, u);
    if (group.uSizeBits == 0) continue;
    std::vector<EntityCreateArgs> vecRead;
    // A group that cannot be read whole refuses the file: nothing half-loaded is placed.
    if (!readBitRecords(kGroups[u].eRecord, vecRead, stream, group.uCount, context)) {
      // Groups already read are dropped as well, and the state is still Refused.
      read.vecGroups.clear();
      read.sRefused = "its records are damaged or cut short";
      return read;
    }
    read.vecGroups.emplace_back(kGroups[u].eRecord, std::move(vecRead));
  }
  read.eState = PrefabFileRead::State::Read;
  return read;
}

// Builds the arguments of one prefab instance with its contents, nested prefabs included. A
// missing file gives an instance without contents, which keeps path, placement, tags and flags; a
// refused file or a load over the limit gives default arguments. The reason goes to psRefused if
// the caller passes one.
EntityCreateArgs Entities::loadPrefabContents(const std::string& sPath, const Transform& transform,
                                              const TagSet& tags, uint32_t uFlags,
                                              const PrefabStack& prefabStack, std::string* psRefused) {
  const PrefabLoadScope scope(*this);
  PrefabLoad& load = scope.load();
  EntityCreateArgs nothing;
  const auto refuse = [psRefused](const std::string& sWhy) {
    if (psRefused != nullptr) *psRefused = sWhy;
  };
  const std::string sOverCap =
      "the prefabs it places place more than " + std::to_string(kMaxPrefabLoadEntities) + " entities";
  // Once the limit is passed, later calls in the same load stop here without reading further
  // files.
  if (load.bOverCap) {
    refuse(sOverCap);
    return nothing;
  }
  const PrefabFileRead& read = readPrefabFile(sPath);
  // Called on success too, where the reason is empty, so text left from an earlier call is
  // cleared.
  refuse(read.sRefused);
  if (read.eState == PrefabFileRead::State::Missing)
    return EntityCreateArgs::makePrefab(sPath, transform, {}, tags, uFlags);
  if (read.eState == PrefabFileRead::State::Refused) return nothing;
  // The file itself is on the stack while its records are read (the record readers put it there;
  // a prefab read for itself, such as a copy, gets it here), so it cannot contain itself.
  PrefabStack stack = prefabStack;
  const uint64_t uHash = prefabPathHash(sPath);
  // loadPrefabRecordContents has already pushed this hash; checking the top of the stack avoids a
  // second entry.
  if (stack.empty() || stack.back() != uHash) stack.push_back(uHash);
  std::vector<EntityCreateArgs> vecContents;
  for (const auto& [eRecord, vecRecords] : read.vecGroups) {
    // The total runs across the whole load, and a nested prefab counts as one entity besides its
    // own contents. A file placed twice is read once but counted twice.
    load.uEntities += vecRecords.size();
    if (load.uEntities > kMaxPrefabLoadEntities) {
      RW_LOG_ERROR("Failed to read file ", sPath, " (the prefabs it is placed among place more than ",
                   kMaxPrefabLoadEntities, " entities)");
      load.bOverCap = true;
      break;
    }
    // Works on a copy, because the cached records serve every placement of this file, while the
    // copy is rewritten and moved from below.
    std::vector<EntityCreateArgs> vecRead = vecRecords;
    if (eRecord == RecordKind::Prefab) loadPrefabRecordContents(vecRead, stack);
    if (load.bOverCap) break;
    for (EntityCreateArgs& args : vecRead)
      vecContents.push_back(std::move(args));
  }
  // Reached when this file or one nested in it passed the limit; the contents gathered so far are
  // thrown away.
  if (load.bOverCap) {
    refuse(sOverCap);
    return nothing;
  }
  return EntityCreateArgs::makePrefab(sPath, transform, vecContents, tags, uFlags);
}

// Replaces each prefab record with the arguments loaded from its file. Records that are not
// prefabs or may not be entered are dropped, so the list can get shorter and positions can shift;
// a refused file still leaves an entry, with default arguments. With bInTile only the title of the
// question changes.
void Entities::loadPrefabRecordContents(std::vector<EntityCreateArgs>& vecPrefabs,
                                        const PrefabStack& prefabStack, bool bInTile) {
  // Opened before the loop, so sibling prefabs share one file cache and one entity count even when
  // this is the outermost call.
  const PrefabLoadScope scope(*this);
  DataLibrary* pLibrary = DataLibrary::pInstance;
  std::vector<EntityCreateArgs> vecLoaded;
  vecLoaded.reserve(vecPrefabs.size());
  for (const EntityCreateArgs& args : vecPrefabs) {
    const auto* pPrefab = args.payloadAs<EntityCreateArgs::Prefab>();
    if (pPrefab == nullptr) continue;
    std::string sPath = pPrefab->path;
    // A prefab that moved to another of the game's data roots is found there, once the user agrees.
    if (pLibrary != nullptr && !pLibrary->hasFile(sPath)) {
      sPath = DirectoryManager::findInOtherDataRoots(
          sPath, [bInTile](const std::string& sOld, const std::string& sCandidate) {
            return confirm(bInTile ? "Prefab not found in tile!" : "Prefab not found in prefab!",
                           "Would you like to replace\n'" + sOld + "' with '" + sCandidate + "'");
          });
    }
    // Hashed after the search, so the check for nesting uses the path that will really be loaded.
    const uint64_t uHash = prefabPathHash(sPath);
    if (!mayEnterPrefab(prefabStack, sPath, uHash)) continue;
    // Each record gets its own copy of the stack: the same prefab may stand twice side by side,
    // and only the chain of enclosing prefabs counts.
    PrefabStack stack = prefabStack;
    stack.push_back(uHash);
    vecLoaded.push_back(loadPrefabContents(sPath, args.transform, pPrefab->tags, pPrefab->flags, stack));
  }
  vecPrefabs = std::move(vecLoaded);
}

// Adds the collision objects that belong to an entity to the set: its pick object, a blueprint's
// picking object, and for a prefab those of its blueprints. What the set already holds is kept.
void Entities::collectCollisionObjects(Entity entity, std::set<const btCollisionObject*>& setOut) const {
  if (entity.type == nullptr) return;
  if (const btCollisionObject* pObject = getPickObject(entity.id)) setOut.insert(pObject);
  if (entity.type->getTypeId() == EntityTypeId_Blueprint) {
    if (const auto* pKind = getEntityType<BlueprintEntityType>())
      if (const btCollisionObject* pObject = pKind->getPickingObject(entity.id)) setOut.insert(pObject);
  } else if (entity.type->getTypeId() == EntityTypeId_Prefab) {
    if (const auto* pKind = getEntityType<PrefabEntityType>())
      if (const PrefabInstance* pInstance = pKind->find(entity.id))
        setOut.merge(pKind->collectBlueprintObjects(*pInstance));
  }
}

} // namespace plotsmith

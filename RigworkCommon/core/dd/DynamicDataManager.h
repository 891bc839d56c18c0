#pragma once
// The registry of dynamic data: type handlers, the table of member names, the data templates and
// the shared data resources. One instance per process, used on the main thread only.
#include "core/Uuid.h"
#include "core/dd/DynamicData.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Json {
class Value;
}

class DynamicDataResource;
namespace DynamicData {
struct JsonFileForm;
}

// Problems found while one JSON document is read: messages of the member being read, and the
// committed errors, each under the path hash of the place it concerns.
class DynamicDataValidationContext {
public:
  struct Error {
    std::string sMessage;
    uint64_t uPathHash = 0;
  };

  explicit DynamicDataValidationContext(DynamicData::Document* pDocument = nullptr,
                                        const Uuid& contentUuid = UidNil)
      : m_pDocument(pDocument), m_contentUuid(contentUuid) {}

  void pushMessage(std::string sText) { m_deqMessages.push_back(std::move(sText)); }
  // Joins the pending messages newest first and records them under a place.
  void commitError(uint64_t uPathHash);
  bool hasMessages() const { return !m_deqMessages.empty(); }

  std::deque<std::string> m_deqMessages;
  DynamicData::Document* m_pDocument;
  Uuid m_contentUuid;
  std::deque<Error> m_deqErrors;
  // Files read from disk: a member (or element) whose value is not of the type its template
  // names takes the template's default instead of being kept as the JSON kind; each such
  // replacement is listed in m_vecReplaced ("'seed' in 'Root': Expected uint received object").
  bool m_bDefaultsForWrongTypes = false;
  std::vector<std::string> m_vecReplaced;
  // Set by parseValue when the value is not of its template type (reporting on); cleared by the
  // reader that asks.
  bool m_bWrongType = false;
};

// Converts one kind of JSON value into one kind of dynamic data value and back. Stateless.
class DynamicDataTypeHandlerI {
public:
  virtual ~DynamicDataTypeHandlerI() = default;
  virtual void typeNameHashes(std::vector<uint64_t>& vecOut) const = 0;
  virtual void valueTags(std::vector<uint8_t>& vecOut) const = 0;
  // False when the JSON kind does not fit; then out is left as it was.
  virtual bool parse(const Json::Value& json, DynamicData::Value& out, const DynamicTemplate::Meta* pMeta,
                     DynamicDataValidationContext* pContext) const = 0;
  virtual bool write(const DynamicData::Value& value, Json::Value& out,
                     const DynamicTemplate::Meta* pMeta) const = 0;
};

// One loaded data template: default data, the meta object of every template place and where each
// place's default lives.
class DynamicDataTemplateRecord {
public:
  struct DefaultEntry {
    const DynamicData::Container* pContainer = nullptr;
    uint64_t uKey = 0;
  };

  DynamicDataTemplateRecord() = default;
  DynamicDataTemplateRecord(std::string sPath, std::string sName)
      : m_sName(std::move(sName)), m_sPath(std::move(sPath)) {}
  DynamicDataTemplateRecord(const DynamicDataTemplateRecord&) = delete;
  DynamicDataTemplateRecord& operator=(const DynamicDataTemplateRecord&) = delete;

  // False (and the meta stays with the caller) when the place already has one.
  bool registerMeta(std::unique_ptr<DynamicTemplate::Meta>& pMeta, uint64_t uTemplatePathHash);
  const DynamicTemplate::Meta* findMeta(uint64_t uTemplatePathHash) const;
  const DynamicData::Value& getDefault(uint64_t uTemplatePathHash) const;
  // A new document from the defaults, optional members left out.
  std::unique_ptr<DynamicData::Document> instantiate() const;
  void clear();

  const std::string& name() const { return m_sName; }
  const std::string& path() const { return m_sPath; }
  uint64_t templateHash() const { return m_uTemplateHash; }

  std::string m_sName;
  std::string m_sPath;
  uint64_t m_uTemplateHash = 0;
  DynamicData::Value m_rootValue;
  std::unordered_map<uint64_t, std::unique_ptr<DynamicTemplate::Meta>> m_mapMeta;
  std::unordered_map<uint64_t, DefaultEntry> m_mapDefaults;
};

class DynamicDataManager {
public:
  using TemplateRecord = DynamicDataTemplateRecord;
  using ValidationContext = DynamicDataValidationContext;
  using TypeHandlerI = DynamicDataTypeHandlerI;
  using Value = DynamicData::Value;
  using Meta = DynamicTemplate::Meta;

  static constexpr std::string_view kTemplateListPath = "$GAME_DATA/Templates/template_list.json";

  // Registers the handlers and the type names, then loads the templates of the list file.
  explicit DynamicDataManager(std::string_view sTemplateListPath = kTemplateListPath);
  ~DynamicDataManager();
  DynamicDataManager(const DynamicDataManager&) = delete;
  DynamicDataManager& operator=(const DynamicDataManager&) = delete;

  // Names
  uint64_t registerName(std::string_view name);
  const std::string& getName(uint64_t uHash) const;

  // Values
  const TypeHandlerI* getTypeHandler(const Meta* pMeta, const Value& value) const;
  bool parseValue(const Json::Value& json, Value& out, const Meta* pMeta, ValidationContext* pContext);
  void readPlainObject(DynamicData::Object& target, const Json::Value& json);
  void readPlainArray(DynamicData::Array& target, const Json::Value& json);
  // One scalar as JSON through its place's handler (or its own kind's); false when neither writes it.
  bool writeScalar(const Meta* pMeta, const Value& value, Json::Value& out) const;
  void writeJson(const TemplateRecord* pRecord, const Value& value, Json::Value& out) const;
  std::string toJsonText(const Value& value, const TemplateRecord* pRecord) const;
  std::string writeDocumentText(const DynamicData::Document& document) const;
  // The text a data file is saved as: the styled layout of writeDocumentText, but each object's
  // members in the order the form has them (members it lacks after those, by name) and every
  // number that still holds the value the form spelled kept as spelled; other numbers in their
  // shortest form that reads back exactly (a float as a float: 0.9, not 0.89999997615814209; a
  // whole number without a fraction where the place's type keeps it a float). Infinities are
  // written as the largest finite number of their kind, NaN as 0, so that the file reads again.
  std::string writeFileText(const DynamicData::Document& document,
                            const DynamicData::JsonFileForm* pForm) const;

  // Templates
  void loadTemplate(TemplateRecord& record);
  TemplateRecord* findTemplate(std::string_view name) const;
  TemplateRecord* findTemplateForPath(std::string_view path) const;
  const std::vector<std::unique_ptr<TemplateRecord>>& getTemplates() const { return m_vecTemplates; }
  void readDocument(DynamicData::Document& document, const Json::Value& json, ValidationContext* pContext);
  // readDocument for the content of a file: wrong types take the template default, with a warning
  // that names the file and the key. Gives those replacements ("'seed' in 'Root': Expected uint
  // received object").
  std::vector<std::string> readFileDocument(const std::string& sPath, DynamicData::Document& document,
                                            const Json::Value& json);
  void readObject(const TemplateRecord* pRecord, DynamicData::Object& target, const Json::Value& json,
                  ValidationContext* pContext);
  void readArray(const TemplateRecord* pRecord, DynamicData::Array& target, const Json::Value& json,
                 ValidationContext* pContext);
  Value fromJsonText(std::string_view text, const TemplateRecord* pRecord, uint64_t uPathHash,
                     uint64_t uTemplatePathHash);
  std::string getPathText(const Value& root, uint64_t uPathHash) const;
  std::string getContainerPathText(const Value& root, const DynamicData::Container& container) const;

  // Resources
  std::shared_ptr<DynamicDataResource> loadResource(std::string_view path, const TemplateRecord* pRecord);
  std::shared_ptr<DynamicDataResource> createResource(const TemplateRecord* pRecord);
  std::shared_ptr<DynamicDataResource> copyResource(const std::shared_ptr<DynamicDataResource>& pSource);
  // False (logged) when the file could not be written; the file on disk is then as it was. True
  // also when there was nothing to write.
  bool saveResource(const std::shared_ptr<DynamicDataResource>& pResource);
  void reloadResource(const std::shared_ptr<DynamicDataResource>& pResource);
  // Reads the file again as the resource's saved state (what "Restore [Saved]", the difference
  // markers and save compare against), leaving the edited document alone; false (nothing changes)
  // when the file cannot be read as a JSON object.
  bool reloadBaseline(const std::shared_ptr<DynamicDataResource>& pResource);
  // Gives a resource (a new one, or a copy for save-as) the data path it is saved to; a later
  // loadResource of that path finds it once it is saved.
  void setResourcePath(const std::shared_ptr<DynamicDataResource>& pResource, std::string sPath);
  static void releaseUnusedResources();
  // The per-frame pump: records rested changes and tells listeners, for every resource.
  void updateResources();
  const std::vector<std::shared_ptr<DynamicDataResource>>& getResources() const { return m_vecResources; }

  // Held for the data editors' copy and paste.
  Value m_clipboardValue;
  std::string m_sClipboardName;

private:
  void registerTypeHandler(std::unique_ptr<TypeHandlerI> pHandler);
  void loadTemplateList(std::string_view sListPath);
  void readTemplateObject(TemplateRecord& record, DynamicData::Object& target, Json::Value& json,
                          const std::vector<uint64_t>& vecVisited);
  void readTemplateArray(TemplateRecord& record, DynamicData::Array& target, Json::Value& json,
                         const std::vector<uint64_t>& vecVisited);
  std::shared_ptr<DynamicDataResource> addResource(std::unique_ptr<DynamicData::Document> pCurrent);

  std::vector<std::unique_ptr<TypeHandlerI>> m_vecHandlers;
  std::unordered_map<uint64_t, const TypeHandlerI*> m_mapHandlersByName;
  std::array<const TypeHandlerI*, DynamicData::kValueTagCount> m_arrHandlersByTag{};
  std::unordered_map<uint64_t, std::string> m_mapNames;
  std::unordered_map<uint64_t, std::weak_ptr<DynamicDataResource>> m_mapResourceIndex;
  std::vector<std::shared_ptr<DynamicDataResource>> m_vecResources;
  std::vector<std::unique_ptr<TemplateRecord>> m_vecTemplates;
};

extern DynamicDataManager* g_rigworkDynamicDataManager;

namespace DynamicData {
// The recorded name of a name hash through the manager; empty when unknown or without a manager.
std::string getName(uint64_t uHash);
} // namespace DynamicData

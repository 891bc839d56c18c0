/*
 * Walks a content folder and stops at the first data file that does not match its template.
 * loadContentDataFiles gathers and sorts the paths, turns each into its key path and asks the
 * dynamic data manager for a template. Files with one go to loadContentDataFile, which parses the
 * JSON, resolves its content keys and reads it into a temporary document. That document is dropped
 * afterwards: the verdict is whether the validation context gathered errors.
 */
#include "ugc/ContentDataFiles.h"

#include "core/Log.h"
#include "core/Util.h"
#include "core/dd/DynamicDataManager.h"
#include "core/io/DirectoryManager.h"
#include "gui/PopUpManager.h"
#include "ugc/JsonFile.h"

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Without a pop-up manager the log line is the whole report.
void postError(const std::string& sText) {
  RW_LOG_ERROR(sText);
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", sText, true, nullptr);
}

// The key path without its key ("$CONTENT_<id>/Worlds/a.world" is "/Worlds/a.world").
std::string withoutKey(const std::string& sKeyPath) {
  if (sKeyPath.empty() || sKeyPath[0] != '$') return sKeyPath;
  // A key with no slash after it, such as "$GAME_DATA", leaves an empty string.
  const size_t uSlash = sKeyPath.find('/');
  return uSlash == std::string::npos ? std::string() : sKeyPath.substr(uSlash);
}

bool loadContentDataFile(const DynamicDataManager::TemplateRecord& record, const std::string& sFile,
                         const std::string& sKeyPath, const Uuid& contentUuid, std::string& sErrorDetail) {
  Json::Value json;
  std::string sError;
  if (ugc::readJsonFile(sFile, json, sError) != ugc::JsonReadResult::Ok) {
    postError("Failed to read " + sKeyPath);
    sErrorDetail = sError;
    return false;
  }
  // A data file names its own content's files by "$CONTENT_DATA" (or "$MOD_DATA"): checked as the
  // game will read them, under this content's own key.
  resolveContentPathsInJson(json, contentUuid);
  // The context holds a raw pointer to the document, so the document is declared first and is
  // destroyed last.
  std::unique_ptr<DynamicData::Document> pDocument = record.instantiate();
  DynamicDataValidationContext context(pDocument.get(), contentUuid);
  // A file whose whole content is JSON null is not read into the document, so it gathers no errors
  // and passes.
  if (!json.isNull()) g_rigworkDynamicDataManager->readDocument(*pDocument, json, &context);
  if (context.m_deqErrors.empty()) return true;
  sErrorDetail = context.m_deqErrors.back().sMessage;
  postError(record.name() + "\n" + withoutKey(sKeyPath) + "\n" + sErrorDetail);
  return false;
}

} // namespace

bool loadContentDataFiles(const std::string& sFolder, const Uuid& contentUuid, std::string& sFailedFile,
                          std::string& sErrorDetail) {
  sFailedFile.clear();
  sErrorDetail.clear();
  if (g_rigworkDynamicDataManager == nullptr) return true;
  const fs::path root = fs::u8path(DirectoryManager::resolvePath(sFolder));
  std::vector<fs::path> vecFiles;
  std::error_code error;
  // The error code overloads report a failed step in error instead of throwing a filesystem error;
  // a failure to open or advance ends the walk, and the files gathered up to then are still
  // checked.
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file(error) && !it->is_symlink(error)) vecFiles.push_back(it->path());
  // The order of the file system is not the same everywhere: the first failing file should be.
  std::sort(vecFiles.begin(), vecFiles.end());
  for (const fs::path& file : vecFiles) {
    const std::string sKeyPath = DirectoryManager::replacePathWithKey(file.generic_string(), true);
    const DynamicDataManager::TemplateRecord* pRecord =
        g_rigworkDynamicDataManager->findTemplateForPath(sKeyPath);
    if (pRecord == nullptr) continue;
    if (!loadContentDataFile(*pRecord, file.string(), sKeyPath, contentUuid, sErrorDetail)) {
      sFailedFile = sKeyPath;
      return false;
    }
  }
  return true;
}

/*
 * Turns JSON files into a map from garment uuid to title. For each file, load has readFile put the
 * language into the path, resolve it, parse the text and store the entries, and getTitle then only
 * looks in the map. The constructor publishes the object through the global pointer and the
 * destructor withdraws it.
 */
#include "character/CustomizationDescriptions.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

CustomizationDescriptions* g_rigworkCustomizationDescriptions = nullptr;

namespace {

std::string substituteLanguage(std::string sPath, const std::string& sLanguage) {
  static constexpr std::string_view kToken = "#{LANGUAGE}";
  const std::string sName = sLanguage.empty() ? std::string("English") : sLanguage;
  // The search resumes after the inserted name, so a name that itself held the token could not
  // keep the loop running.
  for (size_t uAt = sPath.find(kToken); uAt != std::string::npos;
       uAt = sPath.find(kToken, uAt + sName.size()))
    sPath.replace(uAt, kToken.size(), sName);
  return sPath;
}

} // namespace

CustomizationDescriptions::CustomizationDescriptions() {
  RW_ASSERT(g_rigworkCustomizationDescriptions == nullptr);
  g_rigworkCustomizationDescriptions = this;
}

CustomizationDescriptions::~CustomizationDescriptions() {
  // Clears the global only while it still names this object; destroying an older one leaves a
  // newer one published.
  if (g_rigworkCustomizationDescriptions == this) g_rigworkCustomizationDescriptions = nullptr;
}

void CustomizationDescriptions::load(const std::string& sLanguage) {
  m_mapTitles.clear();
  readFile(kEnglishPath, sLanguage);
  // For English or an empty language this resolves to the file just read, and reading it again
  // gives the same titles.
  readFile(kLanguagePath, sLanguage);
}

void CustomizationDescriptions::readFile(const std::string& sDataPath, const std::string& sLanguage) {
  const std::string sPath = DirectoryManager::resolvePath(substituteLanguage(sDataPath, sLanguage));
  std::ifstream file(sPath, std::ios::binary);
  if (!file) {
    RW_LOG_WARNING("Customization descriptions not found: '", sPath, "'");
    return;
  }
  std::stringstream text;
  text << file.rdbuf();
  Json::Value root;
  std::string sError;
  // The root must be an object, since JsonCpp's getMemberNames does not accept an array or a plain
  // value.
  if (!parseJsonBytes(text.str(), root, sError) || !root.isObject()) {
    RW_LOG_ERROR("Customization descriptions '", sPath, "' are malformed and were not loaded: ", sError);
    return;
  }
  for (const std::string& sName : root.getMemberNames()) {
    Uuid uuid;
    if (!Uuid::tryParse(sName, uuid)) {
      std::ostringstream message;
      message << "Invalid UUID: '" << sName << "' in file '"
              << std::filesystem::path(DirectoryManager::resolvePath(sDataPath)) << "'";
      throw BadUuidException(message.str());
    }
    const Json::Value& jEntry = root[sName];
    // Indexing a non-object by name is an error in JsonCpp, so such an entry goes through the null
    // value and gets an empty title.
    const Json::Value& jTitle = jEntry.isObject() ? jEntry["title"] : Json::Value::nullSingleton();
    m_mapTitles[uuid] = jTitle.isString() ? jTitle.asString() : std::string();
  }
}

std::string CustomizationDescriptions::getTitle(const Uuid& uuid) const {
  const auto it = m_mapTitles.find(uuid);
  return it == m_mapTitles.end() ? std::string() : it->second;
}

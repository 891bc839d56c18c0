#pragma once
// The texts shown for the customisation options, by option name. Files are loaded by data path;
// "#{LANGUAGE}" in a path stands for the current language, and a later file's texts replace an
// earlier one's, so the English file gives every text and the language's file translates what it
// can. Main thread only.
#include <map>
#include <string>
#include <vector>

class CustomizationDescriptions {
public:
  // False (logged) when the file is missing or malformed; the texts already held are kept.
  bool load(const std::string& sDataPath, const std::string& sLanguage);
  // Reads every loaded file again for another language.
  void reloadTexts(const std::string& sLanguage);
  // The text of an option, or empty.
  std::string getText(const std::string& sName) const;
  size_t getCount() const { return m_mapTexts.size(); }

private:
  bool read(const std::string& sDataPath, const std::string& sLanguage);

  std::vector<std::string> m_vecPaths;
  std::map<std::string, std::string> m_mapTexts;
};

#pragma once
// The titles the garments are shown by in the user's language, by garment uuid. The English file
// gives every title and the language's file translates what it can (a later file's title replaces
// an earlier one's). The game makes the one object at start-up (g_rigworkCustomizationDescriptions)
// and loads it again when the language changes. Main thread only.
#include "core/Uuid.h"

#include <map>
#include <string>

class CustomizationDescriptions {
public:
  static constexpr const char* kEnglishPath =
      "$GAME_DATA/Gui/Language/English/CustomizationDescriptions.json";
  static constexpr const char* kLanguagePath =
      "$GAME_DATA/Gui/Language/#{LANGUAGE}/CustomizationDescriptions.json";

  // Reports a second object through the assertion handler; the global then names the newest.
  CustomizationDescriptions();
  ~CustomizationDescriptions();
  CustomizationDescriptions(const CustomizationDescriptions&) = delete;
  CustomizationDescriptions& operator=(const CustomizationDescriptions&) = delete;

  // Drops every title, then reads the English file and the language's ("#{LANGUAGE}" stands for
  // it; empty is English).
  void load(const std::string& sLanguage);
  // One file: each member is a garment uuid whose object's "title" (empty when missing) becomes
  // its title. A missing or malformed file is logged and adds nothing. A member name that is no
  // uuid throws BadUuidException naming the member and the file; the members before it stay.
  void readFile(const std::string& sDataPath, const std::string& sLanguage);
  // The garment's title; empty when no file gave one.
  std::string getTitle(const Uuid& uuid) const;
  size_t getCount() const { return m_mapTitles.size(); }

private:
  std::map<Uuid, std::string> m_mapTitles;
};

extern CustomizationDescriptions* g_rigworkCustomizationDescriptions;

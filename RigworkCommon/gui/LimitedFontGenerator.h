#pragma once
// Works out, for one interface language, which characters each GUI font can be asked to draw, and
// writes the language's "LimitedFontData.xml" into the font cache: the fonts of the language's
// "Fonts.xml" that some text uses, each with the runs of UTF-16 code units of those characters, so
// that the glyph caches hold only glyphs a text can show.
//
// The characters come from the captions of the layouts under "$GAME_DATA/Gui" and
// "$CHALLENGE_DATA/Gui" (a language tag counts as its text in the language, English where the
// language lacks it), the language's loading-screen texts (font "BV_TextLarge") and the hand-written
// "$GAME_DATA/Gui/Fonts/ManualFontDataInput.xml", which names the fonts code draws with and may
// mark a font "Allow all": such a font is written without "Codes" and keeps every glyph.
//
// One generator serves one language task: the constructor reads the layouts and the manual data,
// generateForLanguage writes the file, then the generator is discarded. Generators of different
// languages run in parallel; they only read shared files and write their own output.
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

class LimitedFontGenerator {
public:
  using TagTable = std::map<std::u16string, std::u16string>;
  using CharacterSet = std::set<uint16_t>;

  // The font that draws the loading screen's texts.
  static constexpr const char* kLoadingTextFont = "BV_TextLarge";

  LimitedFontGenerator();

  // Writes the file of "$GAME_DATA/Gui/Language/<language>" when that is a folder; nothing when it
  // does not exist. A folder that cannot be queried throws std::filesystem::filesystem_error.
  void generateForLanguage(const std::string& sLanguage);

  const std::vector<std::filesystem::path>& getLayoutFiles() const { return m_vecLayoutFiles; }
  // For each font, the text pieces and tag names it may be asked to draw.
  const std::map<std::string, std::vector<std::string>>& getFontTexts() const { return m_mapFontTexts; }
  const std::set<std::string>& getAllowAllFonts() const { return m_setAllowAllFonts; }

  // Every code unit of the text but line feeds.
  static void addCharacters(CharacterSet& setCodes, const std::u16string& text);
  // Reads one tag file ("TAG text" a line) into the table, a later tag replacing an earlier one.
  // False when the file is missing or empty.
  static bool loadLanguageTags(TagTable& tags, const std::string& sPath);
  // The table's text when the whole input is one of its tags, otherwise the input.
  static std::u16string translateTag(const TagTable& tags, const std::u16string& text);
  // UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
  static std::u16string toUtf16(const std::string& sText);

private:
  // Appends every ".layout" file below the folder (a data path); a folder that cannot be listed
  // throws std::filesystem::filesystem_error.
  void collectLayoutFiles(const std::string& sFolder);
  void readLayout(const std::filesystem::path& path);
  void collectWidgetTexts(const std::string& sFileName, const tinyxml2::XMLElement* pFirstWidget);
  void addCaption(const std::string& sFileName, const std::string& sFont, const std::string& sCaption);
  void applyManualFontData();
  void writeLimitedFontData(const std::string& sLanguageFolder, const std::string& sLanguage);

  std::vector<std::filesystem::path> m_vecLayoutFiles;
  std::map<std::string, std::vector<std::string>> m_mapFontTexts;
  std::set<std::string> m_setAllowAllFonts;
};

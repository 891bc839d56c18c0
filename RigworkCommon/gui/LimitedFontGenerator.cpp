/*
 * Gathers, font by font, the text pieces the GUI can show, then turns them into character ranges
 * for one language. The constructor does the language-independent half: it finds the layouts,
 * splits their captions into literal pieces and tag names, and lets the manual data add to or
 * clear what was found. generateForLanguage does the rest: it loads the tag tables, translates
 * each piece, collects the code units in a set per font, and writes a reduced copy of the
 * language's font list. The two halves meet in the font texts and the allow-all set, which the
 * second half only reads.
 */
#include "gui/LimitedFontGenerator.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"

#include <json/json.h>
#include <tinyxml2.h>

#include <cstdio>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kLanguageRoot = "$GAME_DATA/Gui/Language";
const std::string kManualFontData = "$GAME_DATA/Gui/Fonts/ManualFontDataInput.xml";

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

void copyAttributes(const tinyxml2::XMLElement* pFrom, tinyxml2::XMLElement* pTo) {
  for (const tinyxml2::XMLAttribute* pAttribute = pFrom->FirstAttribute(); pAttribute != nullptr;
       pAttribute = pAttribute->Next())
    pTo->SetAttribute(pAttribute->Name(), pAttribute->Value());
}

// A missing attribute and an empty one both give an empty string, so callers test only for empty.
std::string attribute(const tinyxml2::XMLElement* pElement, const char* szName) {
  const char* szValue = pElement->Attribute(szName);
  return szValue != nullptr ? std::string(szValue) : std::string();
}

// The error-code overload does not throw: a path that is missing or cannot be queried simply
// counts as no file.
bool isRegularFile(const std::string& sPath) {
  std::error_code error;
  return fs::is_regular_file(fs::u8path(sPath), error);
}

} // namespace

// Decodes one sequence a turn: the lead byte gives the length and its top bits, and each following
// byte adds six more. C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
std::u16string LimitedFontGenerator::toUtf16(const std::string& sText) {
  std::u16string out;
  out.reserve(sText.size());
  const auto* p = reinterpret_cast<const unsigned char*>(sText.data());
  const size_t uSize = sText.size();
  for (size_t i = 0; i < uSize;) {
    const unsigned char c = p[i];
    size_t uLength = 0;
    uint32_t uCode = 0;
    if (c < 0x80) {
      uLength = 1, uCode = c;
    } else if ((c & 0xE0) == 0xC0) {
      uLength = 2, uCode = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      uLength = 3, uCode = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      uLength = 4, uCode = c & 0x07u;
    }
    // The length is checked against the end of the text first, so the loop below never reads past
    // it. A byte that can't start a sequence has length 0 and fails here too.
    bool bValid = uLength != 0 && i + uLength <= uSize;
    for (size_t k = 1; bValid && k < uLength; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) bValid = false;
      uCode = (uCode << 6) | (p[i + k] & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    // The bytes C0 80 decode to 0, which is below the two-byte minimum of 0x80, and are refused.
    // The table is indexed only when the sequence is valid so far, so with a length from 1 to 4.
    if (bValid && (uCode < kMinimum[uLength] || uCode > 0x10FFFF || (uCode >= 0xD800 && uCode <= 0xDFFF)))
      bValid = false;
    if (!bValid) {
      out.push_back(u'\uFFFD');
      // Only one byte is skipped, so decoding picks up again at the next good lead byte. A
      // three-byte sequence cut off after two bytes therefore gives two replacement characters.
      ++i;
      continue;
    }
    if (uCode >= 0x10000) {
      // A surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and
      // whose lower ten bits 0x200 give DE00.
      uCode -= 0x10000;
      out.push_back(char16_t(0xD800 + (uCode >> 10)));
      out.push_back(char16_t(0xDC00 + (uCode & 0x3FF)));
    } else {
      out.push_back(char16_t(uCode));
    }
    i += uLength;
  }
  return out;
}

// A character beyond U+FFFF enters the set as its two surrogate values, since the set holds code
// units and not whole characters.
void LimitedFontGenerator::addCharacters(CharacterSet& setCodes, const std::u16string& text) {
  for (const char16_t c : text)
    if (c != u'\n') setCodes.insert(uint16_t(c));
}

// The table is added to, not cleared, which lets the caller lay several files over one another. A
// line "MENU_PLAY Play game" gives the tag "MENU_PLAY" and the text "Play game"; a tag alone on
// its line gets an empty text.
bool LimitedFontGenerator::loadLanguageTags(TagTable& tags, const std::string& sPath) {
  if (!isRegularFile(DirectoryManager::resolvePath(sPath))) return false;
  const std::u16string text = toUtf16(readFileToString(sPath));
  if (text.empty()) return false;
  const size_t uSize = text.size();
  size_t i = 0;
  while (i < uSize) {
    // Leading white space and empty lines.
    while (i < uSize && (isBlank(text[i]) || text[i] == u'\r' || text[i] == u'\n'))
      ++i;
    if (i == uSize) break;
    const size_t uTagStart = i;
    while (i < uSize && !isBlank(text[i]) && text[i] != u'\r' && text[i] != u'\n')
      ++i;
    std::u16string tag = text.substr(uTagStart, i - uTagStart);
    // Just one blank separates tag and text; further blanks belong to the text.
    if (i < uSize && isBlank(text[i])) ++i;
    const size_t uTextStart = i;
    // Stops at the line end without consuming it; the white-space skip at the top of the loop
    // takes it, whether CR, LF or both.
    while (i < uSize && text[i] != u'\r' && text[i] != u'\n')
      ++i;
    tags[std::move(tag)] = text.substr(uTextStart, i - uTextStart);
  }
  return true;
}

std::u16string LimitedFontGenerator::translateTag(const TagTable& tags, const std::u16string& text) {
  const auto it = tags.find(text);
  return it != tags.end() ? it->second : text;
}

// The manual data must come last: its "Allow all" clears the texts the layouts gave a font, and
// its check for unused fonts needs those texts already gathered.
LimitedFontGenerator::LimitedFontGenerator() {
  collectLayoutFiles("$GAME_DATA/Gui");
  collectLayoutFiles("$CHALLENGE_DATA/Gui");
  for (const fs::path& path : m_vecLayoutFiles)
    readLayout(path);
  applyManualFontData();
}

void LimitedFontGenerator::collectLayoutFiles(const std::string& sFolder) {
  // A data root that is not set up (no challenge data in this program) has no layouts.
  std::string sRoot;
  // The key is the part before the first slash, "$CHALLENGE_DATA" for "$CHALLENGE_DATA/Gui".
  if (!DirectoryManager::getDirectoryForKey(sFolder.substr(0, sFolder.find('/')), sRoot)) return;
  const std::string sResolved = DirectoryManager::resolvePath(sFolder);
  const fs::path root = fs::u8path(sResolved);
  if (!fs::exists(root)) return;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".layout")
      m_vecLayoutFiles.push_back(entry.path());
}

// A layout that can't be opened or parsed, or has no "MyGUI" root, adds no texts and is passed
// over without a message.
void LimitedFontGenerator::readLayout(const fs::path& path) {
  const std::u8string name = path.filename().u8string();
  std::string sFileName(name.begin(), name.end());
  for (char& c : sFileName)
    if (c == '\\') c = '/';
  tinyxml2::XMLDocument document;
  FILE* pFile = std::fopen(path.c_str(), "rb");
  if (pFile == nullptr) return;
  const tinyxml2::XMLError eResult = document.LoadFile(pFile);
  std::fclose(pFile);
  if (eResult != tinyxml2::XML_SUCCESS) return;
  const tinyxml2::XMLElement* pRoot = document.FirstChildElement("MyGUI");
  if (pRoot == nullptr) return;
  // The first widget is enough, as the walk reaches its siblings from there.
  if (const tinyxml2::XMLElement* pWidget = pRoot->FirstChildElement("Widget"))
    collectWidgetTexts(sFileName, pWidget);
}

void LimitedFontGenerator::collectWidgetTexts(const std::string& sFileName,
                                              const tinyxml2::XMLElement* pFirstWidget) {
  // Depth first: a widget, its children, then its next sibling.
  std::vector<const tinyxml2::XMLElement*> vecStack{pFirstWidget};
  while (!vecStack.empty()) {
    const tinyxml2::XMLElement* pWidget = vecStack.back();
    vecStack.pop_back();
    // The sibling is pushed before the child so that the child is popped first. Both are pushed
    // before the type test below, so widgets inside a panel or window are still visited.
    if (const tinyxml2::XMLElement* pNext = pWidget->NextSiblingElement("Widget")) vecStack.push_back(pNext);
    if (const tinyxml2::XMLElement* pChild = pWidget->FirstChildElement("Widget")) vecStack.push_back(pChild);

    const std::string sType = attribute(pWidget, "type");
    if (sType != "TextBox" && sType != "EditBox" && sType != "Button") continue;
    std::string sFont, sCaption;
    for (const tinyxml2::XMLElement* pProperty = pWidget->FirstChildElement("Property"); pProperty != nullptr;
         pProperty = pProperty->NextSiblingElement("Property")) {
      const std::string sKey = attribute(pProperty, "key");
      if (sKey == "FontName")
        sFont = attribute(pProperty, "value");
      else if (sKey == "Caption")
        sCaption = attribute(pProperty, "value");
    }
    // Captions in the skin's font are not limited here: that font must be named elsewhere.
    if (sFont.empty()) continue;
    addCaption(sFileName, sFont, sCaption);
  }
}

// Cuts a caption at its '#' marks. "Buy #{ITEM} now" gives the pieces "Buy ", "ITEM" and " now";
// the tag name is stored bare and looked up once the language is known. An empty caption stores
// nothing, so it does not make its font count as used.
void LimitedFontGenerator::addCaption(const std::string& sFileName, const std::string& sFont,
                                      const std::string& sCaption) {
  const auto append = [&](std::string sPiece) { m_mapFontTexts[sFont].push_back(std::move(sPiece)); };
  size_t uPos = 0;
  while (uPos < sCaption.size()) {
    const size_t uHash = sCaption.find('#', uPos);
    if (uHash == std::string::npos) {
      append(sCaption.substr(uPos));
      return;
    }
    if (uHash > uPos) append(sCaption.substr(uPos, uHash - uPos));
    if (uHash + 1 < sCaption.size() && sCaption[uHash + 1] == '{') {
      const size_t uClose = sCaption.find('}', uHash + 2);
      // The pieces before the unclosed tag are kept; the rest of the caption is dropped.
      if (uClose == std::string::npos) {
        RW_LOG_ERROR("Unclosed language tag in '", sFileName, "': '", sCaption, "'");
        return;
      }
      append(sCaption.substr(uHash + 2, uClose - uHash - 2));
      uPos = uClose + 1;
    } else {
      // A colour code: "#" and six hexadecimal digits.
      uPos = uHash + 7;
    }
  }
}

void LimitedFontGenerator::applyManualFontData() {
  const std::string sPath = DirectoryManager::resolvePath(kManualFontData);
  // The manual data is optional: without the file the layouts' texts stand alone.
  if (!isRegularFile(sPath)) return;
  tinyxml2::XMLDocument document;
  FILE* pFile = std::fopen(fs::u8path(sPath).c_str(), "rb");
  if (pFile == nullptr) return;
  const tinyxml2::XMLError eResult = document.LoadFile(pFile);
  std::fclose(pFile);
  if (eResult != tinyxml2::XML_SUCCESS) {
    RW_LOG_ERROR("The font data '", kManualFontData,
                 "' cannot be read and is refused: ", document.ErrorStr());
    return;
  }
  // The "Font" elements stand at the top level of the document, with no root element around them.
  for (const tinyxml2::XMLElement* pFont = document.FirstChildElement("Font"); pFont != nullptr;
       pFont = pFont->NextSiblingElement("Font")) {
    const std::string sName = attribute(pFont, "name");
    if (sName.empty()) {
      RW_LOG_ERROR("A font of '", kManualFontData, "' has no name and is refused (line ", pFont->GetLineNum(),
                   ")");
      continue;
    }
    bool bAllowAll = false;
    for (const tinyxml2::XMLElement* pData = pFont->FirstChildElement("Data"); pData != nullptr;
         pData = pData->NextSiblingElement("Data")) {
      const std::string sType = attribute(pData, "type"), sValue = attribute(pData, "value");
      if (sType == "Override") {
        if (sValue == "Allow all") {
          // Indexing creates the font's entry when no layout named it. The emptied entry must
          // stay, because writeLimitedFontData walks this map to learn which fonts are in use.
          m_mapFontTexts[sName].clear();
          bAllowAll = true;
        }
      } else {
        m_mapFontTexts[sName].push_back(sValue);
      }
    }
    if (bAllowAll) {
      m_setAllowAllFonts.insert(sName);
      continue;
    }
    // Reached by fonts without "Allow all". With no text from a layout or from "Data" there is
    // nothing to draw, so the entry goes and the font is not counted as used on this account.
    const auto it = m_mapFontTexts.find(sName);
    if (it == m_mapFontTexts.end() || it->second.empty()) {
      RW_LOG_WARNING("Found font from ManualFontDataInput but is unused in Layouts ", sName);
      if (it != m_mapFontTexts.end()) m_mapFontTexts.erase(it);
    }
  }
}

void LimitedFontGenerator::generateForLanguage(const std::string& sLanguage) {
  const std::string sFolder = kLanguageRoot + "/" + sLanguage;
  const fs::file_status status = fs::status(fs::u8path(DirectoryManager::resolvePath(sFolder)));
  if (fs::is_directory(status)) writeLimitedFontData(sFolder, sLanguage);
}

void LimitedFontGenerator::writeLimitedFontData(const std::string& sLanguageFolder,
                                                const std::string& sLanguage) {
  // Being a key here marks a font as used and gets it written; the set beside it only limits its
  // glyphs.
  std::map<std::string, CharacterSet> mapSets;
  // A font that keeps every glyph gets no set of its own: an empty set is written without "Codes".
  const auto setOf = [&](const std::string& sFont) -> CharacterSet* {
    // The entry is made before the allow-all test, so such a font is still written. The pointer
    // returned stays good while other fonts are added, since a std::map does not move its
    // elements.
    CharacterSet& set = mapSets[sFont];
    return m_setAllowAllFonts.count(sFont) != 0 ? nullptr : &set;
  };

  const std::string sLoadingTexts = sLanguageFolder + "/LoadingScreenTexts.json";
  Json::Value loading;
  if (isRegularFile(DirectoryManager::resolvePath(sLoadingTexts)) && loadJsonFile(sLoadingTexts, loading) &&
      loading.isObject() && loading["LoadingTexts"].isArray()) {
    // These texts are taken as they are, without tag lookup. The set is requested ahead of the
    // loop, so the font counts as used even when the list is empty.
    CharacterSet* pSet = setOf(kLoadingTextFont);
    for (const Json::Value& entry : loading["LoadingTexts"])
      if (pSet != nullptr && entry.isObject() && entry["text"].isString())
        addCharacters(*pSet, toUtf16(entry["text"].asString()));
  }

  // Within each pair of files English comes first, so the language's own text replaces it and a
  // tag the language lacks keeps the English one. A missing file leaves the table as it is, hence
  // the ignored results.
  TagTable tags;
  loadLanguageTags(tags, kLanguageRoot + "/English/InterfaceTags.txt");
  loadLanguageTags(tags, sLanguageFolder + "/InterfaceTags.txt");
  loadLanguageTags(tags, kLanguageRoot + "/English/QuestInterfaceTags.txt");
  loadLanguageTags(tags, sLanguageFolder + "/QuestInterfaceTags.txt");

  for (const auto& [sFont, vecTexts] : m_mapFontTexts) {
    CharacterSet* pSet = setOf(sFont);
    if (pSet == nullptr) continue;
    for (const std::string& sText : vecTexts)
      addCharacters(*pSet, translateTag(tags, toUtf16(sText)));
  }

  // The fonts are read in full before the output is opened, so a failure up to there leaves a file
  // already in the cache untouched.
  const std::string sFontsPath = sLanguageFolder + "/Fonts.xml";
  tinyxml2::XMLDocument input;
  FILE* pInput = std::fopen(fs::u8path(DirectoryManager::resolvePath(sFontsPath)).c_str(), "rb");
  if (pInput == nullptr) {
    RW_LOG_ERROR("Failed to open '", sFontsPath, "'");
    RW_ASSERT_TEXT("fopen( Fonts.xml ) == 0");
    return;
  }
  const tinyxml2::XMLError eRead = input.LoadFile(pInput);
  if (std::fclose(pInput) != 0) RW_ASSERT_TEXT("!err");
  // The root is looked up only after a successful parse; a parse error and a wrong root both end
  // in the refusal below.
  const tinyxml2::XMLElement* pInputRoot =
      eRead == tinyxml2::XML_SUCCESS ? input.FirstChildElement("MyGUI") : nullptr;
  if (pInputRoot == nullptr) {
    RW_LOG_ERROR("'", sFontsPath, "' cannot be read as fonts and is refused",
                 eRead != tinyxml2::XML_SUCCESS ? std::string(": ") + input.ErrorStr() : std::string());
    return;
  }

  tinyxml2::XMLDocument output;
  output.InsertEndChild(output.NewDeclaration());
  tinyxml2::XMLElement* pRoot = output.NewElement(pInputRoot->Name());
  copyAttributes(pInputRoot, pRoot);
  output.InsertEndChild(pRoot);
  for (const tinyxml2::XMLElement* pResource = pInputRoot->FirstChildElement("Resource");
       pResource != nullptr; pResource = pResource->NextSiblingElement("Resource")) {
    const std::string sName = attribute(pResource, "name");
    const auto itSet = mapSets.find(sName);
    // Fonts no text uses are left out of the output, which is what keeps their glyphs from being
    // built.
    if (itSet == mapSets.end()) {
      RW_LOG_WARNING("Unused font found in ", sFontsPath, " ", sName);
      continue;
    }
    tinyxml2::XMLElement* pWrapper = pRoot->InsertNewChildElement("ResourceWrapper");
    tinyxml2::XMLElement* pCopy = pWrapper->InsertNewChildElement("Resource");
    copyAttributes(pResource, pCopy);
    // Only attributes and "Property" children are carried over, so character ranges in the source
    // file do not reach the output.
    for (const tinyxml2::XMLElement* pProperty = pResource->FirstChildElement("Property");
         pProperty != nullptr; pProperty = pProperty->NextSiblingElement("Property"))
      copyAttributes(pProperty, pCopy->InsertNewChildElement("Property"));
    const CharacterSet& set = itSet->second;
    if (set.empty()) continue;
    tinyxml2::XMLElement* pCodes = pCopy->InsertNewChildElement("Codes");
    // The set is sorted, so neighbouring codes can be joined into runs: 65, 66, 67 and 97 become
    // "65 67" and "97 97". The comparison is made in 32 bits, where 65535 + 1 does not wrap to 0.
    for (auto it = set.begin(); it != set.end();) {
      const uint16_t uFirst = *it;
      uint16_t uLast = uFirst;
      for (++it; it != set.end() && *it == uint32_t(uLast) + 1; ++it)
        uLast = *it;
      pCodes->InsertNewChildElement("Code")->SetAttribute(
          "range", (std::to_string(uFirst) + " " + std::to_string(uLast)).c_str());
    }
  }

  // fopen creates no folders, so the language's folder in the font cache has to exist by now.
  const std::string sOutput = FontLoader::getFontsFolder() + "/" + sLanguage + "/LimitedFontData.xml";
  FILE* pOutput = std::fopen(fs::u8path(sOutput).c_str(), "wb");
  if (pOutput == nullptr) {
    RW_LOG_ERROR("Failed to create '", sOutput, "'");
    RW_ASSERT_TEXT("fp");
    return;
  }
  const tinyxml2::XMLError eWrite = output.SaveFile(pOutput);
  // Closing flushes the buffered data, so a full disk may show only here; its result counts as
  // much as that of the save.
  const bool bClosed = std::fclose(pOutput) == 0;
  if (eWrite != tinyxml2::XML_SUCCESS || !bClosed) {
    RW_ASSERT_TEXT("iRes == tinyxml2::XML_NO_ERROR");
    RW_LOG_ERROR("Xml '", sLanguage, "/LimitedFontData.xml", "' Error1: ", output.ErrorName());
    RW_LOG_ERROR("Xml '", sLanguage, "/LimitedFontData.xml", "' Error2: ", output.ErrorStr());
    // A half-written file would be read as fonts: none is better.
    std::error_code error;
    fs::remove(fs::u8path(sOutput), error);
  }
}

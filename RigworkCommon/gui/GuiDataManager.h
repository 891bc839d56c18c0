#pragma once
// The GUI toolkit's data manager: a file the toolkit asks for is first looked up through the GUI
// system's file index (bare names, paths below a resolution folder and "$" data paths), then by its
// bare name in the resource locations. Names that step out of a folder ("..") are never found.
#include <functional>
#include <string>
#include <vector>

#include <MyGUI_DataManager.h>

class GuiDataManager : public MyGUI::DataManager {
public:
  using FileLookup = std::function<std::string(const std::string& sName, bool& bFound)>;

  GuiDataManager() = default;
  // Folders searched by bare name, in order; file-system paths.
  explicit GuiDataManager(std::vector<std::string> vecFolders);

  void addResourceLocation(const std::string& sFolder, bool bRecursive);
  void setFileLookup(FileLookup lookup) { m_lookup = std::move(lookup); }

  MyGUI::IDataStream* getData(const std::string& sName) const override;
  void freeData(MyGUI::IDataStream* pData) override;
  bool isDataExist(const std::string& sName) const override;
  const MyGUI::VectorString& getDataListNames(const std::string& sPattern) const override;
  const std::string& getDataPath(const std::string& sName) const override;

private:
  std::string find(const std::string& sName) const;

  std::vector<std::string> m_vecFolders;
  FileLookup m_lookup;
  mutable MyGUI::VectorString m_vecListNames;
  mutable std::string m_sPath;
};

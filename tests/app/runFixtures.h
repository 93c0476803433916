#pragma once

// Files for the end-to-end runs, made in a fresh folder per test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/stackReal.h"
#include "io/mrcFile.h"

namespace runFixtures {

// A folder of its own under the temporary folder, removed with its contents
// when the test ends. path() ends without "/".
class scratchFolder {
public:
  scratchFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path() / "qorvRunXXXXXX";
    std::string pattern = base.string();
    if (mkdtemp(&pattern[0]) == nullptr) ADD_FAILURE() << "no scratch folder at " << pattern;
    folder = pattern;
  }
  ~scratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  scratchFolder(const scratchFolder&) = delete;
  scratchFolder& operator=(const scratchFolder&) = delete;

  const std::string& path() const { return folder; }
  std::string operator/(const std::string& name) const { return folder + "/" + name; }

  // Names of the files in the folder, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

private:
  std::string folder;
};

// Hidden names in the folder: the temporary files a write makes beside its
// output.
inline std::vector<std::string> hiddenFiles(const std::string& folder) {
  std::vector<std::string> hidden;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string()[0] == '.') hidden.push_back(entry.path().filename());
  std::sort(hidden.begin(), hidden.end());
  return hidden;
}

inline stackReal<float> readStack(const std::string& path) {
  mrcFile file;
  file.read(path);
  return file.dataReal;
}

inline void writeStack(const stackReal<float>& stack, const std::string& path) {
  mrcFile file;
  file.setData(stack);
  file.write(path);
}

inline std::string samplePath() { return std::string(QORV_DATA_DIR) + "/sample.mrcs"; }
inline std::string sampleReferencePath() { return std::string(QORV_DATA_DIR) + "/sample_reference.mrc"; }

// The first count images of the shipped sample.
inline stackReal<float> sampleImages(int32_t count) { return readStack(samplePath()).pieces(0, count - 1); }

// An image list: five header lines, then one "number@path" a line.
inline void writeImageList(const std::string& path, const std::vector<std::string>& names) {
  std::ofstream out(path);
  out << "# XMIPP_STAR_1 * \n# \ndata_noname\nloop_\n _image\n";
  for (const std::string& name : names) out << name << "\n";
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

inline bool sameValues(const stackReal<float>& a, const stackReal<float>& b) {
  if (a.shape[0] != b.shape[0] || a.shape[1] != b.shape[1] || a.shape[2] != b.shape[2]) return false;
  for (sizeInt k = 0; k < a.data.size; ++k)
    if (a.data.data[k] != b.data.data[k]) return false;
  return true;
}

}  // namespace runFixtures

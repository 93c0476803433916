#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A fixture with a fresh folder per test, named after the test and the
// process, removed afterwards.
class scratchFolderTest : public testing::Test {
protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    folder = std::filesystem::temp_directory_path() / ("scratch_" + std::to_string(getpid()) + "_" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string at(const std::string& file) const { return (folder / file).string(); }

  std::filesystem::path folder;
};

// The scratch folder with its files written and read whole by name, for the
// tests of how files are written.
class scratchFilesTest : public scratchFolderTest {
protected:
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(at(name), std::ios::binary) << text;
  }
  std::string contents(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The names in the scratch folder or one of its folders, hidden ones
  // included.
  std::vector<std::string> names(const std::string& sub = "") const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder / sub))
      found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }
};

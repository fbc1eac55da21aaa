// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ovrano-catalog-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) m_path = tmpl;
    EXPECT_FALSE(m_path.empty());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }

  // Creates an empty file (and its folders) at a path relative to the temporary folder.
  std::string Touch(const std::string& rel) const {
    const std::filesystem::path p = std::filesystem::path(m_path) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p).put('\0');
    return p.string();
  }
  std::string Mkdir(const std::string& rel) const {
    const std::filesystem::path p = std::filesystem::path(m_path) / rel;
    std::filesystem::create_directories(p);
    return p.string();
  }

 private:
  std::string m_path;
};

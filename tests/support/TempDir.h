// A scratch folder for one test, removed when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace murrex::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Folder of the checked-in test fixtures (tests/data).
std::filesystem::path testDataDir();

}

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

// The source tree: where ctest says (MURREX_SOURCE_DIR), else the one the
// test program was built from, so that a program run by hand from any
// folder finds its fixtures too.
std::filesystem::path sourceDir();
// Folder of the checked-in test fixtures (tests/data).
std::filesystem::path testDataDir();

}

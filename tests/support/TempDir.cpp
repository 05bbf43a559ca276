#include "tests/support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace murrex::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "murrex-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path testDataDir()
{
    if (const char* src = std::getenv("MURREX_SOURCE_DIR"))
        return std::filesystem::path(src) / "tests" / "data";
    return std::filesystem::current_path() / "tests" / "data";
}

}

/*
 * Makes a uniquely named scratch folder, removes it with its owner, and looks for the source tree
 * in the environment first, then in the build's setting or, without one, the current folder.
 */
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
    // mkdtemp has replaced the X's in place, so pattern now holds the real name.
    m_path = pattern;
}

TempDir::~TempDir()
{
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path sourceDir()
{
    if (const char* src = std::getenv("MURREX_SOURCE_DIR"))
        return src;
#ifdef MURREX_BUILT_FROM
    return MURREX_BUILT_FROM;
#else
    return std::filesystem::current_path();
#endif
}

std::filesystem::path testDataDir() { return sourceDir() / "tests" / "data"; }

}

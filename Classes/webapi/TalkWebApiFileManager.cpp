// Chat-media file names.
#include "Classes/webapi/TalkWebApiFileManager.h"

#include "Classes/webapi/Digest.h"

#include "platform/foundation/Paths.h"

#include <cctype>
#include <system_error>

namespace murrex {

TalkWebApiFileManager& TalkWebApiFileManager::shareInstance()
{
    static TalkWebApiFileManager instance;
    return instance;
}

std::filesystem::path TalkWebApiFileManager::workDir() const
{
    // Built from the data root on each use, so a test's root is honoured.
    std::filesystem::path dir = platform::documentsDir() / "TalkWebApiFile";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return dir;
}

std::string TalkWebApiFileManager::extFilePathByUrl(const std::string& url)
{
    size_t dot = url.rfind('.');
    if (dot == std::string::npos)
        return ".dat";
    std::string ext = url.substr(dot);
    if (ext.size() > 4 || ext.size() < 2)
        return ".dat";
    // Only letters and digits after the dot: an address never chooses a
    // path outside the media folder.
    for (size_t i = 1; i < ext.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(ext[i])))
            return ".dat";
    }
    return ext;
}

std::filesystem::path TalkWebApiFileManager::MakeLocalFilePath_small(const std::string& url) const
{
    return workDir() / (md5HexString(url) + "_small" + extFilePathByUrl(url));
}

std::filesystem::path TalkWebApiFileManager::MakeLocalFilePath(const std::string& url) const
{
    return workDir() / (md5HexString(url) + extFilePathByUrl(url));
}

bool TalkWebApiFileManager::IsLocalFileExist(const std::string& url) const
{
    std::error_code error;
    return std::filesystem::exists(MakeLocalFilePath(url), error);
}

}

// The single namer of local chat-media files: every picture or voice file
// that is uploaded or downloaded lives in Documents/"TalkWebApiFile", named
// by the MD5 of its address on the service.
#pragma once

#include <filesystem>
#include <string>

namespace murrex {

class TalkWebApiFileManager {
public:
    static TalkWebApiFileManager& shareInstance();

    bool IsLocalFileExist(const std::string& url) const;
    // The address's extension (".png") when the text from its last "." is
    // at most 4 characters of letters and digits, else ".dat".
    static std::string extFilePathByUrl(const std::string& url);
    std::filesystem::path MakeLocalFilePath_small(const std::string& url) const;
    std::filesystem::path MakeLocalFilePath(const std::string& url) const;
    std::filesystem::path workDir() const;
};

}

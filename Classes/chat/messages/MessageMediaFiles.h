// The local files of picture and voice messages, as the conversation list
// and the traceless viewer delete them. A body names its file by a service
// address (the file lives in the media cache under a name made from the
// address) or, on an own message not sent yet, by a local path; a local
// path is honoured only on an own message and only inside the Documents
// folder, so no message text can make the client delete a file elsewhere.
#pragma once

#include "Classes/common/TalkMsg.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace murrex {

// The location field of a "Media:0:" or "Media:1:" body; none for any other body.
std::optional<std::string> mediaLocationOfBody(std::string_view body);
// The files a media body may have on this device (the picture, its
// thumbnail), each inside its own folder.
std::vector<std::filesystem::path> mediaFilesOfBody(std::string_view body, bool ownMessage);
// Deletes them; the count of files removed.
int deleteMediaFilesOfBody(std::string_view body, bool ownMessage);
// Deletes the media files of a conversation's messages; own messages are
// those not sent by `peer`.
int deleteMediaFilesOfMessages(const std::vector<TalkMsg>& messages, std::string_view peer);

}

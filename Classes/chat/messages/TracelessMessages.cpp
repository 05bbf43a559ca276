#include "Classes/chat/messages/TracelessMessages.h"

#include "Classes/chat/messages/MessageMediaFiles.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/storage/DB.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"

#include <nlohmann/json.hpp>

namespace murrex {

TracelessMessages& TracelessMessages::shared()
{
    static TracelessMessages messages;
    return messages;
}

std::filesystem::path TracelessMessages::countdownFile()
{
    return platform::documentsDir() / "TracelessCountdowns.json";
}

void TracelessMessages::reset()
{
    m_store = nullptr;
    m_sendReceipt = {};
    onDestroyed = {};
}

std::map<uint64_t, int64_t> TracelessMessages::readEnds() const
{
    std::map<uint64_t, int64_t> ends;
    auto text = platform::readFile(countdownFile());
    if (!text)
        return ends;
    // A damaged file loses the ends, never the messages: they count again.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object())
        return ends;
    for (const auto& [key, value] : json.items()) {
        if (!value.is_number_integer())
            continue;
        try {
            size_t used = 0;
            uint64_t id = std::stoull(key, &used);
            if (used == key.size())
                ends[id] = value.get<int64_t>();
        } catch (const std::exception&) {
        }
    }
    return ends;
}

void TracelessMessages::writeEnds(const std::map<uint64_t, int64_t>& ends) const
{
    auto file = countdownFile();
    if (ends.empty()) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return;
    }
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [id, end] : ends)
        json[std::to_string(id)] = end;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    platform::writeFileAtomically(file, json.dump(), 0600);
}

void TracelessMessages::forget(uint64_t msgId) const
{
    auto ends = readEnds();
    if (ends.erase(msgId))
        writeEnds(ends);
}

std::shared_ptr<TraceLessObject> TracelessMessages::startOrResume(uint64_t msgId, int32_t totalSeconds, TraceLessObjectDelegate* delegate)
{
    auto& container = TraceLessObjectContainer::shareInstance();
    if (auto running = container.getTracelessObjectByMsgID(msgId)) {
        if (delegate)
            running->setDelegate(delegate);
        return running;
    }
    auto object = std::make_shared<TraceLessObject>();
    object->setDelegate(delegate ? delegate : this);
    object->setMsgID(msgId);
    auto ends = readEnds();
    int64_t now = platform::unixSeconds();
    int32_t seconds = std::max(totalSeconds, 0);
    if (auto kept = ends.find(msgId); kept != ends.end())
        seconds = int32_t(std::clamp<int64_t>(kept->second - now, 0, seconds));
    else
        ends[msgId] = now + seconds;
    writeEnds(ends);
    object->setTimeLength(seconds);
    container.addTraceLessObject(object);
    return object;
}

int TracelessMessages::resumeAfterRestart()
{
    int destroyed = 0;
    int64_t now = platform::unixSeconds();
    for (const auto& [id, end] : readEnds()) {
        if (end <= now) {
            wuhenMessageHasRead(id);
            ++destroyed;
        } else {
            startOrResume(id, int32_t(end - now), nullptr);
        }
    }
    return destroyed;
}

void TracelessMessages::TraceLessObjectEndShowTime(TraceLessObject& object)
{
    uint64_t id = object.msgID();
    TraceLessObjectContainer::shareInstance().removeTraceLessObject(&object);
    wuhenMessageHasRead(id);
}

void TracelessMessages::wuhenMessageHasRead(uint64_t msgId)
{
    forget(msgId);
    if (!m_store)
        return;
    auto record = m_store->GetTalkMsgByMsgid(msgId);
    if (!record)
        return;
    std::string sender(fixedText(record->from));
    if (m_sendReceipt && record->status != ChatMessageStatusRead)
        m_sendReceipt(sender, "CMD[[Read:" + std::to_string(msgId) + "]]", record->sceneId);
    // A peer's message: only its cached media files can be its own.
    deleteMediaFilesOfBody(fixedText(record->body), false);
    m_store->DelTalkMsg(sender, msgId, TalkMsgTypeTalk);
    platform::NotificationCenter::defaultCenter().post("fjkek5746nnmmm");
    if (onDestroyed)
        onDestroyed(msgId);
}

}

/*
 * Keeps the end times of message countdowns in a JSON file and destroys a message when its time
 * comes. startOrResume records the end and puts a counting object in the shared container; when
 * that object ends, TraceLessObjectEndShowTime passes its sender and id to wuhenMessageHasRead,
 * which drops the kept end and deletes the record. resumeAfterRestart sends the kept ends down the
 * same two paths. setStore has to come first: without an account nothing is read or written.
 */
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
    return platform::documentsDir() / kCountdownFileName;
}

// Countdowns already in the container are not stopped. One that ends here after the reset finds
// neither account nor store, so its message and its kept end both stay.
void TracelessMessages::reset()
{
    m_store = nullptr;
    m_ownAccount.clear();
    m_account.reset();
    m_sendReceipt = {};
    onDestroyed = {};
}

// The file maps "SENDER:ID" to the end in Unix seconds.
std::map<TracelessMessages::Key, int64_t> TracelessMessages::readEnds() const
{
    std::map<Key, int64_t> ends;
    if (!m_account)
        return ends;
    // A copy on its way to the disk is read as the file.
    auto text = platform::readFile(m_account->folder() / kCountdownFileName);
    if (!text)
        return ends;
    // A damaged file loses the ends, never the messages: they count again.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object())
        return ends;
    for (const auto& [key, value] : json.items()) {
        // The last colon splits the key, so a sender may contain colons itself: "a:b:7" is sender
        // "a:b" with id 7.
        auto colon = key.rfind(':');
        if (!value.is_number_integer() || colon == std::string::npos || colon == 0)
            continue;
        try {
            size_t used = 0;
            std::string idText = key.substr(colon + 1);
            uint64_t id = std::stoull(idText, &used);
            // An id with trailing characters, such as "12x", is skipped here; one that is no
            // number or overflows throws and is skipped below.
            if (used == idText.size())
                ends[{ key.substr(0, colon), id }] = value.get<int64_t>();
        } catch (const std::exception&) {
        }
    }
    return ends;
}

void TracelessMessages::writeEnds(const std::map<Key, int64_t>& ends) const
{
    // Handed to the file writer through the account's handle, which drops
    // it once another account's folder is in use.
    if (!m_account)
        return;
    if (ends.empty()) {
        (void)m_account->removeFile(kCountdownFileName);
        return;
    }
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, end] : ends)
        json[key.first + ":" + std::to_string(key.second)] = end;
    (void)m_account->writeFile(kCountdownFileName, json.dump(), 0600);
}

void TracelessMessages::forget(const Key& key) const
{
    auto ends = readEnds();
    if (ends.erase(key))
        writeEnds(ends);
}

std::shared_ptr<TraceLessObject> TracelessMessages::startOrResume(const std::string& sender, uint64_t msgId, int32_t totalSeconds, TraceLessObjectDelegate* delegate)
{
    auto& container = TraceLessObjectContainer::shareInstance();
    // A second object for the same message would count beside the first, so the running one is
    // returned; a null delegate leaves its present one in place.
    if (auto running = container.getTracelessObjectByMsgID(sender, msgId)) {
        if (delegate)
            running->setDelegate(delegate);
        return running;
    }
    auto object = std::make_shared<TraceLessObject>();
    object->setDelegate(delegate ? delegate : this);
    object->setSender(sender);
    object->setMsgID(msgId);
    auto ends = readEnds();
    int64_t now = platform::unixSeconds();
    int32_t seconds = std::max(totalSeconds, 0);
    Key key { sender, msgId };
    // A kept end wins over a fresh start. With 10 seconds begun at 1000 the end is 1010: reopening
    // at 1004 leaves 6, at 1020 leaves 0, and a clock set back to 900 gives 10, not 110. The clamp
    // needs the non-negative upper bound made above.
    if (auto kept = ends.find(key); kept != ends.end())
        seconds = int32_t(std::clamp<int64_t>(kept->second - now, 0, seconds));
    else
        ends[key] = now + seconds;
    writeEnds(ends);
    object->setTimeLength(seconds);
    container.addTraceLessObject(object);
    return object;
}

int TracelessMessages::resumeAfterRestart()
{
    int destroyed = 0;
    int64_t now = platform::unixSeconds();
    // The loop walks its own map, so both branches can rewrite the file meanwhile.
    for (const auto& [key, end] : readEnds()) {
        if (end <= now) {
            wuhenMessageHasRead(key.first, key.second);
            ++destroyed;
        } else {
            startOrResume(key.first, key.second, int32_t(end - now), nullptr);
        }
    }
    return destroyed;
}

void TracelessMessages::TraceLessObjectEndShowTime(TraceLessObject& object)
{
    // Copied first, because the removal may release the object.
    std::string sender = object.sender();
    uint64_t id = object.msgID();
    TraceLessObjectContainer::shareInstance().removeTraceLessObject(&object);
    wuhenMessageHasRead(sender, id);
}

void TracelessMessages::wuhenMessageHasRead(const std::string& sender, uint64_t msgId)
{
    forget({ sender, msgId });
    if (!m_store || m_ownAccount.empty())
        return;
    auto record = m_store->GetTalkMsgByMsgid(sender, m_ownAccount, msgId);
    if (!record)
        return;
    // A message already marked read sends no second receipt.
    if (m_sendReceipt && record->status != ChatMessageStatusRead)
        m_sendReceipt(sender, "CMD[[Read:" + std::to_string(msgId) + "]]", record->sceneId);
    // A peer's message: only its cached media files can be its own.
    deleteMediaFilesOfBody(fixedText(record->body), false);
    m_store->DelTalkMsg(sender, m_ownAccount, msgId, TalkMsgTypeTalk);
    platform::NotificationCenter::defaultCenter().post("fjkek5746nnmmm");
    if (onDestroyed)
        onDestroyed(sender, msgId);
}

}

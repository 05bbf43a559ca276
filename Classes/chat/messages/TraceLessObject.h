// Countdowns of traceless messages: once the receiver starts viewing one,
// its seconds run down once a second on the main run loop, telling a
// delegate each second and at the end. The shared container holds the
// running countdowns and, per friend, whether the friend's client supports
// traceless messages, both for the account signed in only.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

class TraceLessObject;

class TraceLessObjectDelegate {
public:
    virtual ~TraceLessObjectDelegate() = default;
    virtual void TraceLessObjectUpdateShowTime(TraceLessObject&, int32_t timeLength) { (void)timeLength; }
    virtual void TraceLessObjectEndShowTime(TraceLessObject&) { }
};

class TraceLessObject : public std::enable_shared_from_this<TraceLessObject> {
public:
    // A received message: its sender (who is also its conversation) and id.
    const std::string& sender() const { return m_sender; }
    void setSender(std::string sender) { m_sender = std::move(sender); }
    uint64_t msgID() const { return m_msgID; }
    void setMsgID(uint64_t id) { m_msgID = id; }
    TraceLessObjectDelegate* delegate() const { return m_delegate; }
    void setDelegate(TraceLessObjectDelegate* d) { m_delegate = d; }
    int32_t showTimeLength() const { return m_seconds; }
    void setShowTimeLength(int32_t seconds) { m_seconds = seconds; }

    // Stores the seconds left and arranges the next tick 1 s later. Starts
    // a countdown and re-arms it after every tick.
    void setTimeLength(int32_t seconds);
    // One tick: N seconds give updates N-1 ... 0, then the end.
    void checkTimeLength();

private:
    std::string m_sender;
    uint64_t m_msgID { 0 };
    int32_t m_seconds { 0 };
    TraceLessObjectDelegate* m_delegate { nullptr };
    platform::ScopedTimer m_tick; // ends with the object
};

class TraceLessObjectContainer {
public:
    static TraceLessObjectContainer& shareInstance();

    void addTraceLessObject(std::shared_ptr<TraceLessObject> object);
    void removeTraceLessObject(const TraceLessObject* object);
    std::shared_ptr<TraceLessObject> getTracelessObjectByMsgID(std::string_view sender, uint64_t msgID) const;
    bool traceLessObjectIsAdded(std::string_view sender, uint64_t msgID) const { return getTracelessObjectByMsgID(sender, msgID) != nullptr; }

    // The support table may be written from a worker thread: it has a lock.
    void setFriendSupportWuhen(const std::string& userName, bool isSupportWuhen);
    // 1 supported, 0 not, -1 not asked yet.
    int32_t currenFriendIsSupportWuhen(const std::string& userName) const;

    const std::vector<std::shared_ptr<TraceLessObject>>& wuhenObjectList() const { return m_objects; }
    // Forgets everything (tests, a change of account).
    void clear();

private:
    std::vector<std::shared_ptr<TraceLessObject>> m_objects;
    mutable std::mutex m_mutex;
    std::map<std::string, bool> m_support;
};

}

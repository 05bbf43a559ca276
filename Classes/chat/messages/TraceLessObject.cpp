/*
 * Runs each countdown as a chain of one-second timers: setTimeLength arms a tick, the tick calls
 * checkTimeLength, and that arms the next one until the time is up or no delegate is left. The
 * container keeps the countdowns alive and also holds the support table.
 */
#include "Classes/chat/messages/TraceLessObject.h"

#include <algorithm>

namespace murrex {

void TraceLessObject::setTimeLength(int32_t seconds)
{
    m_seconds = seconds;
    // The object must be owned by a shared_ptr; without one the weak pointer is empty and the tick
    // does nothing.
    std::weak_ptr<TraceLessObject> weak = weak_from_this();
    auto tick = [weak, this] {
        if (weak.lock())
            checkTimeLength();
    };
    m_tick = platform::RunLoop::main().runAfter(std::chrono::seconds(1), tick);
}

void TraceLessObject::checkTimeLength()
{
    --m_seconds;
    TraceLessObjectDelegate* d = m_delegate;
    if (!d)
        return; // nobody listens: the countdown stops
    // Starting from 2, the ticks report 1 and 0, and the third tick brings the end.
    if (m_seconds < 0) {
        // The delegate is cleared first, since its end call may release this object; nothing
        // touches the object after that call.
        m_delegate = nullptr;
        d->TraceLessObjectEndShowTime(*this);
        return;
    }
    setTimeLength(m_seconds);
    d->TraceLessObjectUpdateShowTime(*this, m_seconds);
}

TraceLessObjectContainer& TraceLessObjectContainer::shareInstance()
{
    static TraceLessObjectContainer instance;
    return instance;
}

void TraceLessObjectContainer::addTraceLessObject(std::shared_ptr<TraceLessObject> object)
{
    if (object)
        m_objects.push_back(std::move(object));
}

void TraceLessObjectContainer::removeTraceLessObject(const TraceLessObject* object)
{
    auto it = std::find_if(m_objects.begin(), m_objects.end(), [&](const auto& o) { return o.get() == object; });
    if (it != m_objects.end())
        m_objects.erase(it);
}

std::shared_ptr<TraceLessObject> TraceLessObjectContainer::getTracelessObjectByMsgID(std::string_view sender, uint64_t msgID) const
{
    for (const auto& o : m_objects) {
        if (o->msgID() == msgID && o->sender() == sender)
            return o;
    }
    return nullptr;
}

void TraceLessObjectContainer::setFriendSupportWuhen(const std::string& userName, bool isSupportWuhen)
{
    std::lock_guard lock(m_mutex);
    m_support[userName] = isSupportWuhen;
}

int32_t TraceLessObjectContainer::currenFriendIsSupportWuhen(const std::string& userName) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_support.find(userName);
    return it == m_support.end() ? -1 : (it->second ? 1 : 0);
}

void TraceLessObjectContainer::clear()
{
    m_objects.clear();
    // The lock guards the support table only; the list of countdowns above has none.
    std::lock_guard lock(m_mutex);
    m_support.clear();
}

}

// The queue of the account's changes.
#include "Classes/webapi/AccountChange.h"

#include <atomic>

namespace murrex {

namespace {

std::atomic<size_t> g_underWay { 0 };

}

platform::DispatchQueue& accountChangeQueue()
{
    // Lives for the whole process: a change still asking when the run ends
    // finishes on its own worker.
    static auto* queue = new platform::DispatchQueue("com.murrex.accountChanges");
    return *queue;
}

size_t accountChangesUnderWay() { return g_underWay.load(); }

void accountChangeAsked() { ++g_underWay; }
void accountChangeAnswered() { --g_underWay; }

}

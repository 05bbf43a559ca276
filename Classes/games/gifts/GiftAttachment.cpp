// The attachments live in a table keyed by the view; an entry whose view
// has gone is dropped at the next write.
#include "Classes/games/gifts/GiftAttachment.h"

#include <map>
#include <memory>

namespace murrex::games {

namespace {

struct Attached {
    std::weak_ptr<platform::ui::Responder> view;
    Gift gift;
};

std::map<const platform::ui::View*, Attached>& table()
{
    static std::map<const platform::ui::View*, Attached> attachments;
    return attachments;
}

}

void setGift(platform::ui::View& view, const Gift& gift)
{
    auto& attachments = table();
    std::erase_if(attachments, [](const auto& entry) { return entry.second.view.expired(); });
    attachments[&view] = { view.weak_from_this(), gift };
}

std::optional<Gift> gift(const platform::ui::View& view)
{
    auto& attachments = table();
    auto it = attachments.find(&view);
    // Another view may have been made at the same address since.
    if (it == attachments.end() || it->second.view.expired() || it->second.view.lock().get() != static_cast<const platform::ui::Responder*>(&view))
        return std::nullopt;
    return it->second.gift;
}

}

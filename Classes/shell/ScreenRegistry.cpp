// The map from Show and screen names to their makers.
#include "Classes/shell/ScreenRegistry.h"

#include "platform/foundation/Log.h"
#include "platform/ui/ViewController.h"

namespace murrex {

void ScreenRegistry::add(std::string name, ScreenMaker maker)
{
    // Checked before the assignment, which empties name by moving it into the map key.
    if (m_makers.contains(name))
        platform::logWarning("screens", "\"" + name + "\" registered twice; the later maker wins");
    m_makers[std::move(name)] = std::move(maker);
}

const ScreenMaker* ScreenRegistry::find(std::string_view name) const
{
    auto it = m_makers.find(name);
    // The pointer leads into the map's own node, so adding other names leaves it valid; adding the
    // same name again overwrites the maker it points to.
    return it == m_makers.end() ? nullptr : &it->second;
}

std::vector<std::string> ScreenRegistry::names() const
{
    std::vector<std::string> out;
    for (auto& [name, maker] : m_makers)
        out.push_back(name);
    return out;
}

Ref<ViewController> ScreenRegistry::make(std::string_view name, ScreenContext& context, const ScreenArgs& args) const
{
    const ScreenMaker* maker = find(name);
    // A maker registered without a create function also gives null, so contains can be true for a
    // name that make cannot build.
    if (!maker || !maker->create)
        return nullptr;
    return maker->create(context, args);
}

}

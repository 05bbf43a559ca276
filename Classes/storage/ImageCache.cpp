/*
 * Holds pictures by key in one table for the whole process, under a mutex that also guards the two
 * sources of friend records. The table exists from Init to Reset; outside that span loads give a
 * null image and updates do nothing. UpdateFriendList asks the sources for records and passes the
 * head images it can read to Update.
 */
#include "Classes/storage/ImageCache.h"

#include "Classes/storage/HeadImages.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace murrex {

namespace {

std::mutex g_mutex;
// No value means Init has not run, which differs from a table that holds nothing.
std::optional<std::map<std::string, platform::ui::Image, std::less<>>> g_table;
ImageCache::RosterSource g_roster;
ImageCache::AssistantSource g_assistant;

constexpr const char* kBuiltInPictures[] = {
    "bd_j_jin", "list_bg46", "cell_bg", "head_murrex_normal", "head_murrex_newfriend", "list_bg64",
};

}

void ImageCache::Init()
{
    std::lock_guard lock(g_mutex);
    if (g_table)
        return;
    g_table.emplace();
    for (const char* name : kBuiltInPictures)
        (*g_table)[name] = platform::ui::Image::named(name);
}

void ImageCache::Update(std::string_view key, const platform::ui::Image& image)
{
    std::lock_guard lock(g_mutex);
    if (!g_table)
        return;
    if (image)
        g_table->insert_or_assign(std::string(key), image);
    else if (auto it = g_table->find(key); it != g_table->end())
        g_table->erase(it);
}

platform::ui::Image ImageCache::Load(std::string_view key)
{
    std::lock_guard lock(g_mutex);
    if (!g_table)
        return {};
    auto it = g_table->find(key);
    return it == g_table->end() ? platform::ui::Image() : it->second;
}

void ImageCache::UpdateFriendList()
{
    RosterSource roster;
    AssistantSource assistant;
    {
        // The sources are called and the files read after this lock is released: Update takes the
        // same mutex, which is not recursive, so holding it would deadlock.
        std::lock_guard lock(g_mutex);
        roster = g_roster;
        assistant = g_assistant;
    }
    std::vector<FriendInfo*> friends = roster ? roster() : std::vector<FriendInfo*> {};
    if (FriendInfo* waiter = assistant ? assistant() : nullptr)
        friends.push_back(waiter);
    for (FriendInfo* info : friends) {
        if (!info)
            continue;
        platform::ui::Image image = loadHeadImageFile(*info);
        // A friend without a readable file keeps the picture already in the table; a null image
        // passed on would remove it.
        if (image)
            Update(fixedText(info->username), image);
    }
}

void ImageCache::setRosterSource(RosterSource roster, AssistantSource assistant)
{
    std::lock_guard lock(g_mutex);
    g_roster = std::move(roster);
    g_assistant = std::move(assistant);
}

void ImageCache::Reset()
{
    std::lock_guard lock(g_mutex);
    g_table.reset();
}

}

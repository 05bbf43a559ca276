// Social discovery: the rankings ("sns/rankinit.php", with Last-Modified and
// 304), their pages ("sns/ranklist.php"), the random-chat entry
// ("sns/randomchat.php"), the scene list with its icons and web pages
// ("sns/scene_list.php", "sns/scene_icon.php", "sns/scene_page.php") and
// the people of a scene ("sns/userlist.php") with their head images
// ("sns/person_head.php"); and the map provider's coordinate conversion
// ("geoconv/v1/") that the position reports ask first.
//
// The people are a few dozen generated accounts (made the first time a
// discovery request arrives), each with a sex, an age, a city, a position
// around the city centre, a signature, member badges, ranking values and a
// head image of its own colours; they are real accounts, so their profile
// pages open and they can be chatted with.
#pragma once

#include "testing/service/HttpServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murrex::testing {

class AccountStore;
class Friendships;

class DiscoveryEndpoints {
public:
    using Params = std::map<std::string, std::string>;
    using Clock = std::function<int64_t()>; // Unix seconds

    static constexpr int kPeople = 36;
    static constexpr const char* kPeoplePassword = "123456";

    // With `friendships`, every generated person's head image, member badges
    // and charm and tyrant values are given to it, so that the person's
    // profile replies show what the rankings and scenes show.
    DiscoveryEndpoints(AccountStore& store, Clock clock, Friendships* friendships = nullptr);

    // nullopt for a path that is none of these.
    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    static std::vector<std::string> paths();

    struct Person {
        std::string phone;
        std::string nickname;
        int sex { 0 };     // 0 female, 1 male
        int age { 0 };
        std::string city;
        double latitude { 0 };
        double longitude { 0 };
        std::string sign;
        std::string constellation;
        int vip { 0 };
        int blue { 0 };
        int red { 0 };
        int yellow { 0 };
        int photo { 0 };
        int charm { 0 };
        int wealth { 0 };
        int64_t joined { 0 }; // Unix seconds
        uint32_t colours[2] { 0, 0 };
    };
    // Makes the generated accounts when they are missing (test control;
    // every discovery request does it first).
    void ensurePeople();
    const std::vector<Person>& people() const { return m_people; }
    // The phone number of generated person i (0-based).
    static std::string personPhone(int index);

private:
    std::optional<std::string> signedAccount(const Params& p);
    HttpResponse rankInit(const HttpRequest& request, const Params& p);
    HttpResponse rankList(const Params& p, const std::string& baseAddress);
    HttpResponse randomChat(const Params& p);
    HttpResponse sceneList(const Params& p, const std::string& baseAddress);
    HttpResponse userList(const Params& p, const std::string& baseAddress);
    HttpResponse sceneIcon(const Params& p) const;
    HttpResponse scenePage(const Params& p, const std::string& baseAddress) const;
    HttpResponse personHead(const Params& p) const;
    HttpResponse mapConversion(const Params& p) const;
    // The own profile's tags of a ranking or people reply.
    std::string ownProfile(const std::string& account, bool nested);

    AccountStore& m_store;
    Friendships* m_friendships;
    Clock m_clock;
    std::string m_rankModified; // the Last-Modified of the rankings
    std::vector<Person> m_people;
    bool m_made { false };
};

}

// The Adventure question game's service side: an invitation or acceptance
// ("sincerev3/adventure.php", signed as TrueHeart requests) goes on to the
// other party as an IM command sent in the name of the player
// ("Andenture:0:invite|accept:<match id>"); the question page
// ("sincerev3/adventure_page.php") plays the game: the asker spins the
// wheel through an "objc:" link and picks a question
// ("sincerev3/adventure_ask.php", which sends "Andenture:0:question:<n>" to
// the answerer), the answerer answers ("sincerev3/adventure_answer.php").
// It also serves the wheel and hand pictures.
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

class AdventureEndpoints {
public:
    using Params = std::map<std::string, std::string>;
    // Sends an IM command to an account in the name of another; false when
    // the receiver is not online.
    using CommandRelay = std::function<bool(const std::string& account, const std::string& from, const std::string& command)>;

    explicit AdventureEndpoints(AccountStore& store);
    void setCommandRelay(CommandRelay relay) { m_relay = std::move(relay); }
    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    static std::vector<std::string> paths();
    // The three address tags of a reply that starts or carries a game.
    static std::vector<std::pair<std::string, std::string>> addressTags(const std::string& baseAddress, const char* pageTag);

    // The questions the asker picks from.
    static const std::vector<std::string>& questions();

    struct Game {
        int64_t id { 0 };
        std::string inviter, invitee; // the inviter asks, the invitee answers
        bool accepted { false };
        int question { 0 };
        std::string answer;
    };
    std::vector<Game> games() const;

private:
    HttpResponse invite(const std::string& account, const Params& p, const std::string& baseAddress);
    HttpResponse accept(const std::string& account, const Params& p, const std::string& baseAddress);
    HttpResponse page(const std::string& account, const Params& p, const std::string& baseAddress);
    HttpResponse ask(const std::string& account, const Params& p, const std::string& baseAddress);
    HttpResponse answer(const std::string& account, const Params& p, const std::string& baseAddress);
    Game* find(const std::string& account, const Params& p);

    AccountStore& m_store;
    CommandRelay m_relay;
    std::map<int64_t, Game> m_games;
    int64_t m_nextId { 1001 };
};

}

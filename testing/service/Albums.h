// The stand-in service's photo albums: each account's photos in album
// order with their descriptions and vote counts, and the album endpoints:
// the list (the own album, or a friend's), the multipart upload, deletion,
// the new order, descriptions, votes (one per account and photo) and the
// picture files themselves ("album/s/<viewer>-<mac>/<name>.jpg" and the
// same under "album/l/", served only to the account the list named them
// for, while it may still see that album).
//
// Everything lives in memory for the run and runs on the service thread.
#pragma once

#include "testing/service/HttpServer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace murrex::testing {

class AccountStore;
class Friendships;

class Albums {
public:
    using Params = std::map<std::string, std::string>;
    static constexpr size_t kMaxPhotos = 18;

    Albums(AccountStore& store, Friendships& friendships);

    // nullopt for a path that is not an album endpoint.
    std::optional<HttpResponse> handle(const HttpRequest& request, const Params& p, const std::string& baseAddress);
    static std::vector<std::string> paths();

    // Puts a picture (JPEG or PNG bytes) at the end of an account's album.
    void addPicture(const std::string& account, std::string bytes, std::string description);

    struct Photo {
        int64_t id { 0 };
        std::string name;  // the file name of its addresses
        std::string bytes; // the picture as uploaded
        std::string description;
        // The uploader's token: an upload sent again with it is this photo.
        std::string token;
        int64_t praise { 0 };
        int64_t egg { 0 };
        std::set<std::string> voters;
    };
    const std::vector<Photo>& albumOf(const std::string& account) const;

private:
    HttpResponse list(const Params& p, const std::string& base);
    HttpResponse upload(const HttpRequest& request, const Params& p, const std::string& base);
    HttpResponse remove(const Params& p);
    HttpResponse sort(const Params& p);
    HttpResponse edit(const Params& p);
    HttpResponse praise(const Params& p);
    HttpResponse picture(const std::string& path) const;
    Photo* find(const std::string& account, int64_t id);
    Photo newPhoto(const std::string& account, std::string bytes, std::string description);
    std::string pictureToken(const std::string& viewer, const std::string& name) const;

    AccountStore& m_store;
    Friendships& m_friendships;
    std::map<std::string, std::vector<Photo>> m_albums;
    int64_t m_lastId { 0 };
    std::string m_pictureKey;
};

}

// The stand-in's photo albums.
#include "testing/service/Albums.h"

#include "Classes/webapi/SigningConstants.h"
#include "testing/service/FormParts.h"
#include "testing/service/Friendships.h"
#include "testing/service/ServiceReplies.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>

namespace murrex::testing {

namespace {

// Both prefixes must have the same length: picture() cuts the length of the small one from either
// kind of path.
constexpr const char* kSmallPrefix = "album/s/";
constexpr const char* kLargePrefix = "album/l/";
constexpr const char* kNoPhoto = "照片不存在";

// Looks at the first bytes only: 0xff 0xd8 for a JPEG, the first four bytes of the signature for a
// PNG. The casts matter where char is signed, as 0xff would otherwise compare as -1 and not match.
// Empty input is no picture.
bool isPicture(const std::string& bytes)
{
    static const std::string png = "\x89PNG";
    return (bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xff && static_cast<unsigned char>(bytes[1]) == 0xd8)
        || bytes.compare(0, png.size(), png) == 0;
}

}

Albums::Albums(AccountStore& store, Friendships& friendships)
    : m_store(store)
    , m_friendships(friendships)
{
    // A fresh key for each object, so picture addresses from an earlier run stop working. If no
    // random bytes can be had, the key stays empty and picture() serves nothing.
    unsigned char key[32];
    if (RAND_bytes(key, sizeof key) == 1)
        m_pictureKey.assign(reinterpret_cast<const char*>(key), sizeof key);
}

// A picture's address carries the account it was listed for and a MAC of
// that account and the picture: only a list the account was allowed to see
// hands it out, and the address is of no use to anyone else.
std::string Albums::pictureToken(const std::string& viewer, const std::string& name) const
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    std::string text = viewer + "/" + name;
    HMAC(EVP_sha256(), m_pictureKey.data(), int(m_pictureKey.size()), reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac,
        &size);
    static const char* digits = "0123456789abcdef";
    std::string out = viewer + "-";
    // The first 16 of the 32 MAC bytes are used, giving 32 hex digits after "<viewer>-".
    for (unsigned int i = 0; i < size && i < 16; ++i) {
        out += digits[mac[i] >> 4];
        out += digits[mac[i] & 15];
    }
    return out;
}

// The picture addresses are not listed, since they differ for each viewer and photo; handle()
// knows them by their prefix.
std::vector<std::string> Albums::paths()
{
    return { "album/list.php", "album/upload.php", "album/photo_delete.php", "album/sort.php", "album/photo_edit.php",
        "album/praise.php" };
}

std::optional<HttpResponse> Albums::handle(const HttpRequest& request, const Params& p, const std::string& base)
{
    const std::string& path = request.path;
    if (path == "album/list.php")
        return list(p, base);
    if (path == "album/upload.php")
        return upload(request, p, base);
    if (path == "album/photo_delete.php")
        return remove(p);
    if (path == "album/sort.php")
        return sort(p);
    if (path == "album/photo_edit.php")
        return edit(p);
    if (path == "album/praise.php")
        return praise(p);
    // These requests carry no signature; the token in the path takes its place.
    if (path.starts_with(kSmallPrefix) || path.starts_with(kLargePrefix))
        return picture(path);
    return std::nullopt;
}

// Ids are counted over all accounts together, so praise() can find a photo by id alone. The id at
// the end of the name, as in "<12 hex digits>_7", keeps names apart even if the shortened digests
// agree, which picture() needs as it searches by name.
Albums::Photo Albums::newPhoto(const std::string& account, std::string bytes, std::string description)
{
    Photo photo;
    photo.id = ++m_lastId;
    photo.name = md5Hex(account + "-" + std::to_string(photo.id)).substr(0, 12) + "_" + std::to_string(photo.id);
    photo.bytes = std::move(bytes);
    photo.description = std::move(description);
    return photo;
}

// Adds at the end of the album, without upload()'s checks of format and number and without a
// token; uploads go to the front.
void Albums::addPicture(const std::string& account, std::string bytes, std::string description)
{
    m_albums[account].push_back(newPhoto(account, std::move(bytes), std::move(description)));
}

// An account without photos gets a shared empty list, and no entry is made for it. The reference
// holds only until the album changes.
const std::vector<Albums::Photo>& Albums::albumOf(const std::string& account) const
{
    static const std::vector<Photo> none;
    auto it = m_albums.find(account);
    return it == m_albums.end() ? none : it->second;
}

// Searches the account's own album only, so edit() cannot reach another owner's photo. The pointer
// is into a vector: adding, removing or sorting photos makes it invalid.
Albums::Photo* Albums::find(const std::string& account, int64_t id)
{
    auto it = m_albums.find(account);
    if (it == m_albums.end())
        return nullptr;
    auto photo = std::find_if(it->second.begin(), it->second.end(), [id](const Photo& p) { return p.id == id; });
    return photo == it->second.end() ? nullptr : &*photo;
}

// The own album for an empty "buddy", else a friend's; nobody else's.
HttpResponse Albums::list(const Params& p, const std::string& base)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::Album));
    if (!account)
        return refused(100, kBadSignature);
    std::string owner = *account;
    if (!param(p, "buddy").empty()) {
        auto peer = openPeer(m_store, param(p, "buddy"), *account);
        if (!peer)
            return refused(1, kNoUser);
        // Naming oneself as the buddy needs no friendship.
        if (*peer != *account && !m_friendships.areFriends(*peer, *account))
            return refused(2, "对方的相册只对好友开放");
        owner = *peer;
    }
    std::string out = "<retVal>0</retVal>";
    for (const Photo& photo : albumOf(owner)) {
        // Made out to the account that asks, not to the owner, since picture() checks the right of
        // the viewer. Both addresses differ only in their prefix and lead to the same bytes.
        std::string folder = pictureToken(*account, photo.name) + "/";
        out += element("pic", { { "id", std::to_string(photo.id) }, { "thumb", base + kSmallPrefix + folder + photo.name + ".jpg" },
            { "large", base + kLargePrefix + folder + photo.name + ".jpg" }, { "desc", photo.description },
            { "praise", std::to_string(photo.praise) }, { "egg", std::to_string(photo.egg) } });
    }
    return { 200, kXml, document(out) };
}

// One part "pic" with a JPEG or PNG; the description and the uploader's
// token come in the query. The new photo goes first; one whose token the
// album already holds is answered as that photo.
HttpResponse Albums::upload(const HttpRequest& request, const Params& p, const std::string& base)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::AlbumUpload));
    if (!account)
        return refused(100, kBadSignature);
    auto type = request.headers.find("content-type");
    auto parts = parseMultipart(request.body, type == request.headers.end() ? std::string() : type->second);
    // Points into parts, which must stay alive until the photo is made. If several parts fit, the
    // last one is taken; a body that cannot be parsed leaves it null and is refused like a wrong
    // format.
    const FormPart* pic = nullptr;
    if (parts)
        for (const FormPart& part : *parts)
            if (part.name == "pic" && part.isFile)
                pic = &part;
    if (!pic || !isPicture(pic->value))
        return refused(1, "图片格式错误");
    auto& album = m_albums[*account];
    const std::string token = param(p, "token");
    auto thumbOf = [&](const Photo& photo) { return base + kSmallPrefix + pictureToken(*account, photo.name) + "/" + photo.name + ".jpg"; };
    // An upload sent again after its answer was lost: the photo it made.
    if (!token.empty())
        for (const Photo& photo : album)
            if (photo.token == token)
                return tagged({ { "retVal", "0" }, { "msg", "上传成功" }, { "id", std::to_string(photo.id) }, { "thumb", thumbOf(photo) } });
    // Checked after the search for the token, so a repeated upload is still answered with its
    // photo when the album is already full.
    if (album.size() >= kMaxPhotos)
        return refused(2, "照片最多上传18张");
    Photo photo = newPhoto(*account, pic->value, param(p, "intro"));
    // An empty token is stored too, but is not searched for, so uploads without one are new photos
    // each time.
    photo.token = token;
    // Made out to the owner as its viewer: the uploader can fetch it.
    std::string id = std::to_string(photo.id), thumb = thumbOf(photo);
    // The id and the address were read before this line because the move empties photo.
    album.insert(album.begin(), std::move(photo));
    return tagged({ { "retVal", "0" }, { "msg", "上传成功" }, { "id", id }, { "thumb", thumb } });
}

HttpResponse Albums::remove(const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::PhotoDeletion));
    if (!account)
        return refused(100, kBadSignature);
    int64_t id = number(param(p, "ids[]"));
    auto& album = m_albums[*account];
    // Works on the caller's own album, so the id of someone else's photo is answered as not found.
    auto removed = std::erase_if(album, [id](const Photo& photo) { return photo.id == id; });
    return removed ? done("删除成功") : refused(1, kNoPhoto);
}

// "ids[<id>]=<position>" for each photo; photos not named keep their turn
// after the named ones.
HttpResponse Albums::sort(const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::Album));
    if (!account)
        return refused(100, kBadSignature);
    // For "ids[7]=2" the key has 6 characters; cutting 4 in front and 1 behind leaves "7", so
    // photo 7 gets position 2.
    std::map<int64_t, int64_t> positions;
    for (const auto& [key, value] : p)
        if (key.starts_with("ids[") && key.ends_with("]"))
            positions[number(key.substr(4, key.size() - 5))] = number(value);
    auto& album = m_albums[*account];
    // Two photos that are both unnamed, or share a position, count as equal, and the stable sort
    // keeps their order. Photos 1, 2, 3 with ids[3]=1 and ids[1]=2 become 3, 1, 2.
    std::stable_sort(album.begin(), album.end(), [&](const Photo& a, const Photo& b) {
        auto pa = positions.find(a.id), pb = positions.find(b.id);
        if (pa == positions.end() || pb == positions.end())
            return pa != positions.end() && pb == positions.end();
        return pa->second < pb->second;
    });
    return done("排序成功");
}

HttpResponse Albums::edit(const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::PhotoEdit));
    if (!account)
        return refused(100, kBadSignature);
    Photo* photo = find(*account, number(param(p, "id")));
    if (!photo)
        return refused(1, kNoPhoto);
    photo->description = param(p, "data[description]");
    return done("修改成功");
}

// One vote a photo and account, of either kind, on any album the voter may
// see.
HttpResponse Albums::praise(const Params& p)
{
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::PhotoPraise));
    if (!account)
        return refused(100, kBadSignature);
    int64_t id = number(param(p, "id"));
    std::string kind = param(p, "type");
    if (kind != "fower" && kind != "egg")
        return refused(1, "评价类型错误");
    // The request names no owner, so all albums are searched for the id.
    for (auto& [owner, album] : m_albums) {
        for (Photo& photo : album) {
            if (photo.id != id)
                continue;
            if (owner != *account && !m_friendships.areFriends(owner, *account))
                return refused(2, "对方的相册只对好友开放");
            // The insert both tests and records the vote, so it has to follow the friendship
            // check: a refused voter must not be marked as having voted.
            if (!photo.voters.insert(*account).second)
                return refused(3, "你已经评价过该照片了");
            (kind == "fower" ? photo.praise : photo.egg) += 1;
            return done("评价成功");
        }
    }
    return refused(1, kNoPhoto);
}

HttpResponse Albums::picture(const std::string& path) const
{
    // "album/s/<viewer>-<mac>/<name>.jpg": served while the viewer may still
    // see the owner's list (the owner, or a friend of the owner).
    static const HttpResponse missing { 404, "text/plain; charset=utf-8", "no such picture" };
    std::string rest = path.substr(std::string(kSmallPrefix).size());
    size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return missing;
    std::string token = rest.substr(0, slash);
    std::string file = rest.substr(slash + 1);
    // Without a "-" the whole token becomes the viewer; the token computed for it then has a "-"
    // and cannot match.
    std::string viewer = token.substr(0, token.find('-'));
    for (const auto& [owner, album] : m_albums)
        for (const Photo& photo : album) {
            if (photo.name + ".jpg" != file)
                continue;
            // The token is compared first, so the viewer's name is proven before friendships are
            // asked about it. Friendship is looked up on each fetch, so an address stops working
            // when it ends. Every failure gives the same 404, which does not tell whether the
            // photo exists.
            if (m_pictureKey.empty() || !sameDigest(pictureToken(viewer, photo.name), token)
                || (viewer != owner && !m_friendships.areFriends(owner, viewer)))
                return missing;
            return { 200, photo.bytes.compare(0, 4, "\x89PNG") == 0 ? "image/png" : "image/jpeg", photo.bytes };
        }
    return missing;
}

}

// Asynchronous HTTP on the global queue.
#include "Classes/webapi/AsyncHttpRequest.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserFolder.h"
#include "platform/net/HttpClient.h"

#include <cstdio>
#include <random>
#include <system_error>

namespace murrex {

std::shared_ptr<AsyncHttpRequest> AsyncHttpRequest::create(platform::HttpRequest request)
{
    // make_shared cannot reach the private constructor, hence the plain new. Owning the object by
    // shared_ptr from the start is what lets start() call shared_from_this.
    return std::shared_ptr<AsyncHttpRequest>(new AsyncHttpRequest(std::move(request)));
}

std::shared_ptr<AsyncHttpRequest> AsyncHttpRequest::createDownload(platform::HttpRequest request, platform::UserHandle account,
    std::string what)
{
    auto download = create(std::move(request));
    // Setting the owner is what makes start() take the route through toScratch and place; a
    // request from plain create() keeps its downloadPath as given.
    download->m_owner = std::move(account);
    download->m_what = std::move(what);
    return download;
}

std::filesystem::path AsyncHttpRequest::toScratch(platform::HttpRequest& request) const
{
    std::filesystem::path destination = std::move(request.downloadPath);
    // The data root's own scratch folder belongs to no account.
    std::filesystem::path scratch = platform::dataRootDir() / "tmp" / "downloads";
    std::error_code ec;
    std::filesystem::create_directories(scratch, ec);
    std::random_device device;
    // Two 32-bit values as eight hex digits each make 16 characters, which with the NUL fit in 24.
    char name[24];
    std::snprintf(name, sizeof name, "%08x%08x", device(), device());
    request.downloadPath = scratch / name;
    return destination;
}

void AsyncHttpRequest::place(platform::HttpReply& reply, const std::filesystem::path& destination) const
{
    // With no file to move, the reply keeps the error it already has.
    if (!reply.ok() || reply.filePath.empty())
        return;
    const std::filesystem::path scratch = reply.filePath;
    // Cleared before the move is tried, so that a reply which fails below names no file; only a
    // placed download sets it again.
    reply.filePath.clear();
    std::optional<std::filesystem::path> inside = m_owner->pathInside(destination);
    std::string failure;
    // The lambda runs only for a path inside the folder. If write never runs it, failure stays
    // empty, which selects the last message below.
    const bool placed = inside && m_owner->write(m_what, [&] {
        std::error_code ec;
        std::filesystem::create_directories(inside->parent_path(), ec);
        // An error from creating the folders is overwritten here, but a missing folder makes the
        // rename fail as well.
        std::filesystem::rename(scratch, *inside, ec);
        if (ec) {
            // Another file system: copied, then the scratch goes below.
            ec.clear();
            std::filesystem::copy_file(scratch, *inside, std::filesystem::copy_options::overwrite_existing, ec);
        }
        if (ec)
            failure = ec.message();
        return !ec;
    });
    std::error_code ignored;
    // After a rename nothing is left to remove and the error is ignored; after a copy or a failure
    // this deletes the scratch file.
    std::filesystem::remove(scratch, ignored);
    if (placed) {
        reply.filePath = *inside;
        return;
    }
    reply.error = platform::HttpError::File;
    if (!inside)
        reply.errorText = "refused a download outside the account's folder: " + destination.string();
    else if (!failure.empty())
        reply.errorText = "cannot move the download into place: " + failure;
    else
        reply.errorText = "dropped the download: its account is no longer signed in";
}

AsyncHttpRequest::AsyncHttpRequest(platform::HttpRequest request)
    : m_request(std::move(request))
    , m_token(std::make_shared<platform::HttpCancelToken>())
{
    // Copies of the request share this token, so cancel() also reaches the copy that start() hands
    // to the client.
    m_request.cancel = m_token;
}

void AsyncHttpRequest::cancel()
{
    // The flag stops callbacks already queued for the main run loop, which test it just before
    // they run; the token is for the transfer itself.
    m_cancelled = true;
    m_token->cancel();
}

void AsyncHttpRequest::start(Completion completion, Progress progress, Data data)
{
    auto self = shared_from_this();
    platform::DispatchQueue::global().async([self, completion = std::move(completion), progress = std::move(progress), data = std::move(data)] {
        // A working copy: the handlers and the scratch path are set on it, and request() keeps
        // returning what the caller gave.
        platform::HttpRequest request = self->m_request;
        if (data) {
            request.onBodyData = [self, data](std::string_view piece) {
                // The piece is copied into a string because the view need not outlive this call,
                // while the main run loop reads it later.
                platform::runOnMain([self, data, piece = std::string(piece)] {
                    if (!self->m_cancelled)
                        data(piece);
                });
            };
        }
        if (progress) {
            // Held by shared_ptr so that the count outlives this block and every copy of the
            // handler updates the same one.
            auto last = std::make_shared<uint64_t>(0);
            request.progress = [self, progress, last](const platform::HttpProgress& p) {
                uint64_t moved = p.downloaded + p.uploaded;
                if (moved > *last) {
                    // With totals of 100 and then 250 bytes, the second report carries 150 as
                    // fresh. A call that moved nothing new reports nothing.
                    uint64_t fresh = moved - *last;
                    *last = moved;
                    platform::runOnMain([self, progress, p, fresh] {
                        if (!self->m_cancelled)
                            progress(p, fresh);
                    });
                }
                return !self->m_cancelled.load();
            };
        }
        std::filesystem::path destination;
        if (self->m_owner && !request.downloadPath.empty())
            destination = self->toScratch(request);
        static const platform::HttpClient client;
        platform::HttpReply reply = client.perform(request);
        // Placed before the completion is queued, so the callback sees the final path or the File
        // error.
        if (!destination.empty())
            self->place(reply, destination);
        platform::runOnMain([self, completion, reply = std::move(reply)] {
            if (!self->m_cancelled && completion)
                completion(reply);
            // Set after the completion returns, so isDone() is still false inside it; a cancelled
            // request ends up done too.
            self->m_done = true;
        });
    });
}

}

// Saving pictures to the album folder.
#include "platform/ui/PhotoAlbum.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/File.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <mutex>

namespace murrex::platform::ui {

namespace {

std::filesystem::path albumFolder() { return dataRootDir() / "Photos"; }

}

std::filesystem::path PhotoAlbum::directory()
{
    auto dir = albumFolder();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

void PhotoAlbum::saveImage(const Image& image, Completion completion)
{
    // Encoding a full-size picture and the crash-safe write take their
    // time: a worker does both, so the caller (a screen) never waits for the
    // disk. The album is the one of the data root in use now; the task is
    // background work, which the application's end waits for.
    DispatchQueue::global().async([image, completion = std::move(completion), dir = albumFolder()] {
        bool ok = false;
        std::string error;
        if (image.isNull()) {
            error = "no picture";
        } else if (auto jpeg = image.jpegData(0.9)) {
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            // Unique within the folder even for several saves in one
            // millisecond.
            static std::mutex naming;
            std::lock_guard lock(naming);
            std::filesystem::path path;
            for (int n = 0; n < 1000; ++n) {
                path = dir / ("IMG_" + std::to_string(unixMillis()) + (n ? "_" + std::to_string(n) : "") + ".jpg");
                if (!fileExists(path))
                    break;
            }
            ok = writeFileAtomically(path, *jpeg);
            if (!ok)
                error = "cannot write " + path.string();
        } else {
            error = "cannot encode the picture";
        }
        if (completion)
            runOnMain([completion, ok, error] { completion(ok, error); });
    });
}

std::vector<std::filesystem::path> PhotoAlbum::pictures()
{
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(directory(), ec)) {
        auto ext = e.path().extension().string();
        if (ext == ".jpg" || ext == ".png" || ext == ".gif" || ext == ".jpeg")
            out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}

// What a page names for itself (its pictures, style sheets and scripts)
// comes through the one checked fetch, as chat media do: only from the
// service's own hosts, at every redirection, and never more than the media
// cap. The application installs this as every web view's resource fetcher
// at start-up; an address of another host gets nothing.
#pragma once

#include "platform/ui/WebRequest.h"

#include <functional>

namespace murrex {

// Fetches a page's resource on a few connections of their own; `done`
// hears the result on a worker thread (the web view hands it to the main
// loop). A refused address or redirection, a reply over the cap or one that
// is no success comes back not ok, with no body.
void fetchServicePageResource(const platform::ui::WebRequest& request, std::function<void(platform::ui::WebResponse)> done);

}

// The application's version, set once in the build (the top-level project
// version): the version the client reports on the wire and in its
// User-Agent, prints for --version and compares with the stored build.
#pragma once

#include <string>

namespace murrex {

const std::string& appVersion();

}

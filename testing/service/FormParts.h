// The parts of a multipart/form-data request body, as the uploads post them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace murrex::testing {

struct FormPart {
    std::string name;
    std::string fileName;
    bool isFile { false };
    std::string value;
};

// The parts of the body; nullopt when it does not follow the boundary of
// the content type. The closing "--" after the last boundary is optional:
// the client's raw post leaves it out.
std::optional<std::vector<FormPart>> parseMultipart(const std::string& body, const std::string& contentType);

}

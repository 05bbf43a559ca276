// The named values a request builder is handed (form fields, an upload's
// facts) and reading them: a missing one reads as empty text or 0.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace murrex {

using RequestFields = std::map<std::string, std::string>;

inline std::string requestField(const RequestFields& fields, const std::string& key)
{
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

inline int64_t requestIntField(const RequestFields& fields, const std::string& key)
{
    return std::strtoll(requestField(fields, key).c_str(), nullptr, 10);
}

}

/*
 * Parses a two-line control request strictly and formats its answer as one line. An option has to
 * match the fixed list exactly, and whatever fails a check gives nullopt with no reason.
 */
#include "testing/service/SaysRequest.h"

#include <algorithm>
#include <iterator>

namespace murrex::testing {

namespace {

constexpr std::string_view kSaysOptions[] = { "--talk", "--traceless", "--tip", "--notice", "--device", "--push-page", "--push-browser",
    "--push-call", "--call-ended", "--partner-app", "--bulletin", "--print-log", "--get-log", "--log-holds", "--pause", "--resume", "--expect" };

}

bool isSaysOption(std::string_view option)
{
    return std::find(std::begin(kSaysOptions), std::end(kSaysOptions), option) != std::end(kSaysOptions);
}

std::optional<SaysRequest> parseSaysRequest(std::string_view text)
{
    if (text.size() > kMaxSaysRequestBytes)
        return std::nullopt;
    // Only one final newline is dropped: "--tip\nhi\n" gives the value "hi", while a second
    // newline at the end stays in the value and is refused below.
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    size_t newline = text.find('\n');
    if (newline == std::string_view::npos)
        return std::nullopt;
    SaysRequest request { std::string(text.substr(0, newline)), std::string(text.substr(newline + 1)) };
    if (!isSaysOption(request.option) || request.value.empty() || request.value.find('\n') != std::string::npos
        || request.value.find('\0') != std::string::npos)
        return std::nullopt;
    return request;
}

std::string SaysAnswer::line() const
{
    // Newlines in the text become spaces, which keeps the answer on one line.
    std::string flat = text;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    const char* word = kind == Kind::Ok ? "ok" : kind == Kind::Pending ? "pending" : "error";
    return std::string(word) + " " + flat;
}

}

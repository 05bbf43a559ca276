// Regular expressions with the full Unicode syntax: look-behind, classes
// such as \p{Han} or [\u4e00-\u9fa5], \z, case-insensitive and
// dot-matches-all modes.
//
// Text goes in and out as UTF-8; match ranges are byte offsets into the
// text that was searched. A Regex is immutable after compiling and may be
// used from several threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::platform {

class Regex {
public:
    enum Option : unsigned {
        None = 0,
        CaseInsensitive = 1 << 0,
        // "." also matches line ends.
        DotMatchesAll = 1 << 1,
        // "^" and "$" match at every line.
        Multiline = 1 << 2,
    };

    struct Range {
        static constexpr size_t npos = std::string_view::npos;
        size_t offset { npos }; // npos: the group took no part in the match
        size_t length { 0 };
        bool found() const { return offset != npos; }
    };

    struct Match {
        std::vector<Range> groups; // [0] is the whole match
        Range range() const { return groups.front(); }
        // The text of a group ("" when it did not take part).
        std::string_view group(std::string_view subject, size_t index = 0) const;
    };

    // nullopt for a pattern that does not compile; error then explains why.
    static std::optional<Regex> compile(std::string_view pattern, unsigned options = None, std::string* error = nullptr);

    // The whole text matches.
    bool matchesWhole(std::string_view text) const;
    // Some part of the text matches.
    bool search(std::string_view text) const { return firstMatch(text).has_value(); }
    std::optional<Match> firstMatch(std::string_view text) const;
    std::vector<Match> allMatches(std::string_view text) const;
    // Replaces every match; the template may use $0..$9 and "\$" for a
    // dollar sign.
    std::string replaceAll(std::string_view text, std::string_view replacement) const;

private:
    struct Pattern;
    explicit Regex(std::shared_ptr<const Pattern> pattern) : m_pattern(std::move(pattern)) { }
    std::shared_ptr<const Pattern> m_pattern;
};

}

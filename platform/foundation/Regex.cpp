#include "platform/foundation/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <atomic>
#include <limits>

namespace murrex::platform {

struct Regex::Pattern {
    std::unique_ptr<icu::RegexPattern> icu;
    // A matcher kept from the last search for the next one on any thread
    // (making one allocates its stacks and tables); a search that finds it
    // taken makes its own.
    mutable std::atomic<icu::RegexMatcher*> spare { nullptr };

    Pattern() = default;
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    ~Pattern() { delete spare.load(); }
};

namespace {
// A matcher over UTF-8 text: ICU reports native indexes, which for a UTF-8
// text are byte offsets.
class Utf8Matcher {
public:
    Utf8Matcher(const icu::RegexPattern& pattern, std::atomic<icu::RegexMatcher*>& spare, std::string_view text)
        : m_spare(spare)
    {
        if (text.size() > static_cast<size_t>(std::numeric_limits<int64_t>::max()))
            return;
        if (!utext_openUTF8(&m_text, text.data(), static_cast<int64_t>(text.size()), &m_status) || U_FAILURE(m_status))
            return;
        m_matcher.reset(spare.exchange(nullptr));
        if (!m_matcher) {
            m_matcher.reset(pattern.matcher(m_status));
            if (U_FAILURE(m_status)) {
                m_matcher.reset();
                return;
            }
        }
        m_matcher->reset(&m_text);
    }
    ~Utf8Matcher()
    {
        // The matcher goes back for the next search, unless another came
        // back first; it only holds a view of this text until it is reset.
        icu::RegexMatcher* none = nullptr;
        if (m_matcher && U_SUCCESS(m_status) && m_spare.compare_exchange_strong(none, m_matcher.get()))
            (void)m_matcher.release();
        utext_close(&m_text);
    }
    Utf8Matcher(const Utf8Matcher&) = delete;
    Utf8Matcher& operator=(const Utf8Matcher&) = delete;

    bool ready() const { return m_matcher && U_SUCCESS(m_status); }
    // The next match; false at the end or on an error (which keeps this
    // matcher from being kept for another search).
    bool find() { return m_matcher->find(m_status) && U_SUCCESS(m_status); }
    bool matchesWhole() { return m_matcher->matches(m_status) && U_SUCCESS(m_status); }

    Regex::Match current()
    {
        Regex::Match match;
        int32_t groups = m_matcher->groupCount();
        for (int32_t g = 0; g <= groups; ++g) {
            UErrorCode status = U_ZERO_ERROR;
            int64_t start = m_matcher->start64(g, status);
            int64_t end = m_matcher->end64(g, status);
            Regex::Range range;
            if (U_SUCCESS(status) && start >= 0)
                range = Regex::Range { static_cast<size_t>(start), static_cast<size_t>(end - start) };
            match.groups.push_back(range);
        }
        return match;
    }

private:
    std::atomic<icu::RegexMatcher*>& m_spare;
    UErrorCode m_status { U_ZERO_ERROR };
    UText m_text = UTEXT_INITIALIZER;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
};

icu::UnicodeString fromUtf8(std::string_view s)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX))));
}
}

std::string_view Regex::Match::group(std::string_view subject, size_t index) const
{
    if (index >= groups.size() || !groups[index].found() || groups[index].offset > subject.size())
        return {};
    return subject.substr(groups[index].offset, groups[index].length);
}

std::optional<Regex> Regex::compile(std::string_view pattern, unsigned options, std::string* error)
{
    uint32_t flags = 0;
    if (options & CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & DotMatchesAll)
        flags |= UREGEX_DOTALL;
    if (options & Multiline)
        flags |= UREGEX_MULTILINE;
    UParseError parseError {};
    UErrorCode status = U_ZERO_ERROR;
    auto compiled = std::make_shared<Pattern>();
    compiled->icu.reset(icu::RegexPattern::compile(fromUtf8(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !compiled->icu) {
        if (error)
            *error = std::string(u_errorName(status)) + " at offset " + std::to_string(parseError.offset);
        return std::nullopt;
    }
    return Regex(std::move(compiled));
}

bool Regex::matchesWhole(std::string_view text) const
{
    Utf8Matcher matcher(*m_pattern->icu, m_pattern->spare, text);
    return matcher.ready() && matcher.matchesWhole();
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const
{
    Utf8Matcher matcher(*m_pattern->icu, m_pattern->spare, text);
    if (!matcher.ready() || !matcher.find())
        return std::nullopt;
    return matcher.current();
}

std::vector<Regex::Match> Regex::allMatches(std::string_view text) const
{
    std::vector<Match> out;
    Utf8Matcher matcher(*m_pattern->icu, m_pattern->spare, text);
    if (!matcher.ready())
        return out;
    // ICU steps past empty matches itself, so this always ends.
    while (matcher.find())
        out.push_back(matcher.current());
    return out;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input = fromUtf8(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->icu->matcher(input, status));
    if (U_FAILURE(status))
        return std::string(text);
    icu::UnicodeString result = matcher->replaceAll(fromUtf8(replacement), status);
    if (U_FAILURE(status))
        return std::string(text);
    std::string out;
    result.toUTF8String(out);
    return out;
}

}

#include "Classes/shell/MurrexLog.h"

#include "Classes/common/FixedText.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cstdarg>
#include <ctime>
#include <fstream>

namespace murrex {

namespace {
// Held while an entry is written and flushed, while the file starts afresh
// and while a mark reads where the file ends: a mark never lands inside an
// entry. Taken before g_accountStartMutex.
std::mutex g_writerMutex;
MurrexLog::Seams g_seams;

std::mutex g_sourcesMutex;
std::function<std::string()> g_userAgent;
std::function<bool()> g_isWifiActive;

std::filesystem::path logPath() { return platform::dataRootDir() / kLogFileName; }
std::filesystem::path infoPath() { return platform::dataRootDir() / kLogInfoFileName; }

constexpr const char* kAccountStartKey = "MurrexLog_AccountStart";
// The mark changes at a sign-in and when the file starts afresh (on the
// logging thread), both under the writer's lock; every entry is flushed as
// it is written, so the file's size there is where the next entry goes.
std::mutex g_accountStartMutex;

struct AccountStart {
    std::string account;
    long long offset { 0 };
};

std::optional<AccountStart> storedAccountStart()
{
    auto mark = platform::UserDefaults::standard().dictionary(kAccountStartKey);
    if (!mark)
        return std::nullopt;
    auto account = mark->find("account"), offset = mark->find("offset");
    if (account == mark->end() || offset == mark->end())
        return std::nullopt;
    auto name = account->second.toString();
    auto at = offset->second.toInteger();
    if (!name || !at || *at < 0)
        return std::nullopt;
    return AccountStart { *name, *at };
}

void storeAccountStart(const AccountStart& start)
{
    auto& defaults = platform::UserDefaults::standard();
    defaults.set(kAccountStartKey,
        platform::PlistValue(platform::PlistValue::Dictionary {
            { "account", platform::PlistValue(start.account) }, { "offset", platform::PlistValue(int64_t(start.offset)) } }));
    defaults.synchronize();
}
}

MurrexLog& MurrexLog::sharedInstance()
{
    static MurrexLog* instance = [] {
        auto* log = new MurrexLog();
        log->myInit();
        return log;
    }();
    return *instance;
}

void MurrexLog::setHeaderSources(std::function<std::string()> userAgent, std::function<bool()> isWifiActive)
{
    std::lock_guard lock(g_sourcesMutex);
    g_userAgent = std::move(userAgent);
    g_isWifiActive = std::move(isWifiActive);
}

bool MurrexLog::openForAppend()
{
    m_file = std::fopen(logPath().c_str(), "ab+");
    if (!m_file)
        platform::logWarning("log", "打开文件失败");
    return m_file != nullptr;
}

void MurrexLog::setSeamsForTesting(Seams seams)
{
    std::lock_guard lock(g_writerMutex);
    g_seams = std::move(seams);
}

void MurrexLog::myInit()
{
    std::lock_guard lock(g_writerMutex);
    if (!m_file)
        openForAppend();
}

void MurrexLog::reset()
{
    std::lock_guard lock(g_writerMutex);
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_sizeChecked = false;
    openForAppend();
}

void MurrexLog::printLogMsg(std::string_view text)
{
    std::string userAgent;
    bool wifi = false;
    {
        std::lock_guard lock(g_sourcesMutex);
        userAgent = g_userAgent ? g_userAgent() : std::string("Murrex");
        wifi = g_isWifiActive ? g_isWifiActive() : false;
    }

    std::lock_guard lock(g_writerMutex);
    if (!m_file)
        return;
    if (!m_sizeChecked) {
        // Once a run: an oversized file from earlier runs starts afresh.
        m_sizeChecked = true;
        if (platform::fileSize(logPath()) > kLogRotateBytes) {
            std::fclose(m_file);
            m_file = nullptr;
            std::error_code ec;
            std::filesystem::remove(logPath(), ec);
            // Whoever is signed in owns the new file from its start.
            std::lock_guard mark(g_accountStartMutex);
            if (auto start = storedAccountStart(); start && start->offset > 0)
                storeAccountStart({ start->account, 0 });
            if (!openForAppend())
                return;
        }
    }
    std::time_t now = std::chrono::system_clock::to_time_t(platform::wallNow());
    std::tm local {};
    localtime_r(&now, &local);
    char header[64];
    std::snprintf(header, sizeof header, "] %04d-%02d-%02d %02d:%02d:%02d\n", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string entry;
    entry.reserve(text.size() + userAgent.size() + 200);
    entry += '\n';
    entry.append(126, '=');
    entry += '\n';
    entry += '[';
    entry += userAgent;
    entry += wifi ? " WIFI" : " 2G/3G";
    entry += header;
    entry += text;
    g_seams.writeEntry(m_file, entry);
    std::fflush(m_file);
}

void MurrexLog::markAccountStart(const std::string& account)
{
    // An entry on its way ends first: its whole text is the account's
    // before, and the size read next is where an entry begins.
    std::unique_lock writer(g_writerMutex, std::try_to_lock);
    if (!writer.owns_lock()) {
        g_seams.markWaitsForEntry();
        writer.lock();
    }
    std::lock_guard lock(g_accountStartMutex);
    if (auto start = storedAccountStart(); start && start->account == account)
        return;
    storeAccountStart({ account, std::max(0LL, platform::fileSize(logPath())) });
}

std::optional<MurrexLog::AccountPart> MurrexLog::accountPart(const std::string& account)
{
    if (account.empty())
        return std::nullopt;
    std::lock_guard lock(g_accountStartMutex);
    auto start = storedAccountStart();
    if (!start || start->account != account)
        return std::nullopt;
    return AccountPart { account, start->offset };
}

std::optional<std::string> MurrexLog::readAccountPart(const AccountPart& part)
{
    g_seams.readingAccountPart();
    long long from = part.from, end = 0;
    {
        // Between two entries, with the mark as it stands: the file only
        // grows past here until the next run starts it afresh.
        std::lock_guard writer(g_writerMutex);
        std::lock_guard lock(g_accountStartMutex);
        auto start = storedAccountStart();
        if (!start || start->account != part.account || start->offset != part.from)
            return std::nullopt;
        end = platform::fileSize(logPath());
    }
    if (end < 0)
        return std::nullopt;
    // A file shorter than the mark was started afresh by a later run.
    if (from > end)
        from = 0;
    std::ifstream file(logPath(), std::ios::binary);
    if (!file.seekg(from))
        return std::nullopt;
    std::string text(size_t(end - from), '\0');
    file.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(file.gcount()));
    return text;
}

bool MurrexLog::writeLogInfoToDocument(const platform::PlistValue::Dictionary& info)
{
    // The file writer writes it on a thread of its own; a read meanwhile
    // gets it as written.
    return platform::writePropertyListFileLater(infoPath(), platform::PlistValue(info));
}

std::optional<platform::PlistValue::Dictionary> MurrexLog::getLogInfoFromDocument()
{
    auto value = platform::readPropertyListFile(infoPath());
    if (!value || !value->dictionary())
        return std::nullopt;
    return *value->dictionary();
}

bool MurrexLog::isLoggingOn()
{
    auto info = getLogInfoFromDocument();
    if (!info)
        return false;
    auto it = info->find("LogLevel");
    if (it == info->end())
        return false;
    auto level = it->second.toInteger();
    return level && *level >= 1;
}

void logMessage(const char* format, ...)
{
    if (!MurrexLog::isLoggingOn())
        return;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(n));
    // At most 2047 bytes, and never half a character at the cut.
    text.resize(utf8PrefixLength(text, kLogMessageLimit));
    MurrexLog::sharedInstance().printLogMsg(text);
}

}

#include "Classes/shell/MurrexNewIconOperate.h"

#include "Classes/common/AppVersion.h"
#include "Classes/shell/TabPanel.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <array>
#include <memory>
#include <system_error>

namespace murrex {

using platform::PlistValue;

namespace {

constexpr std::array kShareTypes { "shareTypeQQ", "shareTypeSina", "shareTypeTenX", "shareTypeWeix",
    "shareTypeWeixFriend", "shareTypeMessage" };

constexpr std::array kFirstDefaults { "talkViewPeoplesTalk", "talkViewBKGImage", "talkViewVideo",
    "friendViewPeoplesTalk", "speakViewVideo", "personCarIcon", "general", "murrexBKGImage", "murrexGame",
    "purchase", "privilege", "gamelist", "exchange", "share", "zorBitFree" };

// The tab whose new mark follows "share" and "gamelist".
constexpr int kDiscoverTab = 3;

}

MurrexNewIconOperate::MurrexNewIconOperate(std::filesystem::path path, const std::string& build)
    : m_iconDataPath(std::move(path))
{
    std::error_code ec;
    std::filesystem::create_directories(m_iconDataPath.parent_path(), ec);
    if (ec)
        platform::logWarning("newIcon", "cannot create " + m_iconDataPath.parent_path().string() + ": " + ec.message());
    m_theNewIconDict = readNewIconDict();
    // What the file holds needs no write until it changes.
    if (!m_theNewIconDict.empty())
        m_written = m_theNewIconDict;
    buildCheck(build);
}

MurrexNewIconOperate& MurrexNewIconOperate::sharedMurrexNewIconOperate()
{
    // Built on first use and kept for the run; rebuilt only when the data
    // root has moved (a test's fresh folder). Main thread only.
    static std::unique_ptr<MurrexNewIconOperate> store;
    auto path = platform::documentsDir() / "NewIconPath" / "newIcon.plist";
    if (!store || store->iconDataPath() != path)
        store = std::make_unique<MurrexNewIconOperate>(path, appVersion());
    return *store;
}

void MurrexNewIconOperate::buildCheck(const std::string& build)
{
    if (build == "8.4.7" || build == "6.2.1")
        return;
    if (build == "8.5.4") {
        if (!m_theNewIconDict.contains("purchase")) {
            m_theNewIconDict["purchase"] = false;
            m_theNewIconDict["privilege"] = false;
            m_theNewIconDict["gamelist"] = false;
            wrietNewIconData();
        }
        return;
    }
    initDateNew();
}

bool MurrexNewIconOperate::getDictValueForKey(const std::string& key) const
{
    auto it = m_theNewIconDict.find(key);
    return it != m_theNewIconDict.end() && it->second.toBool().value_or(false);
}

void MurrexNewIconOperate::setDictValue(bool value, const std::string& key)
{
    m_theNewIconDict[key] = value;
    bool allShared = true;
    for (const char* type : kShareTypes)
        allShared = allShared && getDictValueForKey(type);
    if (allShared) {
        m_theNewIconDict["share"] = true;
        platform::NotificationCenter::defaultCenter().post(kRefreshFeedBackStatus);
    }
    if (getDictValueForKey("share") && getDictValueForKey("gamelist"))
        showTabNew(false);
    wrietNewIconData();
}

void MurrexNewIconOperate::setDictSignValue(PlistValue value, const std::string& key)
{
    m_theNewIconDict[key] = std::move(value);
}

void MurrexNewIconOperate::setAllShareType()
{
    for (const char* type : kShareTypes)
        m_theNewIconDict[type] = true;
}

bool MurrexNewIconOperate::wrietNewIconData() const
{
    // Written atomically but without a sync (a start writes it): a power
    // loss may take the last change, or leave a file that reads as
    // unreadable, whose marks then all show again; nothing else is lost.
    const std::string xml = platform::propertyListXml(PlistValue(m_theNewIconDict));
    if (!xml.empty() && platform::writeCacheFileAtomically(m_iconDataPath, xml)) {
        m_written = m_theNewIconDict;
        return true;
    }
    m_written.reset();
    platform::logWarning("newIcon", "cannot write " + m_iconDataPath.string());
    return false;
}

PlistValue::Dictionary MurrexNewIconOperate::readNewIconDict() const
{
    std::error_code ec;
    if (!std::filesystem::exists(m_iconDataPath, ec))
        return {};
    auto value = platform::readPropertyListFile(m_iconDataPath);
    if (value && value->dictionary())
        return *value->dictionary();
    platform::logWarning("newIcon", m_iconDataPath.string() + " is unreadable; starting afresh");
    return {};
}

void MurrexNewIconOperate::setIconDataDict()
{
    for (const char* key : kFirstDefaults)
        m_theNewIconDict[key] = true;
    wrietNewIconData();
}

void MurrexNewIconOperate::initDateNew()
{
    // The file is written only when what it should hold differs from what
    // it holds, or its last write failed (a start calls this twice on the
    // same day, and a start on the day of the last one changes nothing).
    bool fresh = !m_theNewIconDict.contains("verson");
    if (fresh) {
        for (const char* key : kFirstDefaults)
            m_theNewIconDict[key] = true;
    }
    m_theNewIconDict["zorBitFree"] = false;

    platform::WallTime now = platform::wallNow();
    bool reset = fresh;
    if (!reset) {
        auto it = m_theNewIconDict.find("date");
        if (it != m_theNewIconDict.end() && it->second.date())
            reset = !platform::sameLocalDay(it->second.date()->wallTime(), now);
    }
    if (reset) {
        m_theNewIconDict["share"] = false;
        m_theNewIconDict["gamelist"] = false;
        for (const char* type : kShareTypes)
            m_theNewIconDict[type] = false;
        m_theNewIconDict["verson"] = "6.3.3";
        m_theNewIconDict["date"] = PlistValue::Date::fromWallTime(now);
        m_theNewIconDict["integralExchange"] = false;
        platform::NotificationCenter::defaultCenter().post(kRefreshFeedBackStatus);
    }
    if (!getDictValueForKey("share") || !getDictValueForKey("gamelist"))
        showTabNew(true);
    if (m_written != m_theNewIconDict)
        wrietNewIconData();
}

void MurrexNewIconOperate::showTabNew(bool on)
{
    if (TabPanel* bar = TabPanel::shared()) {
        bar->SetNew(kDiscoverTab, on);
        bar->setNeedsDisplay();
    }
}

}

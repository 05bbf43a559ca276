/*
 * Gives the store its view of the shared settings record; the direct reads here copy a field out
 * under the settings mutex, so the caller holds a text or number of its own.
 */
#include "Classes/storage/GlobalDBSettings.h"

#include "Classes/shell/GlobalSettings.h"

#include <mutex>

namespace murrex {

std::string GlobalDBSettings::ownAccount() const { return storedAccount(); }

std::string GlobalDBSettings::lastBuild() const
{
    std::lock_guard lock(globalSettingsMutex());
    return fixedString(g_settings.lastBuild);
}

int32_t GlobalDBSettings::callRecordGroupCounter() const
{
    std::lock_guard lock(globalSettingsMutex());
    return g_settings.callGroupId;
}

std::string GlobalDBSettings::lastCallRecordNumber() const
{
    std::lock_guard lock(globalSettingsMutex());
    return fixedString(g_settings.lastCallNumber);
}

void GlobalDBSettings::setCallRecordGroup(int32_t counter, std::string_view number)
{
    // Both fields change in one update, so no new counter is set apart from its number.
    updateGlobalSettings([&](GlobalSettingsRecord& record) {
        record.callGroupId = counter;
        setFixedText(record.lastCallNumber, number);
    });
}

}

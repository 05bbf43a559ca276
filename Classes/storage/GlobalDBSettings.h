// The store's view of the application's global settings record: the own
// account and the call-record grouping, saved with the rest of the record.
#pragma once

#include "Classes/storage/DBSettings.h"

namespace murrex {

class GlobalDBSettings final : public DBSettings {
public:
    std::string ownAccount() const override;
    std::string lastBuild() const override;
    int32_t callRecordGroupCounter() const override;
    std::string lastCallRecordNumber() const override;
    void setCallRecordGroup(int32_t counter, std::string_view number) override;
};

}

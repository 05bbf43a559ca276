// Picks a date, a time or both on wheels, in local time; sends ValueChanged.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/PickerView.h"

#include "platform/foundation/Clock.h"

#include <optional>

namespace murrex::platform::ui {

// Holds a date with optional limits, and separately a count-down length, and shows one or the
// other on a PickerView. Changing a limit sends the date through setDate() again, while the
// interval and the count-down go straight to sync().
enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

// Private inheritance keeps the picker's callbacks out of the public interface while the class can
// still register itself with the picker.
class DatePicker : public Control, private PickerViewDataSource, private PickerViewDelegate {
public:
    DatePicker();
    const char* className() const override { return "DatePicker"; }

    DatePickerMode mode() const { return m_mode; }
    void setMode(DatePickerMode mode);
    WallTime date() const { return m_date; }
    void setDate(WallTime date, bool animated = false);
    // Pulls the current date inside the new limit at once. Removing a limit does not bring an
    // earlier date back.
    void setMinimumDate(std::optional<WallTime> d) { m_min = d; setDate(m_date); }
    void setMaximumDate(std::optional<WallTime> d) { m_max = d; setDate(m_date); }
    // At least 1, so dividing by it is defined, and at most 30, so the minute wheel has two rows
    // or more.
    void setMinuteInterval(int minutes) { m_minuteInterval = std::clamp(minutes, 1, 30); sync(); }
    // Seconds, for the count-down mode.
    double countDownDuration() const { return m_countDown; }
    void setCountDownDuration(double seconds) { m_countDown = std::max(0.0, seconds); sync(); }

    PickerView* picker() const { return m_picker.get(); }
    void layoutSubviews() override;

private:
    int numberOfComponents(PickerView&) override;
    int numberOfRows(PickerView&, int component) override;
    std::string titleForRow(PickerView&, int row, int component) override;
    void didSelectRow(PickerView&, int row, int component) override;
    void sync();

    DatePickerMode m_mode { DatePickerMode::DateAndTime };
    WallTime m_date {};
    std::optional<WallTime> m_min;
    std::optional<WallTime> m_max;
    int m_minuteInterval { 1 };
    double m_countDown { 0 };
    Ref<PickerView> m_picker;
};

}

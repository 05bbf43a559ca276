// Date picking on wheels of years, months, days, hours and minutes.
#include "platform/ui/DatePicker.h"

#include <ctime>
#include <optional>

namespace murrex::platform::ui {

namespace {

// Shows a local date or time on picker wheels and turns the wheel positions back into a time. The
// picker asks for counts and titles, and the mode decides what each wheel stands for. When a wheel
// settles, didSelectRow() reads all the wheels, builds a local time and passes it to setDate(),
// which applies the limits and has sync() place the wheels again. The count-down mode goes round
// the date and keeps its own seconds.
constexpr int kFirstYear = 1900;
// The year wheel runs from 1900 to 1900 + 250 - 1 = 2149.
constexpr int kYears = 250;

std::tm toLocal(WallTime t)
{
    std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm {};
    localtime_r(&s, &tm);
    return tm;
}

WallTime fromLocal(std::tm tm)
{
    // Lets mktime() work out daylight saving for the day itself; a flag carried over from another
    // day could move the time by an hour.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Months count from 0 as in std::tm, so 1 is February: 28 days in 1900, 29 in 2000.
int daysIn(int year, int month)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 1 && leap ? 29 : days[month];
}

}

DatePicker::DatePicker()
    : Control(Rect(0, 0, 320, 216))
{
    m_date = std::chrono::time_point_cast<WallTime::duration>(wallNow());
    m_picker = make<PickerView>(bounds());
    m_picker->setAutoresizingMask(Autoresizing::FlexibleSize);
    addSubview(m_picker);
    m_picker->setDataSource(this);
    m_picker->setDelegate(this);
    sync();
}

void DatePicker::setMode(DatePickerMode mode)
{
    m_mode = mode;
    m_picker->reloadAllComponents();
    sync();
}

void DatePicker::setDate(WallTime date, bool)
{
    // The maximum is checked last, so it wins if the two limits cross.
    if (m_min && date < *m_min)
        date = *m_min;
    if (m_max && date > *m_max)
        date = *m_max;
    // No event is sent from here; only a change made on the wheels sends ValueChanged.
    m_date = date;
    sync();
}

void DatePicker::layoutSubviews() { m_picker->setFrame(bounds()); }

int DatePicker::numberOfComponents(PickerView&)
{
    switch (m_mode) {
    case DatePickerMode::Date: return 3;
    case DatePickerMode::Time: return 2;
    case DatePickerMode::DateAndTime: return 3;
    case DatePickerMode::CountDownTimer: return 2;
    }
    return 0;
}

int DatePicker::numberOfRows(PickerView&, int component)
{
    std::tm tm = toLocal(m_date);
    switch (m_mode) {
    case DatePickerMode::Date:
        // The day wheel follows the month of m_date: 30 rows in April, 29 in February 2024.
        return component == 0 ? kYears : component == 1 ? 12 : daysIn(tm.tm_year + 1900, tm.tm_mon);
    case DatePickerMode::Time:
    case DatePickerMode::CountDownTimer:
        return component == 0 ? 24 : 60 / m_minuteInterval;
    case DatePickerMode::DateAndTime:
        // Today is row 366, so the 732 rows reach from 366 days back to 365 days ahead.
        return component == 0 ? 366 * 2 : component == 1 ? 24 : 60 / m_minuteInterval;
    }
    return 0;
}

std::string DatePicker::titleForRow(PickerView&, int row, int component)
{
    char buf[32];
    switch (m_mode) {
    case DatePickerMode::Date:
        if (component == 0)
            std::snprintf(buf, sizeof buf, "%d年", kFirstYear + row);
        else if (component == 1)
            std::snprintf(buf, sizeof buf, "%d月", row + 1);
        else
            std::snprintf(buf, sizeof buf, "%d日", row + 1);
        return buf;
    case DatePickerMode::DateAndTime:
        if (component == 0) {
            // Days around today, today in the middle.
            std::tm tm = toLocal(wallNow());
            // The day may leave its month, and mktime() in fromLocal() carries it over: row 365 on
            // 1 March gives day 0, the last day of February.
            tm.tm_mday += row - 366;
            std::tm day = toLocal(fromLocal(tm));
            std::snprintf(buf, sizeof buf, "%d月%d日", day.tm_mon + 1, day.tm_mday);
            return buf;
        }
        // The day wheel comes first in this mode, so hours and minutes sit one wheel further right
        // than in the others.
        [[fallthrough]];
    default:
        if ((m_mode == DatePickerMode::DateAndTime ? component == 1 : component == 0))
            std::snprintf(buf, sizeof buf, "%02d", row);
        else
            std::snprintf(buf, sizeof buf, "%02d", row * m_minuteInterval);
        return buf;
    }
}

void DatePicker::didSelectRow(PickerView& picker, int, int)
{
    if (m_mode == DatePickerMode::CountDownTimer) {
        // With an interval of 15, hour row 1 and minute row 2 give 3600 + 1800 = 5400 seconds.
        m_countDown = picker.selectedRow(0) * 3600.0 + picker.selectedRow(1) * m_minuteInterval * 60.0;
        sendActions(ControlEvent::ValueChanged);
        return;
    }
    // Starting from the current date keeps the fields that have no wheel: Time leaves the day
    // alone, Date leaves the hour and minute.
    std::tm tm = toLocal(m_date);
    switch (m_mode) {
    case DatePickerMode::Date:
        tm.tm_year = kFirstYear + picker.selectedRow(0) - 1900;
        tm.tm_mon = picker.selectedRow(1);
        // Without the limit, 31 on the day wheel with February 2023 would roll over into March;
        // here it becomes 28.
        tm.tm_mday = std::min(picker.selectedRow(2) + 1, daysIn(tm.tm_year + 1900, tm.tm_mon));
        break;
    case DatePickerMode::Time:
        tm.tm_hour = picker.selectedRow(0);
        tm.tm_min = picker.selectedRow(1) * m_minuteInterval;
        break;
    case DatePickerMode::DateAndTime: {
        std::tm today = toLocal(wallNow());
        today.tm_mday += picker.selectedRow(0) - 366;
        std::tm day = toLocal(fromLocal(today));
        tm.tm_year = day.tm_year;
        tm.tm_mon = day.tm_mon;
        tm.tm_mday = day.tm_mday;
        tm.tm_hour = picker.selectedRow(1);
        tm.tm_min = picker.selectedRow(2) * m_minuteInterval;
        break;
    }
    case DatePickerMode::CountDownTimer: break;
    }
    tm.tm_sec = 0;
    // The limits are applied before the event goes out, so a handler that reads date() gets the
    // final value.
    setDate(fromLocal(tm));
    sendActions(ControlEvent::ValueChanged);
}

void DatePicker::sync()
{
    if (!m_picker)
        return;
    // Row counts depend on the date and the interval, so they are refreshed before rows are
    // selected.
    m_picker->reloadAllComponents();
    if (m_mode == DatePickerMode::CountDownTimer) {
        int minutes = int(m_countDown / 60);
        m_picker->selectRow(minutes / 60, 0);
        m_picker->selectRow((minutes % 60) / m_minuteInterval, 1);
        return;
    }
    std::tm tm = toLocal(m_date);
    switch (m_mode) {
    case DatePickerMode::Date:
        m_picker->selectRow(tm.tm_year + 1900 - kFirstYear, 0);
        m_picker->selectRow(tm.tm_mon, 1);
        m_picker->selectRow(tm.tm_mday - 1, 2);
        break;
    case DatePickerMode::Time:
        m_picker->selectRow(tm.tm_hour, 0);
        // The division rounds down: at an interval of 15, minute 50 selects row 3, shown as 45,
        // while m_date keeps its 50.
        m_picker->selectRow(tm.tm_min / m_minuteInterval, 1);
        break;
    case DatePickerMode::DateAndTime: {
        std::tm today = toLocal(wallNow());
        // Both times are moved to the noon hour so that the difference counts calendar days: from
        // 23:00 today to 01:00 tomorrow is one day, row 367. Rounding absorbs days of 23 or 25
        // hours.
        today.tm_hour = 12;
        std::tm at = tm;
        at.tm_hour = 12;
        double days = std::difftime(std::mktime(&at), std::mktime(&today)) / 86400.0;
        m_picker->selectRow(366 + int(std::lround(days)), 0);
        m_picker->selectRow(tm.tm_hour, 1);
        m_picker->selectRow(tm.tm_min / m_minuteInterval, 2);
        break;
    }
    case DatePickerMode::CountDownTimer: break;
    }
}

}

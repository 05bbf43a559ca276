/*
 * Builds the row titles of the More tab and the settings lists, and finds what belongs to a title:
 * icon, badge key, second label and need of the network. The builders return plain vectors of
 * titles, and the lookups compare the same text again, so the text is the only link between a row
 * and its look. A title changed in a builder has to change in the tables and comparisons too.
 * Nothing is kept between calls but constant tables.
 */
#include "Classes/settings/MoreRows.h"

namespace murrex {

RowSections moreHomeSections(int32_t showMe, bool reviewAccount, uint8_t sexFlag)
{
    if (reviewAccount)
        showMe = 0;
    RowSections sections { { kHeadSectionTitle } };
    if (showMe == 0 || showMe == -1) {
        sections.push_back({ "充值Zorbit", "设置", "关于Murrex" });
        return sections;
    }
    sections.push_back({ "我的钱包", "我的优惠券", "充值Zorbit", "开通特权" });
    // Only bit 0 counts: a flag of 0 or 2 gets the row, 1 or 3 does not.
    if ((sexFlag & 1) == 0)
        sections.push_back({ "积分兑换" });
    sections.push_back({ "分享Murrex", "免费获取Zorbit" });
    sections.push_back({ "有奖反馈", "设置" });
    return sections;
}

RowSections commenModifySections(int32_t showMe, bool reviewAccount)
{
    if (reviewAccount)
        showMe = 0;
    RowSections sections { { "提醒设置", "电话设置", "修改密码", kUploadAddressBookTitle } };
    if (showMe == 0 || showMe == -1)
        sections.push_back({ "用户反馈" });
    else
        sections.push_back({ "功能介绍", "关于Murrex", "去给Murrex打个分，评价一把" });
    sections.push_back({ kSignOutTitle });
    return sections;
}

std::vector<std::string> aboutMurrexRows(int32_t showMe, bool reviewAccount)
{
    if (reviewAccount)
        showMe = 0;
    std::vector<std::string> rows { "软件升级", "软件帮助", "用户反馈", "关于我们" };
    // Here -1 belongs to the long form, unlike in the two section builders: -1 gives five rows, 0
    // gives four.
    if (showMe != 0)
        rows.push_back("去给Murrex打个分，评价一把");
    return rows;
}

MoreRowLook moreRowLook(std::string_view title)
{
    struct Row {
        std::string_view title;
        MoreRowLook look;
    };
    // The looks point at string literals, so the pointers in a returned copy stay valid for the
    // whole run.
    static const Row rows[] = {
        { "我的钱包", { "more_look_zorbit.png", nullptr, nullptr, 0 } },
        { "我的优惠券", { "coupon.png", "coupon", nullptr, 0 } },
        { "充值Zorbit", { "perchase_zorbit.png", "purchase", "国内长途任意打", 120 } },
        { "开通特权", { "perchase_vip.png", "privilege", "显隐真号、国际长途", 200 } },
        { "积分兑换", { "zk_more_exchange_icon.png", "integralExchange", nullptr, 0 } },
        { "分享Murrex", { "share_icon.png", "share", nullptr, 0 } },
        { "免费获取Zorbit", { "zk_more_beans_icon.png", nullptr, nullptr, 0 } },
        { "有奖反馈", { "gd_i4_4t43.png", nullptr, nullptr, 0 } },
        { "设置", { "general_icon.png", nullptr, nullptr, 0 } },
        { "关于Murrex", { "gd_i4_3t44.png", nullptr, nullptr, 0 } },
        { "疯狂赚Zorbit", { "zk_more_beans_icon.png", nullptr, nullptr, 0 } },
        { "热门软件", { "gamecenter.png", "gamelist", nullptr, 0 } },
        { "个人名片", { "gd_i1_1t13.png", "personCarIcon", nullptr, 0 } },
        { "兑换中心", { "exchange_icon.png", nullptr, nullptr, 0 } },
        { "充值金币", { "perchase_gold.png", nullptr, nullptr, 0 } },
    };
    for (const auto& row : rows)
        if (row.title == title)
            return row.look;
    return {};
}

const char* settingsRowIcon(std::string_view title)
{
    struct Row {
        std::string_view title;
        const char* icon;
    };
    static const Row rows[] = {
        { "提醒设置", "reminder_icon.png" },
        { "电话设置", "gd_i3_1t31.png" },
        { "修改密码", "gd_i1_2t14.png" },
        { kUploadAddressBookTitle, "contacts_match_icon.png" },
        { "用户反馈", "gd_i4_4t43.png" },
        { "功能介绍", "gd_i4_1t41.png" },
        { "关于Murrex", "gd_i4_3t44.png" },
        { "去给Murrex打个分，评价一把", "gd_i4_3t45.png" },
        { "软件升级", "gd_i2_1t21.png" },
        { "软件帮助", "gd_i4_1t41.png" },
        { "关于我们", "gd_i4_3t44.png" },
    };
    for (const auto& row : rows)
        if (row.title == title)
            return row.icon;
    return nullptr;
}

bool settingsRowNeedsNetwork(std::string_view title)
{
    // A title without an icon, such as the sign-out row, answers false. A row added to the icon
    // table counts as needing the network unless it is also excepted here, as "用户反馈" does now.
    return title != "提醒设置" && title != "电话设置" && title != "修改密码" && title != kUploadAddressBookTitle
        && settingsRowIcon(title) != nullptr;
}

bool replaceMoreTitle(RowSections& sections, const std::string& title)
{
    for (auto& section : sections)
        for (auto& row : section)
            if (row == "免费获取Zorbit") {
                // Only the first match in section order changes. moreRowLook is asked for the new
                // title from then on, so that title needs an entry of its own there, as
                // "疯狂赚Zorbit" has.
                row = title;
                return true;
            }
    return false;
}

std::string appStorePage(const std::string& appId)
{
    return "itms-apps://store/app/id" + appId;
}

}

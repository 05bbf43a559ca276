// The share screen.
#include "Classes/settings/ShareViewController.h"

#include "Classes/settings/OwnBarScreen.h"
#include "Classes/settings/ShareLoginViewController.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/MurrexNewIconOperate.h"
#include "Classes/common/FixedText.h"
#include "Classes/webapi/SigningConstants.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/kits/share/ShareKit.h"
#include "platform/net/UrlEscape.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace murrex {

using namespace platform::ui;

// The configuration request's answers, handed to the screen while it lives.
struct ShareViewController::Receiver final : WebRequestConnectionDelegate {
    // The screen clears this pointer in its destructor, so an answer that arrives after the screen
    // is gone finds null and is dropped.
    ShareViewController* screen { nullptr };
    std::string cacheFolderName() const override { return "ShareViewController"; }
    void connectionFinishReceiveData(bool fromConnection, const platform::PlistValue::Dictionary& data, int cacheModel) override
    {
        if (screen)
            screen->connection(fromConnection, data, cacheModel);
    }
};

ShareViewController::ShareViewController(ScreenContext& context)
    : m_context(context)
    , m_navItem(std::make_unique<NavigationItem>())
{
}

ShareViewController::~ShareViewController()
{
    // The receiver is made in viewDidLoad, so a screen whose view was never loaded has none to
    // clear.
    if (m_receiver)
        m_receiver->screen = nullptr;
}

void ShareViewController::loadView() { setView(make<View>(Screen::main().bounds())); }

void ShareViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    View& root = *view();
    // The default rows are set before the table is built, so the table has content whether or not
    // an answer ever comes.
    m_rows = m_adapter.initArrayData();
    m_receiver = std::make_shared<Receiver>();
    m_receiver->screen = this;
    m_template = WebRequestTemplate::create(m_receiver);
    m_navItem->setTitle("分享");
    NavigationActionGenerate::setRightButtonForNavagationItem(*m_navItem, std::string("设置"), [this] { setBtn(); });
    m_bar = buildScreenBar(root, *m_navItem, [this] {
        if (m_context.router)
            m_context.router->hide("HideSignAndShareView");
    });
    m_tableView = buildScreenTable(root, this, this);
    m_header = make<TextView>(Rect(0, 0, 320, 40));
    m_header->setEditable(false);
    m_header->setUserInteractionEnabled(false);
    m_header->setScrollEnabled(false);
    m_header->setBackgroundColor(Color::clear());
    m_header->setTextColor(Color::rgb(107, 107, 107));
    m_header->setFont(Font::systemFont(14));
    m_header->setTextAlignment(TextAlignment::Center);
    setHeaderText(kDefaultHeader);
    m_tableView->setTableHeaderView(m_header);
    root.addSubview(m_tableView);
    root.addSubview(m_bar);

    // The account is escaped, so that a "&" or "=" inside it stays part of the username value and
    // does not start another parameter.
    std::string url = hostBaseAddress(HostKind::Application) + "/sms/share_wxurl.php?username="
        + platform::escapeQueryValue(fixedString(g_settings.account));
    // Sent after the header and the table are in place, because the answer changes both through
    // connection().
    m_request = m_template->sendRequest(url, "sms_list");
}

void ShareViewController::setHeaderText(const std::string& text)
{
    // connection() is public and can be called before viewDidLoad has made the header; the text is
    // then dropped.
    if (!m_header)
        return;
    m_header->setText(text);
    // The line sits in the middle of the 40 points: the text is measured
    // alone, without the inset an earlier text (or the view's default) left.
    m_header->setTextContainerInset({});
    // A text 18 points high leaves 22 free and gets 11 above it. A text higher than 40 points
    // gives 0, so the inset is not negative.
    double free = std::max(0.0, 40 - m_header->contentSize().height);
    m_header->setTextContainerInset({ free / 2, 0, 0, 0 });
}

std::string ShareViewController::headerText() const { return m_header ? m_header->text() : std::string(); }

void ShareViewController::connection(bool fromConnection, const platform::PlistValue::Dictionary& configuration, int cacheModel)
{
    // The stored "appid" is replaced only when "weixin" is a dictionary with a text under "appid";
    // in other cases the earlier value stays.
    if (auto weixin = configuration.find("weixin"); weixin != configuration.end())
        if (auto* d = weixin->second.dictionary())
            if (auto appid = d->find("appid"); appid != d->end() && appid->second.string()) {
                auto& defaults = platform::UserDefaults::standard();
                defaults.set("appid", platform::PlistValue(*appid->second.string()));
                defaults.synchronize();
            }
    // cellForRow indexes m_rows without a range check, so a change of the rows has to be followed
    // by the reloadData() below before the table draws again.
    m_rows = m_adapter.dicToArray(configuration);
    // A configuration without a "headmsg" text empties the header line; the default text does not
    // come back.
    auto head = configuration.find("headmsg");
    setHeaderText(head != configuration.end() && head->second.string() ? *head->second.string() : std::string());
    // Only an answer from the connection starts picture downloads. Rows without a picture are
    // passed over, and didSelectRow shares the icon for them.
    if (fromConnection && m_template)
        for (auto& row : m_rows)
            if (!row.img.empty())
                m_template->downImage(row.img);
    if (m_tableView)
        m_tableView->reloadData();
    // Models 1 and 2 leave the badge marks as they are.
    if (cacheModel == 3)
        ShareAdapter::arraySaveShareType(m_rows);
}

int ShareViewController::numberOfRows(TableView&, int) { return int(m_rows.size()); }

Ref<TableViewCell> ShareViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    // A reused cell still carries another row's content, so text, font and picture are set on each
    // call. The arrow is the same for all rows and is set once, when the cell is made.
    auto cell = table.dequeueReusableCell("ShareCell");
    if (!cell) {
        cell = make<TableViewCell>(TableViewCellStyle::Value1, "ShareCell");
        cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    }
    const ShareObject& row = m_rows[size_t(indexPath.row)];
    cell->textLabel()->setText(row.shareName);
    cell->textLabel()->setFont(Font::systemFont(16));
    // A kind the kit does not know gets an empty image, which also removes the picture a reused
    // cell showed before.
    auto platform = platform::ShareKit::platformForShareType(row.snsType);
    cell->imageView()->setImage(platform ? Image::named(platform->smallImageName) : Image());
    return cell;
}

void ShareViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    if (indexPath.row < 0 || size_t(indexPath.row) >= m_rows.size())
        return;
    // A copy, so the row stays whole even if a new configuration replaces m_rows while the calls
    // below run.
    const ShareObject row = m_rows[size_t(indexPath.row)];
    auto& kit = platform::ShareKit::shared();
    // Text and picture are set on the shared kit before the kind is looked at, so they are set for
    // the SMS row too.
    kit.setShareText(row.msg + " " + row.link);
    std::filesystem::path icon = "Icon_120.png";
    kit.setShareImage((m_template && !row.img.empty() ? m_template->loadurlImage(row.img, icon) : icon).string());
    auto& badges = MurrexNewIconOperate::sharedMurrexNewIconOperate();
    // The SMS row ends here and never reaches kit.share(). It passes 1 to the invitation list,
    // where the web page's invite link passes 0.
    if (row.snsType == ShareTargetSms) {
        badges.setDictValue(true, "shareTypeMessage");
        if (m_context.router)
            m_context.router->show("ShowFriendRecommendView:", { 1 });
        return;
    }
    std::string key = ShareAdapter::badgeKey(row.snsType);
    if (!key.empty())
        badges.setDictValue(true, key);
    // The kit may answer when this screen no longer exists. The weak pointer then locks to null
    // and the answer is ignored, where a captured "this" would dangle.
    std::weak_ptr<Responder> weak = weak_from_this();
    kit.share(row.snsType, [weak](int code) {
        if (auto me = std::static_pointer_cast<ShareViewController>(weak.lock()))
            me->didFinishShare(code);
    });
}

// Shows a message for a success only; other codes end silently. isViewLoaded() is asked before
// view(), so that a late answer does not build the view just to place a message on it.
void ShareViewController::didFinishShare(int responseCode)
{
    // The shared HUD, placed on this screen (it shows nothing unless placed).
    if (responseCode == platform::ShareKit::kResponseSuccess && isViewLoaded())
        QHProgressHUD::shareInstance().showAlterSuccessWithView(*view(), "分享成功");
}

void ShareViewController::setBtn()
{
    auto binding = make<ShareLoginViewController>(m_context);
    // The binding screen gets its rows before it is pushed. They are a filtered copy, so a
    // configuration that arrives later changes this screen's rows but not that copy.
    binding->setDataArray(ShareAdapter::arrayRemoveSNS(m_rows));
    if (m_context.router)
        m_context.router->push(binding, 3, true);
}

}

// The catalogue's table of Show operations.
#include "Classes/root/ScreenCatalogue.h"

namespace murrex {

namespace {

using C = ScreenCreation;

// Builds a row with the values most screens share: a push kind of 3 with the flag true, which the
// shorter entries leave to the defaults. An entry that differs passes both, as "_trueHeart" does
// with 1 and false. Precondition, event and stored flag keep the defaults of CatalogueRow until
// with() sets them.
CatalogueRow row(std::string show, std::string hide, std::string slot, C creation, bool release, int kind = 3, bool flag = true)
{
    CatalogueRow r;
    r.show = std::move(show);
    r.rules.hide = std::move(hide);
    r.rules.slot = std::move(slot);
    r.rules.creation = creation;
    r.rules.releaseOnPop = release;
    r.rules.pushKind = kind;
    r.rules.pushFlag = flag;
    return r;
}

// Takes the row by value and hands back the changed one, so it wraps a row() call inside the
// table's initialiser list. It overwrites all three fields, so a second with() around the same row
// would reset an event or flag given by the first.
CatalogueRow with(CatalogueRow r, ShowPrecondition precondition, std::string event = {}, std::string setDefault = {})
{
    r.precondition = precondition;
    r.event = std::move(event);
    r.setDefault = std::move(setDefault);
    return r;
}

// Builds the whole table in one expression. The three names of a row() call are Show, Hide and
// slot, all plain strings, so swapping two of them still compiles. Rows may share a slot and a
// Hide name: "ShowTalkView::" and "ShowClusterTalkView:" both use "_talkView" and "HideTalkView".
std::vector<CatalogueRow> makeRows()
{
    // One-letter forms keep each row short enough to read as a table line; they mean nothing
    // outside this function.
    const C S = C::StartUp, E = C::OnEmptySlot, N = C::EachTime;
    const auto P = ShowPrecondition::PhoneBound;
    // with() has no default for its precondition, so a row that wants just an event or a stored
    // flag passes this one, as "ShowEnableVipView" does for "newVipView".
    const auto X = ShowPrecondition::None;
    // The colons belong to the Show name. find() compares the full string, so "ShowTalkView"
    // without its two colons finds no row.
    return {
        // Chat and messages.
        row("ShowTalkView::", "HideTalkView", "_talkView", S, false),
        row("ShowClusterTalkView:", "HideTalkView", "_talkView", S, false),
        with(row("ShowMurrexSMSView:", "HideSMSView", "_SMSDeltailView", E, false), P),
        row("ShowMurrexCreateMessageView", "HideMurrexCreateMessageView", "_murrexCreateMessageViewController", S, false),
        row("ShowQuickReplyViewController", "HideQuickReplyViewController", "_quickReplyViewController", E, true),
        row("ShowModifyAndAddQuickReplyMessageViewController::::", "HideModifyAndAddQuickReplyMessageViewController",
            "_modifyAndAddQuickReplyMessageViewController", E, true),
        row("ShowNewModifyAndAddQuickReplyMessageViewController:::", "HideModifyAndAddQuickReplyMessageViewController",
            "_modifyAndAddQuickReplyMessageViewController", E, true),
        row("ShowFriendShowBigForMessagePicViewController:::", "HideFriendShowBigForMessagePicViewController",
            "_friendShowBigPicViewForMessageImageController", E, true),
        row("ShowSceneMessageListViewController", "HideSceneMessageListViewCOntroller", "_sceneMessageListViewController", E, true),
        // Friends, contacts and the numbers directory.
        row("ShowFriendInfo:::", "HideFriendInfo", "_friendInfoView", E, true),
        row("ShowNewFriendView", "HideNewFriendView", "NewFriendView", E, true),
        row("ShowNewFriendInfoInfo:Type::", "HideNewFriendInfo", "NewFriendInfoView", E, true),
        row("ShowFriendRecommendView:", "HideFriendRecommendView", "_friendRecommendView", S, false, 1, false),
        row("showAddFriendViewController", "hideAddFriendViewController", "_addFriendViewController", S, false),
        row("ShowSearchPhoneNumView", "HideShowSearchPhoneNumView", "_searchPhoneNumViewController", S, true),
        row("ShowContactInfo::", "HideContactInfo", "_contactInfoView", E, false),
        row("ShowContactsListViewController:", "HideContactsListViewController", "_contactsListViewController", S, false, 1, false),
        row("showUploadAdressViewController", "hideUploadAdressViewController", "_uploadAdressBookViewController", E, true),
        row("ShowCategoryListViewController", "HideCategoryListViewController", "_categoryListViewController", E, true),
        row("ShowSelectCityViewController", "hideSelectCityViewController", "_selectCityViweController", E, false),
        row("ShowBusinessInfoView:", "HideBusinessInfoView", "_businessInfoView", E, true),
        row("ShowNumbersSearchViewWithCity:withKey:", "HideNumbersSearchView", "_numbersSearchView", E, true),
        // Calls and dialing.
        row("ShowCallRecView:", "HideCallRecView", "_callRecView", E, false),
        row("ShowAreaCodeView::", "HideAreaCodeView", "_areaCodeView", S, false),
        // Profile, name card and albums.
        row("showPerSonalCenter", "hidePerSonCenter", "perSonalControl", E, false),
        row("ShowNameCardView", "hidePerSonCenter", "perSonalControl", E, false),
        with(row("ShowQueryPointsView", "hidePerSonCenter", "perSonalControl", E, false), X, "newQueryZorbit"),
        row("ShowPhotoAlbumView", "HidePhotoAlbumView", "_photoAlbumView", E, false),
        row("ShowPhotoAlbumAddView:withDelegate:withImageID:", "HidePhotoAlbumAddView", "_photoAlbumAddView", E, true),
        row("ShowFriendShowBigPicViewController:::", "HideFriendShowBigPicViewController", "_friendShowBigPicViewController", E, true),
        row("ShowModifyNameCardView:withDelegate:from:", "hideModifyNameCardView", "_modifyNameCardView", E, false),
        // Groups.
        row("ShowClusterInfo:", "HideClusterInfo", "ClusterInfoView", E, true),
        // Games, gifts and discovery.
        row("ShowTrueHeart:", "HideTrueHeart:", "_trueHeart", N, true, 1, false),
        row("showGoldTrueHeartView", "HideGoldTrueHeartView", "_goldTrueHeart", E, true, 1, false),
        row("showGoldApplayview", "hideGoldApplayview", "_goldApplayView", E, true),
        row("showGiftNewListWithUserName:", "hideGiftNewList", "_giftHostNaviationController", E, true),
        row("showFilterActionWithDelegate:lastListType:", "hideFilterAction", "_filterViewController", E, false),
        // Account and registration.
        row("ShowBindView", "HideBindView", "_theBind", S, false, 3, false),
        row("ShowStatementView", "HideStatementView", "_statementView", E, false, 1, false),
        row("showCompleteInfoView1:", "HideCompleteInfoView1", "_completeInfoView1", E, true),
        row("showCompleteInfoView2:", "HideCompleteInfoView2", "_completeInfoView2", E, true),
        row("ShowModifyPwdView", "HideModifyPwdView", "_modifyPwdView", E, false),
        // Recharge, payments and VIP.
        with(row("ShowPayView", "HidePayView", "_payHomeViewOld", E, false), P, "newFreeZorbit", "flagzorBitFree"),
        with(row("ShowPerchaseMainView:", "HidePerchaseMainView", "_perchaseMainView", E, true), X, "newZorbit"),
        row("ShowPerchaseExplainView", "HidePerchaseExplainView", "_perchaseExplainView", E, true),
        row("ShowPerchaseSelectView:withProductID:withPageVal:withTips:", "HidePerchaseSelectView", "_perchaseSelectView", E, true),
        row("ShowPhoneCardPayViewWithPayMode:withProID:withPageVal:", "HidePhoneCardPayView", "_phoneCardPayView", E, true),
        row("ShowCustomProductView:", "HideCustomProductView", "_customProductView", E, true),
        with(row("ShowEnableVipView", "HideEnableVipView", "_enableVipView", E, true), X, "newVipView"),
        row("ShowVipGoodsListView:withTitle:", "HideVipGoodsListView", "_vipGoodsListView", E, true),
        row("ShowSecondPerchaseView:", "HideSecondPerchaseView", "_secondPerchase", E, true),
        row("ShowExchangeCenterView", "HideExchangeCenterView", "_exchangeCenterView", E, true),
        row("showNewRechargeWay", "hideNewRechargeWay", "_purchaseMain", E, true),
        row("showNewSelectChargeWayWithPurchaseEntiry:comeFromHeart:", "hideNewSelectChargeWay", "_purchaseWay", E, true),
        row("showIntegralViewController", "hideIntegralViewController", "_integralViewController", E, true),
        row("ShowCouponView", "hideCouponView", "_couponView", E, false),
        row("showChargeSetting", "hideChargeSetting", "_chargeSettingViewController", E, true),
        // Settings, help, sharing and web pages.
        row("ShowSystemHelpView", "HideSystemHelpView", "_helpView", E, false),
        row("ShowAboutView", "HideAboutView", "_aboutView", E, false),
        row("ShowCommenModifyView", "HideCommenModifyView", "_commenModifyView", E, true),
        row("ShowMessageNotifySeting", "HideMessageNotifySeting", "_messageNotifySeting", E, true),
        row("ShowFeedBackView", "HideFeedBackView", "_feedbackView", E, false),
        row("ShowMurrexBKGConfigView:", "HideMurrexBKGConfigView", "_BKGConfigView", E, true),
        row("ShowMurrexSelectBKGView:mainView:", "HideMurrexSelectBKGView", "_selectTalkBkgView", E, true),
        with(row("ShowSignAndShareView:", "HideSignAndShareView", "_signAndShareView", E, true), X, {}, "flagFriendShareFlag"),
        with(row("ShowClerkWebview:withTitle:", "HideClerkWebview", "_clerkWebView", E, true), ShowPrecondition::CanOpenAddress),
        with(row("showPublicWebView:", "hidePublicWebView", "_showWebView", E, true), ShowPrecondition::NonEmptyAddress),
        with(row("showCustomWebViewWithUrl:", "hideCustomWebView", "_customNewWebViewController", E, true), ShowPrecondition::WebAddress),
        row("ShowAccountRecordsListVC:", "HideAccountRecordsListVC", "accountRecordsListVC", E, true),
    };
}

}

// The table is built on the first call and kept for the life of the program. As it is const, the
// row pointers that find() and findByHide() return stay valid between calls and callers must not
// delete them.
const std::vector<CatalogueRow>& ScreenCatalogue::rows()
{
    // Initialising a function's static is thread-safe in C++, so two threads that call this first
    // at the same moment still build one table.
    static const std::vector<CatalogueRow> table = makeRows();
    return table;
}

// Walks the table in order and returns the first row whose Show name matches exactly, upper and
// lower case included. The names mix "Show" and "show", so the spelling has to be that of the row.
const CatalogueRow* ScreenCatalogue::find(std::string_view show)
{
    // The reference matters: the address returned must be that of the row in the table, not of a
    // loop copy that ends with the iteration.
    for (auto& r : rows())
        if (r.show == show)
            return &r;
    // rulesFor() relies on null for an unknown name to move on to the maker's rules.
    return nullptr;
}

// Returns a list because one Hide name can close screens opened by several Shows:
// "hidePerSonCenter" gives the rows of "showPerSonalCenter", "ShowNameCardView" and
// "ShowQueryPointsView", in table order. An unknown name gives an empty list.
std::vector<const CatalogueRow*> ScreenCatalogue::findByHide(std::string_view hide)
{
    std::vector<const CatalogueRow*> out;
    for (auto& r : rows())
        if (r.rules.hide == hide)
            out.push_back(&r);
    return out;
}

// Counts the UTF-16 units of UTF-8 text, then takes 4 off for each five-character emoji code and 3
// for each four-character one, so that each code weighs 1. The text is not searched for codes:
// both counts come from the caller and must belong to this same text.
int64_t ScreenCatalogue::nameCardRemainingLength(std::string_view text, int64_t five, int64_t four)
{
    int64_t units = 0;
    // The step depends on the character's length, so the increment sits at the end of the body.
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The top bits of the first byte give the sequence length: 0x41 gives 1, 0xC3 gives 2,
        // 0xE4 gives 3 and 0xF0 gives 4. A byte that fits no pattern, such as a stray 0x80, counts
        // as 1, so the loop still moves forward.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
        // Four-byte sequences encode characters above U+FFFF, which need a surrogate pair in
        // UTF-16; shorter ones take a single unit.
        units += len == 4 ? 2 : 1;
        // With a sequence cut off at the end of the text this may step past the size; the loop
        // condition then ends the count without reading another byte.
        i += len;
    }
    // Example: two letters, one five-character code and one four-character code make 11 units; 11
    // - 4 - 3 = 4, so 46 remain. Sixty plain letters give -10.
    return 50 - (units - 4 * five - 3 * four);
}

// Picks one complete set of rules; fields of the row and of the maker are not merged. A maker's
// rules for a name that is in the table are therefore ignored. The maker may be null.
ScreenRules ScreenCatalogue::rulesFor(std::string_view name, const ScreenMaker* maker)
{
    ScreenRules rules;
    if (const CatalogueRow* r = find(name))
        rules = r->rules;
    else if (maker && maker->rules)
        rules = *maker->rules;
    // Applies to whichever set was chosen, so a maker that leaves its slot empty also gets one
    // named after the screen.
    if (rules.slot.empty())
        rules.slot = std::string(name);
    return rules;
}

}

// What waits for a subsystem still to come: the hook fields it will fill
// ("Struct.field", "Struct.*" for all of them) and the screen names it will
// register. The wiring check (`murrex --check-wiring`) accepts exactly these
// as unwired. A subsystem that lands registers its screens
// (ScreenRegistrations.cpp), installs its hooks, joins app/CMakeLists.txt's
// library list and deletes its block here: the check fails while a block
// names something that is wired by now.
#include "app/WiringCheck.h"

namespace murrex::app {

const std::vector<WaitingEntry>& waitingList()
{
    static const std::vector<WaitingEntry> waiting {
        { "18 call games and gifts", {
            "CallGameHooks.*",
            "RootHooks.receiveTrueHeart",
            "RootHooks.callIsTrueHeart",
            "DiscoverHooks.*",
            "ShowTrueHeart:",
            "showGoldTrueHeartView",
            "showGoldApplayview",
        } },
        { "19 commerce", {
            "PaymentMethodBundle::Environment.payOrder",
            "ShowEnableVipView",
            "ShowQueryPointsView",
            "ShowPayView",
            "ShowExchangeCenterView",
            "showPerSonalCenter",
            "ShowPerchaseMainView:",
            "ShowPerchaseSelectView:withProductID:withPageVal:withTips:",
            "ShowPhoneCardPayViewWithPayMode:withProID:withPageVal:",
            "ShowCustomProductView:",
            "ShowVipGoodsListView:withTitle:",
            "ShowSecondPerchaseView:",
            "showIntegralViewController",
            "ShowCouponView",
        } },
        { "20 settings, web pages and sharing", {
            "FriendsHooks.makeBanner",
            "TalkViewHooks.customBackgroundPath",
            "ShowSystemHelpView",
            "ShowFeedBackView",
            "ShowAboutView",
            "ShowCommenModifyView",
            "ShowMessageNotifySeting",
            "ShowAccountRecordsListVC:",
            "ShowMurrexBKGConfigView:",
            "ShowMurrexSelectBKGView:mainView:",
            "ShowSignAndShareView:",
            "ShowClerkWebview:withTitle:",
            "showCustomWebViewWithUrl:",
            "showPublicWebView:",
        } },
    };
    return waiting;
}

}

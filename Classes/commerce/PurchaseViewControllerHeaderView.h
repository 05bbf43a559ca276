// The header above the payment ways of one product: its icon, name and
// price, then, once the service's detail arrives, the explanation, the
// coupons the service applies ("使用优惠：", pictures two to a row) and the
// amount due ("应付："). The header computes nothing: what applies and what
// is due are the service's figures. It grows to fit and tells its owner
// through the layout callback.
#pragma once

#include "Classes/commerce/PurchaseBL.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

class PurchaseViewControllerHeaderView : public platform::ui::View {
public:
    explicit PurchaseViewControllerHeaderView(platform::ui::Rect frame);
    // Also asks the data layer for the product's detail (none when bl is
    // null: tests hand the detail over themselves).
    PurchaseViewControllerHeaderView(platform::ui::Rect frame, const std::string& productId, std::unique_ptr<PurchaseBL> bl);
    const char* className() const override { return "PurchaseViewControllerHeaderView"; }

    void setViewWithPrivilege(const std::string& icon, const std::string& name, const std::string& price);
    void setLayoutCallback(std::function<void()> callback) { _layoutCallback = std::move(callback); }
    void setSeparatorInset(double top, double left, double bottom, double right);
    // The detail answer (main thread).
    void detailArrived(const PurchaseDetailAnswer& answer);
    void layoutSubviews() override;

    platform::ui::Ref<platform::ui::View> lineSeperator;
    platform::ui::Ref<platform::ui::ImageView> logoImageView;
    platform::ui::Ref<platform::ui::Label> nameLabel;
    platform::ui::Ref<platform::ui::Label> priceLabel;
    platform::ui::Ref<platform::ui::View> lineSeperatorDetail;
    platform::ui::Ref<platform::ui::Label> priceDescribeLabel;
    platform::ui::Ref<platform::ui::Label> priceConcessionsLabel;
    platform::ui::Ref<platform::ui::Label> payableLable;
    platform::ui::Ref<platform::ui::Label> payablePriceLable;
    std::vector<platform::ui::Ref<platform::ui::ImageView>> _logoImageViewArray;

private:
    void createViewDescribeAndLogoURLArrayAndPayable();
    void setViewWithDescribeAndLogoURLArrayAndPayable();

    std::vector<std::string> _logoURLArray;
    std::string _describe;
    std::string _payable;
    std::unique_ptr<PurchaseBL> _purchaseBL;
    std::function<void()> _layoutCallback;
};

}

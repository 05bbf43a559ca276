// A row of the product lists read as attribute arrays (the recharge product
// list and the products of one pay mode): icon, name with its promotion,
// description and price, and the product id and pay-mode codes it stands
// for. Icons come from the payment cache folder, else are downloaded once
// and kept there.
#pragma once

#include "platform/foundation/PlistValue.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace murrex {

class PerchaseMainViewCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "PerchaseMainViewCell";
    PerchaseMainViewCell();
    ~PerchaseMainViewCell() override;
    const char* className() const override { return "PerchaseMainViewCell"; }

    // Fills the row from the dictionary at row; nothing for a row outside
    // the array or an empty dictionary.
    void setCustomElementWithRow(int row, const platform::PlistValue::Array& array);
    void fitToSize();
    void layoutSubviews() override;

    std::string _productID;
    std::string _payModes;
    platform::ui::Ref<platform::ui::ImageView> _imageIcon;
    platform::ui::Ref<platform::ui::Label> _labelName;
    platform::ui::Ref<platform::ui::Label> _labelNameAdd;
    platform::ui::Ref<platform::ui::Label> _labledesc;
    platform::ui::Ref<platform::ui::Label> _labelValue;

private:
    void ThreadDownLoadImage(const std::string& url);
    std::string m_iconUrl;
    std::shared_ptr<bool> m_alive;
};

}

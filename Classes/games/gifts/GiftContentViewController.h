// One page of the gift pages: the gifts of one class as a grid of 80 x 120
// tiles. A finger going down on a tile reports its gift up the chain: the
// cell tells its page, the page tells the gift pages.
#pragma once

#include "Classes/common/Gift.h"

#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <vector>

namespace murrex::games {

class GiftContentViewCell;

class GiftClickDelegate {
public:
    virtual ~GiftClickDelegate() = default;
    virtual void giftContentViewCell(GiftContentViewCell& cell, const Gift& gift) = 0;
};

class GiftContentViewControllerDelegate {
public:
    virtual ~GiftContentViewControllerDelegate() = default;
    virtual void giftContentViewSendGift(const Gift& gift) = 0;
};

// A tile: the whole tile is one button (tag = gift id) with the picture,
// the name and a centred price row with the coin icon.
class GiftContentViewCell final : public platform::ui::CollectionViewCell {
public:
    static constexpr double kWidth = 80;
    static constexpr double kHeight = 120;

    GiftContentViewCell();
    const char* className() const override { return "GiftContentViewCell"; }

    void setGift(const Gift& gift);
    const std::optional<Gift>& gift() const { return m_gift; }
    void setCellDelegate(GiftClickDelegate* delegate) { m_cellDelegate = delegate; }
    void giftClickAction();
    void layoutSubviews() override;

    platform::ui::Button* giftButton() const { return _giftButton.get(); }
    platform::ui::ImageView* giftImageView() const { return _giftImageView.get(); }
    platform::ui::Label* giftNameLabel() const { return _giftNameLabel.get(); }
    platform::ui::Label* giftPriceLabel() const { return _giftPriceLabel.get(); }
    platform::ui::ImageView* priceIconImageView() const { return _priceIconImageView.get(); }

private:
    platform::ui::Ref<platform::ui::Button> _giftButton;
    platform::ui::Ref<platform::ui::ImageView> _giftImageView;
    platform::ui::Ref<platform::ui::Label> _giftNameLabel;
    platform::ui::Ref<platform::ui::ImageView> _priceIconImageView;
    platform::ui::Ref<platform::ui::Label> _giftPriceLabel;
    std::optional<Gift> m_gift;
    GiftClickDelegate* m_cellDelegate { nullptr };
};

class GiftContentViewController final : public platform::ui::ViewController,
                                        public platform::ui::CollectionViewDataSource,
                                        public platform::ui::CollectionViewDelegate,
                                        public GiftClickDelegate {
public:
    static constexpr const char* kReuseIdentifier = "indentifier";

    ~GiftContentViewController() override;

    void setGiftListArray(std::optional<std::vector<Gift>> gifts) { m_giftListArray = std::move(gifts); }
    const std::optional<std::vector<Gift>>& giftListArray() const { return m_giftListArray; }
    void setSendGiftDelegate(GiftContentViewControllerDelegate* delegate) { m_sendGiftDelegate = delegate; }

    void viewDidLoad() override;
    platform::ui::CollectionView* giftCollectionView() const { return _giftCollectionView.get(); }

    int numberOfItems(platform::ui::CollectionView&, int section) override;
    platform::ui::Ref<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath indexPath) override;
    std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView&, platform::ui::IndexPath) override;
    bool shouldSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath) override { return false; }

    void giftContentViewCell(GiftContentViewCell& cell, const Gift& gift) override;

    // The grid's height: the screen less the bar, the tab strip and the
    // balance bar.
    static double gridHeight();

private:
    platform::ui::Ref<platform::ui::CollectionView> _giftCollectionView;
    std::optional<std::vector<Gift>> m_giftListArray;
    GiftContentViewControllerDelegate* m_sendGiftDelegate { nullptr };
};

}

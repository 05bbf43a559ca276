// A row of the online gallery: up to six thumbnail buttons of 100 x 100
// points (the gallery fills three), and the delegate that chooses a
// downloaded image or fetches and buys one.
#pragma once

#include "Classes/settings/AsyncImageViewOfMurrex.h"
#include "Classes/settings/WaterflowData.h"

#include "platform/ui/TableViewCell.h"

#include <array>
#include <memory>
#include <vector>

namespace murrex {

class CustomBKGCell;
class ScreenRouter;

class CustomBKGCellDelegate {
public:
    virtual ~CustomBKGCellDelegate() = default;
    // The record's full image is in ACCOUNT's image cache: choose it for
    // that account.
    virtual void cellSelectedImageData(CustomBKGCell& cell, const std::shared_ptr<WaterflowData>& record,
        const platform::UserHandle& account) = 0;
    // The record needs its full-image address from the service.
    virtual void cellUploadImageData(CustomBKGCell& cell, const std::shared_ptr<WaterflowData>& record, AsyncImageViewOfMurrex& button) = 0;
    // Whether the network can be reached now.
    virtual bool networkAvailable() const = 0;
    virtual void showMessage(const std::string& text) = 0;
};

class CustomBKGCell final : public platform::ui::TableViewCell, public FullImageChooser {
public:
    static constexpr const char* kReuseIdentifier = "CustomBKGCell";
    static constexpr int kButtons = 6;

    explicit CustomBKGCell(ScreenRouter* router);
    const char* className() const override { return "CustomBKGCell"; }

    void setDataSourceArray(const std::vector<std::shared_ptr<WaterflowData>>& row);
    void imageViewClick(AsyncImageViewOfMurrex& button);

    std::shared_ptr<CustomBKGCellDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<CustomBKGCellDelegate> delegate) { m_delegate = std::move(delegate); }
    AsyncImageViewOfMurrex* button(int index) const { return m_buttons[size_t(index)].get(); }
    // A button's full image is in the cache: the delegate chooses it.
    void fullImageChosen(const std::shared_ptr<WaterflowData>& record, const platform::UserHandle& account) override;

private:
    std::array<platform::ui::Ref<AsyncImageViewOfMurrex>, kButtons> m_buttons;
    std::vector<std::shared_ptr<WaterflowData>> m_row;
    std::weak_ptr<CustomBKGCellDelegate> m_delegate;
};

}

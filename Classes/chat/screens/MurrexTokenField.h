// The recipient token field of the new-message composer: chosen friends or
// address-book entries as name tokens in a text field that grows by lines,
// mobile numbers typed as further recipients, and everything typed passed
// to the owner as a search text.
//
//   ShowSelectedContactView   the area: background and the field view
//   MurrexTokenFieldView      a scroll view around the field; the entries
//                             behind the tokens, typed numbers, the owner
//   MUrrexTokenField          the text field laying out tokens and caret
//   MurrexToken               one token: name and delete mark
//   InputPhoneNumber          a number the user typed
//
// The field's text is empty (no tokens), or the marker U+200B (an empty
// typing position after the tokens) followed by what the user types.
#pragma once

#include "Classes/common/FriendInfo.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

inline constexpr const char* kTokenMarker = "\xE2\x80\x8B"; // U+200B

// One chosen address-book number (owned by the contact picker).
struct ShareAndNewSmsInfo {
    char name[64] {};
    char number[64] {};
    int32_t selected { 0 };
};

struct InputPhoneNumber {
    std::string phoneNumber;
    int32_t index { 0 };
};

// What a token stands for: a friend (kind 0), an address-book entry
// (kind 1) or a typed number. Friends and entries are not owned.
struct TokenEntry {
    FriendInfo* friendInfo { nullptr };
    ShareAndNewSmsInfo* contact { nullptr };
    std::shared_ptr<InputPhoneNumber> typed;
};

// A mobile number as the field accepts it: one of the three patterns.
bool isTokenMobileNumber(std::string_view text);

class MUrrexTokenField;

class MurrexToken : public platform::ui::Button {
public:
    MurrexToken(std::string title, MUrrexTokenField* field);
    const char* className() const override { return "MurrexToken"; }

    // The title area's width: the bold 14 title + 20, at most 300.
    static double widthOfContactName(std::string_view title);
    const std::string& title() const { return m_title; }
    MUrrexTokenField* presentObject() const { return m_field; }
    void deleButtonClick();
    std::string textForSearch() const override { return m_title; }

private:
    std::string m_title;
    MUrrexTokenField* m_field;
    platform::ui::Ref<platform::ui::Label> m_label;
    platform::ui::Ref<platform::ui::Button> m_delete;
};

class MUrrexTokenField : public platform::ui::TextField {
public:
    explicit MUrrexTokenField(platform::ui::Rect frame);
    const char* className() const override { return "MUrrexTokenField"; }

    // None for an empty title.
    platform::ui::Ref<MurrexToken> addTokenWithTitle(const std::string& title);
    void addToken(platform::ui::Ref<MurrexToken> token);
    void removeToken(MurrexToken* token);
    void removeAllTokens();
    // Lays the tokens out and sets the height the lines need.
    void layoutTokensAnimated(bool animated);
    double layoutTokensInternal();
    void initLeftView(const char* imageName);

    const std::vector<platform::ui::Ref<MurrexToken>>& tokens() const { return m_tokens; }
    int32_t numberOfLines() const { return m_numberOfLines; }
    platform::ui::Point tokenCaret() const { return m_caret; }
    // The text after the marker, trimmed.
    std::string typedText() const;
    bool isMarkerOnly() const { return text() == kTokenMarker; }

    // The owning view: told when a token goes and when the height changed.
    std::function<void(MurrexToken&)> onRemoveToken;
    std::function<void()> onFrameDidChange;

    platform::ui::Rect textRect() const override;

private:
    std::vector<platform::ui::Ref<MurrexToken>> m_tokens;
    platform::ui::Point m_caret;
    int32_t m_numberOfLines { 1 };
    bool m_leftShown { false };
};

// What the token field view asks of its owner (the composer).
class MurrexTokenFieldViewOwner {
public:
    virtual ~MurrexTokenFieldViewOwner() = default;
    virtual void tokenFieldViewLineCount(int32_t lines) = 0;
    virtual void tokenFieldViewDeleteContact(int32_t kind, size_t index) = 0;
    virtual void tokenFieldViewSearch(int32_t kind, const std::string& text) = 0;
};

class MurrexTokenFieldView : public platform::ui::ScrollView, public platform::ui::TextFieldDelegate {
public:
    MurrexTokenFieldView(platform::ui::Rect frame, MurrexTokenFieldViewOwner* owner);
    const char* className() const override { return "MurrexTokenFieldView"; }

    // The entries become the given ones; typed numbers follow them as
    // tokens (in both kinds, so none is a hidden recipient); then every
    // token is rebuilt.
    void addArrayList(const std::vector<TokenEntry>& entries, int32_t kind);
    // Drops the typed numbers, sets the kind, empties the field.
    void clearTextFieldText(int32_t kind);
    void setDefaultType(int32_t kind) { m_kind = kind; }
    int32_t currentType() const { return m_kind; }
    std::string inputPhoneNumberString() const;
    size_t inputPhoneNumberCount() const { return m_typed.size(); }
    const std::vector<std::shared_ptr<InputPhoneNumber>>& typedNumbers() const { return m_typed; }
    const std::vector<TokenEntry>& entries() const { return m_entries; }
    MUrrexTokenField* tokenField() const { return m_field.get(); }

    // The alert of a number that is not accepted; true while shown.
    bool alertShown() const { return m_alertShown; }
    void dismissAlert();

    void tokenFieldTextDidChange();
    void updateContentSize(int32_t lines);
    // After every height change (the area's background follows).
    std::function<void()> onHeightChanged;
    void removeTokenFieldAtIndex(size_t index, bool onlyToken);

    bool shouldChangeCharacters(platform::ui::TextField&, platform::ui::TextRange range, const std::string& replacement) override;

private:
    void addContactNameByInputText(const std::string& number);
    void rebuildTokens();
    std::string titleOf(const TokenEntry& entry) const;
    void showAlert();

    MurrexTokenFieldViewOwner* m_owner { nullptr };
    platform::ui::Ref<MUrrexTokenField> m_field;
    int32_t m_kind { 0 };
    std::vector<TokenEntry> m_entries;
    std::vector<std::shared_ptr<InputPhoneNumber>> m_typed;
    bool m_alertShown { false };
};

class ShowSelectedContactView : public platform::ui::View {
public:
    ShowSelectedContactView(platform::ui::Rect frame, MurrexTokenFieldViewOwner* owner);
    const char* className() const override { return "ShowSelectedContactView"; }

    MurrexTokenFieldView* _murrexTokenFieldView() const { return m_fieldView.get(); }
    platform::ui::ImageView* background() const { return m_background.get(); }
    void addArrayList(const std::vector<TokenEntry>& entries, int32_t kind) { m_fieldView->addArrayList(entries, kind); }
    void clearTextFieldText(int32_t kind) { m_fieldView->clearTextFieldText(kind); }
    void setDefaultType(int32_t kind) { m_fieldView->setDefaultType(kind); }
    void layoutSubviews() override;

private:
    platform::ui::Ref<platform::ui::ImageView> m_background;
    platform::ui::Ref<MurrexTokenFieldView> m_fieldView;
};

}

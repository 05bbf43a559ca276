#include "Classes/profile/ModifyNameCardView.h"

#include "Classes/chat/input/EmojiCodes.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace murrex {

using namespace platform::ui;

ModifyNameCardView::ModifyNameCardView()
{
    setTitle("个性签名");
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
    navigationItem().setRightBarButtonItem(make<BarButtonItem>("修改", BarButtonStyle::Plain, [this](BarButtonItem&) {
        onModifyButton();
    }));
}

int ModifyNameCardView::stringElementCount(const std::string& text)
{
    int count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '[') {
            size_t close = text.find(']', pos);
            if (close != std::string::npos && emoji::isEmojiCode(std::string_view(text).substr(pos, close - pos + 1))) {
                ++count;
                pos = close + 1;
                continue;
            }
        }
        // One character: a lead byte and its continuation bytes.
        ++pos;
        while (pos < text.size() && (uint8_t(text[pos]) & 0xC0) == 0x80)
            ++pos;
        ++count;
    }
    return count;
}

void ModifyNameCardView::viewDidLoad()
{
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    const double W = root.bounds().width();
    const double T = 64; // under the own bar
    auto box = make<View>(Rect(10, T + 15, W - 20, 130));
    box->setBackgroundColor(Color::whiteColor());
    box->setCornerRadius(5);
    box->setBorderColor(Color::white(0.85));
    box->setBorderWidth(0.5);
    root.addSubview(box);
    m_textView = make<TextView>(Rect(15, T + 20, W - 30, 100));
    m_textView->setFont(Font(16));
    m_textView->setDelegate(this);
    root.addSubview(m_textView);
    m_numLabel = make<Label>(Rect(15, T + 120, W - 30, 20));
    m_numLabel->setFont(Font(13));
    m_numLabel->setTextColor(Color::white(0.6));
    m_numLabel->setTextAlignment(TextAlignment::Right);
    root.addSubview(m_numLabel);
    m_nav2 = make<NavigationBar2>(Rect(0, 0, W, T));
    m_nav2->setItems({ &navigationItem() });
    TWAppUtils::customizeNavigationBar(*m_nav2);
    m_nav2->setBackgroundImage(Image::named("nav_bg_ios7.png"));
    root.addSubview(m_nav2);
}

void ModifyNameCardView::viewWillAppear(bool animated)
{
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
    m_accepted = stringElementCount(m_initVal) <= kLimit ? m_initVal : std::string();
    m_textView->setText(m_accepted);
    updateCounter();
    m_textView->becomeFirstResponder();
}

void ModifyNameCardView::textViewDidChange(TextView& textView)
{
    // Over the limit: the change does not stand.
    if (stringElementCount(textView.text()) > kLimit)
        textView.setText(m_accepted);
    else
        m_accepted = textView.text();
    updateCounter();
}

void ModifyNameCardView::updateCounter()
{
    int left = std::clamp(kLimit - stringElementCount(m_textView->text()), 0, kLimit);
    m_numLabel->setText("还可以输入" + std::to_string(left) + "字");
}

void ModifyNameCardView::onModifyButton()
{
    m_textView->resignFirstResponder();
    std::string text = m_textView->text();
    // An unchanged text is not handed back.
    if (text != m_initVal && m_callFrom == 1 && signModifyReturnString)
        signModifyReturnString(text);
    onGoBack();
}

void ModifyNameCardView::onGoBack()
{
    m_textView->resignFirstResponder();
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

}

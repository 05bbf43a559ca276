/*
 * Lays a picture and three text rows in the constructor, which gives the rows no text;
 * setDengJiAndHaoPinValue fills them all together and can be called again whenever the values
 * change.
 */
#include "Classes/games/trueheart/TrueHeartEvaluateView.h"

#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"

namespace murrex {

using namespace platform::ui;

namespace {

Ref<Label> badgeLabel(Rect frame, Color colour)
{
    auto label = make<Label>(frame);
    label->setFont(Font::systemFont(12));
    label->setBackgroundColor(Color::clear());
    label->setTextColor(colour);
    label->setTextAlignment(TextAlignment::Center);
    return label;
}

}

TrueHeartEvaluateView::TrueHeartEvaluateView(Rect frame)
    : View(frame)
{
    // The picture takes the size of the frame, while the labels sit at fixed places meant for a
    // badge 83 wide, so another size stretches the picture and leaves the text where it was.
    auto background = make<ImageView>(Rect(0, 0, frame.width(), frame.height()));
    background->setImage(Image::named("ture_heart_evaluate.png"));
    addSubview(background);
    m_tipLabel = badgeLabel(Rect(0, 13, 83, 21), Color::rgb(108, 108, 108));
    addSubview(m_tipLabel);
    m_haoPinLabe = badgeLabel(Rect(15, 29, 53, 21), Color::rgb(173, 80, 78));
    addSubview(m_haoPinLabe);
    m_dengJiLabel = make<CustomLabel>(Rect(0, 45, 83, 21));
    m_dengJiLabel->setBackgroundColor(Color::clear());
    m_dengJiLabel->cnv_setUIlabelTextColor(Color::rgb(107, 107, 107), Color::rgb(171, 79, 77), Font::systemFont(12));
    addSubview(m_dengJiLabel);
}

void TrueHeartEvaluateView::setDengJiAndHaoPinValue(const std::string& haoPin, const std::string& dengJi, bool isSelf)
{
    const std::string rate = haoPin.empty() || haoPin == "0" ? std::string("无") : haoPin;
    size_t colon = dengJi.find(':');
    // Only a text with exactly one ASCII colon gets a coloured part: "LV:5" colours "5", while
    // "LV5" and "a:b:5" pass an empty part. The view points into dengJi, so it is good only during
    // this call.
    const bool oneColon = colon != std::string::npos && dengJi.find(':', colon + 1) == std::string::npos;
    m_dengJiLabel->cnv_setUILabelText(dengJi, oneColon ? std::string_view(dengJi).substr(colon + 1) : std::string_view());
    changeHAlignment();
    m_haoPinLabe->setText(rate);
    m_tipLabel->setText(isSelf ? "我的好评率" : "TA的好评率");
}

void TrueHeartEvaluateView::changeHAlignment()
{
    m_dengJiLabel->setTextAlignment(TextAlignment::Center);
    m_dengJiLabel->setLineBreakMode(LineBreakMode::WordWrap);
}

}

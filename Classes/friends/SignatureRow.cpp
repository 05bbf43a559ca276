/*
 * Lays out a person's signature as rich text and places it beside its caption in a table cell. One
 * layout step fixes the width and finds the height; measuring a row stops there, while filling one
 * also draws the emoji pictures. Fill a row with the height measured for the same signature, or
 * the text may not fit.
 */
#include "Classes/friends/SignatureRow.h"

#include "Classes/chat/messages/KXBubbleData_Add.h"

#include "platform/ui/Label.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {

constexpr double kSignatureWidth = 205;
constexpr int kCaptionTag = 2234567;
constexpr int kSignatureTag = 234568;

// The signature laid out at its height; its emoji pictures not yet drawn.
Ref<PDAttributedLabel> laidOutSignature(const std::string& signature, double x)
{
    // The height starts at 0 and is set by the layout call below; signatureRowHeight reads it from
    // there.
    auto label = make<PDAttributedLabel>(Rect { x, 0, kSignatureWidth, 0 });
    label->setNumberOfLines(0);
    KXBubbleData_Add::sharedInstance().creatAttributedLabel(signature, *label, Font::systemFont(15));
    return label;
}

}

Ref<PDAttributedLabel> signatureLabel(const std::string& signature, double x)
{
    auto label = laidOutSignature(signature, x);
    label->redrawNow();
    KXBubbleData_Add::sharedInstance().drawImage(*label, true);
    return label;
}

double signatureTop(const Label& caption, const Label& signature, double height)
{
    if (signature.lineCount() <= 1)
        return topOnBaselineOf(caption, signature);
    return (height - signature.frame().height()) / 2;
}

// A text 30 points high gives 40 and is raised to 44; one of 60 gives 70.
double signatureRowHeight(const std::string& signature)
{
    // Only the height is wanted: the emoji pictures are not loaded for it.
    return std::max(44.0, laidOutSignature(signature, 75)->frame().height() + 10);
}

void fillSignatureRow(TableViewCell& cell, const std::string& signature, double height)
{
    View& content = *cell.contentView();
    for (int tag : { kCaptionTag, kSignatureTag }) {
        // A reused cell still holds the views of its last row, so they go before new ones are
        // added.
        while (View* old = content.viewWithTag(tag))
            old->removeFromSuperview();
    }
    auto caption = make<Label>(Rect { 15, (height - 24) / 2, 60, 24 });
    caption->setTag(kCaptionTag);
    caption->setText("个性签名");
    caption->setTextAlignment(TextAlignment::Right);
    caption->setFont(Font::systemFont(15));
    caption->setTextColor(Color::white(107 / 255.0));
    caption->setBackgroundColor(Color::clear());
    content.addSubview(caption);
    if (signature.empty())
        return;
    auto label = signatureLabel(signature, 90);
    label->setTag(kSignatureTag);
    Rect frame = label->frame();
    // The caption must already have its frame and font, as a single line is aligned to its
    // baseline.
    label->setFrame({ frame.x(), signatureTop(*caption, *label, height), frame.width(), frame.height() });
    content.addSubview(label);
}

}

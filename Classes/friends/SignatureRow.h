// The signature row of the pages that show one person (the friend page,
// the friend request page): the caption "个性签名" and the signature with
// its emoji codes drawn as the chat bubbles draw them.
#pragma once

#include "Classes/chat/messages/PDAttributedLabel.h"

#include "platform/ui/TableViewCell.h"

#include <string>

namespace murrex {

// The signature laid out 205 points wide at x, its emoji as pictures.
platform::ui::Ref<PDAttributedLabel> signatureLabel(const std::string& signature, double x);
// Where the signature's top goes in a row of that height: one line sits on
// the caption's baseline (an emoji picture makes its line taller, and
// centred it would sink below the caption), more lines stand centred.
double signatureTop(const platform::ui::Label& caption, const platform::ui::Label& signature, double height);
// The row's height: the laid-out signature and 10 points, at least 44.
double signatureRowHeight(const std::string& signature);
// Fills a row of that height: the caption, and the signature centred
// vertically beside it (nothing beside it for an empty signature).
void fillSignatureRow(platform::ui::TableViewCell& cell, const std::string& signature, double height);

}

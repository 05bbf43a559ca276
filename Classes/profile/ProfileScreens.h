// The profile screens the root opens by name: the album and its pictures
// and the one-field editor ("ShowModifyNameCardView:withDelegate:from:").
// The own name card lives in the personal centre of the recharge side,
// which wires it with configureNameCard.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

namespace murrex {

class NameCardView;

void registerProfileScreens(ScreenRegistry& registry);
// What the own name card opens through the root.
void configureNameCard(NameCardView& card, ScreenRouter* router);

}

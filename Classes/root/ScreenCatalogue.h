// The root's screen catalogue: for every Show operation, the rules of its
// row (slot, creation, push, release on pop, Hide name, precondition,
// analytics event, stored flag). The screens come from the registry
// (Classes/shell/ScreenRegistry.h); this table only says how the root
// handles them.
#pragma once

#include "Classes/shell/ScreenRegistry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

enum class ShowPrecondition {
    None,
    PhoneBound,      // otherwise ShowBindView instead
    CanOpenAddress,  // argument 0 is a web address the platform can open
    NonEmptyAddress, // argument 0 is not empty
    WebAddress,      // argument 0 is an http or https address
};

struct CatalogueRow {
    std::string show;
    ScreenRules rules;
    ShowPrecondition precondition { ShowPrecondition::None };
    std::string event;          // analytics event logged before creation
    bool eventForNewUserOnly { true };
    std::string setDefault;     // a user default set to YES at every Show
};

class ScreenCatalogue {
public:
    // The rows of the root, in the catalogue's order.
    static const std::vector<CatalogueRow>& rows();
    static const CatalogueRow* find(std::string_view show);
    // Every row whose Hide operation has this name.
    static std::vector<const CatalogueRow*> findByHide(std::string_view hide);
    // The rules for a name: the catalogue's row, else the maker's own, else
    // the defaults (own slot, created when empty, slide from the right,
    // released on pop).
    static ScreenRules rulesFor(std::string_view name, const ScreenMaker* maker);

    // The name-card editor's remaining length: every emoji code counts as
    // one character against 50, L counted in UTF-16 units. May be negative
    // (the editor clamps it).
    static int64_t nameCardRemainingLength(std::string_view text, int64_t fiveCharEmojiCount, int64_t fourCharEmojiCount);
};

}

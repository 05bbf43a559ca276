// The initial letter of a Chinese character's pinyin reading, by which the
// contact and friend lists file names into alphabetic sections.
#pragma once

namespace murrex {

// A lower-case letter for U+4E00..U+9FA5, "#" for every other code unit.
char hanziInitialLetter(char16_t unit);

}

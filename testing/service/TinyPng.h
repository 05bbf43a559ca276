// Small generated PNG pictures for the stand-in service's directory: a
// round badge of one colour on a clear ground, written with stored (not
// compressed) deflate blocks so that nothing beyond this file is needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace murrex::testing {

// A size x size RGBA picture: a disc of the colour (0xRRGGBB) with a white
// ring inside it.
std::string badgePng(int size, uint32_t rgb);

// A size x size RGBA disc of the colour, a twentieth of the size clear
// around it, with the digits of `mark` (other characters are left out, at
// most four digits) in white above its middle:
// the picture of a listed item drawn from its id, so that each item shows a
// picture of its own.
std::string markPng(int size, uint32_t rgb, const std::string& mark);
// A colour of a small set of distinct ones, chosen by the text.
uint32_t markColour(const std::string& id);

// A size x size RGBA wheel: equal sectors of the colours clockwise from
// the top, a white hub and rim.
std::string wheelPng(int size, const std::vector<uint32_t>& sectors);
// A size x size RGBA pointer: a knob with a white centre and a tip up to
// the top edge.
std::string pointerPng(int size, uint32_t rgb);
// A width x height RGB picture blending diagonally from one colour to the
// other (the demo accounts' album pictures).
std::string blendPng(int width, int height, uint32_t fromRgb, uint32_t toRgb);
// A width x height RGBA coupon ticket: a rounded body blending from one
// colour to the other, notched top and bottom where a dashed tear line
// parts the stub (a white "¥") from the value (white digits).
std::string couponPng(int width, int height, uint32_t fromRgb, uint32_t toRgb, int value);

}

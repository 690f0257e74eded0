// The frame list: the frames of a video in stream order, index n being frame n.
//
// A vector of CDib values. It grows by moving blocks (CDib moves are noexcept), and at() is the
// bound-tested access that raises std::out_of_range.
#pragma once

#include <vector>

#include "image/dib.h"

using CFrameList = std::vector<CDib>;

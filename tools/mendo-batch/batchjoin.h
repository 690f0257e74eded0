// mendo-batch --join: one AVI of the frames of several parts, in order, each part's samples
// copied as they are, never decoded or encoded again.
//
// The parts are what runs over ranges of one video wrote (--frames A-B): the same frame size,
// codec, codec data and rate, each starting with a key frame. Every part is checked before the
// output is created; the output takes the target's place only once it is complete.
#pragma once

#include "tools/mendo-batch/batchargs.h"

int RunJoin(const CBatchArgs& args);

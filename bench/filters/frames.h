// Frames for the filters benchmark: BGR24 content that looks like video (smooth gradients, sensor
// noise, hard edges), one frame or a pool larger than the caches.
#pragma once

#include <cstddef>
#include <vector>

#include "image/dib.h"

namespace filterbench {

// A frame of the given size; different seeds give different frames.
CDib MakeFrame(int nWidth, int nHeight, unsigned nSeed);

// Enough frames to hold well over the last-level cache, so that each is cold when its turn comes.
std::vector<CDib> MakePool(int nWidth, int nHeight);
// How many frames MakePool makes, and the cache size it reckons with.
std::size_t PoolFrames(int nWidth, int nHeight);
std::size_t LastLevelCacheBytes();

} // namespace filterbench

// The bound on what stb_image's decoders may allocate while one image is
// decoded: a PNG's compressed data can inflate to far more than its size
// says (3 GB of zeros fit in a 3 MB file), and the decoder keeps inflating
// into an ever larger buffer until the data ends.
#pragma once

#include <cstddef>

// From now on, refuse any buffer that grows beyond most bytes; 0 for no
// bound. Shape files are read by one thread, while the options are read.
void LimitImageGrowth(size_t most);

// Whether a buffer was refused since the last LimitImageGrowth.
bool ImageGrowthRefused();

#pragma once

#include <cstdint>

#include "core/arrayReal.h"
#include "core/imageReal.h"

// Connected domains of binary images. A binary image is an integer image whose
// foreground pixels hold exactly 1; every other value (0, 2, -1, ...) is
// background. Domains are 8-connected. T is int.

// Values of the up to 8 neighbours of (i, j) that lie inside the image,
// clockwise from the upper left: (i-1, j-1), (i-1, j), (i-1, j+1), (i, j+1),
// (i+1, j+1), (i+1, j), (i+1, j-1), (i, j-1). The pixel itself is not read, so
// a pixel outside the image gives those of its neighbours that lie inside.
template <typename T>
arrayReal<T> findNeighbour(const imageReal<T>& image, int32_t i, int32_t j);

// Two-pass labelling: 0 on background, a label of 1 or more on foreground.
// The first pass, row by row, gives a pixel without labelled neighbours a new
// label and any other pixel the smallest label around it, and records every
// label it sees there as one domain; domains that meet are merged. The second
// pass gives every pixel the smallest label of its domain. So every connected
// domain carries one label, the first one made in it; labels absorbed by a
// merge leave gaps.
template <typename T>
imageReal<T> connectDomainTwoPass(const imageReal<T>& image);

// 1 on the connected domain with the most pixels, 0 elsewhere; of domains of
// equal size the one with the smaller label (the one met first in row order)
// wins. An image without foreground gives an image of zeros.
template <typename T>
imageReal<T> largestDomain(const imageReal<T>& image);

template <>
arrayReal<int> findNeighbour<int>(const imageReal<int>& image, int32_t i, int32_t j);
template <>
imageReal<int> connectDomainTwoPass<int>(const imageReal<int>& image);
template <>
imageReal<int> largestDomain<int>(const imageReal<int>& image);

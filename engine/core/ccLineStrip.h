#pragma once
// Widening a polyline into a triangle strip of a fixed width, as the motion
// streak draws it. Single precision, as everything drawn is.

#include <cstdint>

#include "engine/core/ccTypes.h"

// Writes the two edge vertices (vertices[2i], vertices[2i + 1]) of samples
// offset … offset + count − 1, then swaps the pair of any sample whose quad
// with the previous pair would twist. Nothing when offset + count ≤ 1.
void widenLineStrip(const CGPoint* points, float stroke, ccVertex2F* vertices, std::uint64_t offset,
                    std::uint64_t count);

// Where line CD crosses line AB, as a fraction of AB's length from A. False
// when either line is a point or they are parallel.
bool lineIntersectParam(ccVertex2F A, ccVertex2F B, ccVertex2F C, ccVertex2F D, float* t);

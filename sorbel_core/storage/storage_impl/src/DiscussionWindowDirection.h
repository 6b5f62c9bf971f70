#pragma once

// Which side of a boundary id a read of one level of a room (its top level or one discussion)
// walks: Before reads the ids below the boundary, the nearest (largest) first; After reads the
// ids above it, the nearest (smallest) first.
enum class DiscussionWindowDirection {
    Before,
    After,
};

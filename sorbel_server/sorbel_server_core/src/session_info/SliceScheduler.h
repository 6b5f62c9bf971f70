#pragma once

#include <functional>

// How work that runs in slices over event-loop turns (the restore and the save of the stored
// sessions) has its next slice run. Unset, the next slice is posted behind what has come in
// meanwhile. A test holds the work between two slices by keeping nextSlice and calling it
// later, or stops it there for good, as a crash would, by dropping it.
using SliceScheduler = std::function<void(std::function<void()> nextSlice)>;

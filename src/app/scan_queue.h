// The order in which the scan's workers take catalogue rows.
//
// The component store check and the five optional-feature checks all go through
// Windows' servicing stack, which serialises its sessions on the running image:
// their rows (ServicingLane) form one lane, run one at a time in catalogue order
// and are taken first, because together they are the longest chain. Every other row is taken in
// catalogue order by whichever worker is free.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/catalogue_row.h"

namespace kv {

struct ScanQueue {
  std::span<const CheckSpec> rows;
  std::vector<std::size_t> lane;    // row indexes, catalogue order
  std::vector<std::size_t> others;  // row indexes, catalogue order
  std::size_t laneNext = 0;
  std::size_t othersNext = 0;
  bool laneBusy = false;  // a lane row has been taken and not finished
};

// Every row, split into the lane and the others.
ScanQueue makeScanQueue(std::span<const CheckSpec> rows);

// The row a free worker takes next: the next lane row when no lane row is running,
// otherwise the next other row. Nothing when neither may be taken now; the worker
// running the lane takes the lane's next row when it finishes.
std::optional<std::size_t> takeRow(ScanQueue& queue);

// Marks a taken row finished.
void finishRow(ScanQueue& queue, std::size_t row);

}  // namespace kv

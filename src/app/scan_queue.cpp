#include "app/scan_queue.h"

namespace kv {

ScanQueue makeScanQueue(std::span<const CheckSpec> rows) {
  ScanQueue q;
  q.rows = rows;
  for (std::size_t i = 0; i < rows.size(); ++i) (rows[i].ServicingLane ? q.lane : q.others).push_back(i);
  return q;
}

std::optional<std::size_t> takeRow(ScanQueue& queue) {
  if (!queue.laneBusy && queue.laneNext < queue.lane.size()) {
    queue.laneBusy = true;
    return queue.lane[queue.laneNext++];
  }
  if (queue.othersNext < queue.others.size()) return queue.others[queue.othersNext++];
  return std::nullopt;
}

void finishRow(ScanQueue& queue, std::size_t row) {
  if (queue.rows[row].ServicingLane) queue.laneBusy = false;
}

}  // namespace kv

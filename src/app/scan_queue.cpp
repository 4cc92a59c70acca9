#include "app/scan_queue.h"

#include <array>
#include <string_view>

#include "app/catalogue.h"

namespace kv {

bool inServicingLane(std::string_view id) {
  static constexpr std::array<std::string_view, 6> kLane = {
      "system.windows-integrity", "virt.hyperv-all", "virt.virtual-machine-platform", "virt.wsl", "virt.sandbox",
      "virt.hypervisor-platform"};
  for (std::string_view laneId : kLane) {
    if (id == laneId) return true;
  }
  return false;
}

ScanQueue makeScanQueue() {
  ScanQueue q;
  for (std::size_t i = 0; i < catalogue.size(); ++i)
    (inServicingLane(catalogue[i].ID) ? q.lane : q.others).push_back(i);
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
  if (inServicingLane(catalogue[row].ID)) queue.laneBusy = false;
}

}  // namespace kv

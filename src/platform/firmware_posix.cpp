// No firmware or Windows kernel to ask here: the simulated readings, or nothing.
#include <cstdlib>

#include "platform/firmware.h"

namespace kv::firmware_detail {

FirmwareReading readPlatform() {
  const char* simulated = std::getenv("KV_SIMULATED_FIRMWARE");
  if (simulated == nullptr) {
    return FirmwareReading{FirmwareKind::Unknown, KernelDma::Unknown, "no firmware to ask", "no kernel to ask"};
  }
  return parseSimulatedFirmware(simulated);
}

}  // namespace kv::firmware_detail

// The part of the firmware readings both platforms share: the test hook and the
// simulated readings' text.
#include "platform/firmware.h"

#include <algorithm>
#include <utility>

#include "platform/unicode.h"

namespace kv {
namespace {

FirmwareHook& hookSlot() {
  static FirmwareHook hook;
  return hook;
}

}  // namespace

void setFirmwareHook(FirmwareHook hook) { hookSlot() = std::move(hook); }

FirmwareReading readFirmware() {
  if (const FirmwareHook& hook = hookSlot()) return hook();
  return firmware_detail::readPlatform();
}

FirmwareReading parseSimulatedFirmware(std::string_view text) {
  FirmwareReading r;
  r.firmwareDetail = "simulated: " + std::string(text);
  r.kernelDmaDetail = r.firmwareDetail;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find(';', at), text.size());
    const std::string_view part = trimSpace(text.substr(at, end - at));
    const std::size_t eq = part.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view key = trimSpace(part.substr(0, eq));
      const std::string_view value = trimSpace(part.substr(eq + 1));
      if (key == "firmware") {
        if (value == "UEFI") r.firmware = FirmwareKind::Uefi;
        if (value == "BIOS") r.firmware = FirmwareKind::Bios;
      } else if (key == "kernelDma") {
        if (value == "on") r.kernelDma = KernelDma::On;
        if (value == "off") r.kernelDma = KernelDma::Off;
      }
    }
    at = end + 1;
  }
  return r;
}

}  // namespace kv

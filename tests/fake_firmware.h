// The firmware and kernel readings a unit test gives the program: installs the
// firmware hook for its lifetime.
#pragma once

#include "platform/firmware.h"

namespace kv::test {

class FakeFirmware {
 public:
  explicit FakeFirmware(FirmwareReading reading) {
    setFirmwareHook([reading] { return reading; });
  }
  ~FakeFirmware() { setFirmwareHook(nullptr); }
  FakeFirmware(const FakeFirmware&) = delete;
  FakeFirmware& operator=(const FakeFirmware&) = delete;
};

}  // namespace kv::test

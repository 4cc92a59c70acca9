// What the firmware and the kernel tell the program directly, without PowerShell:
// how the PC booted (GetFirmwareType) and whether the kernel has turned DMA
// protection on (NtQuerySystemInformation, information class 202). Both are read by
// the program itself, so no script has to compile code for them.
//
// Where no Windows answers (the native build) and where Wine stands in for Windows,
// the readings come from KV_SIMULATED_FIRMWARE when it is set, which the whole-run
// tests take from the simulated PC ("firmware=UEFI;kernelDma=on"; each part may be
// left out, and "unknown" leaves the fact unknown). On Windows itself that variable
// is never read. A test in the same process answers through setFirmwareHook.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

// GetFirmwareType's FIRMWARE_TYPE, or Unknown when the call failed.
enum class FirmwareKind : std::uint8_t { Unknown, Bios, Uefi };

// The kernel's DMA protection: Unknown when the query failed or the build does not
// know the class (STATUS_INVALID_INFO_CLASS before Windows 10 1803).
enum class KernelDma : std::uint8_t { Unknown, On, Off };

struct FirmwareReading {
  FirmwareKind firmware = FirmwareKind::Unknown;
  KernelDma kernelDma = KernelDma::Unknown;
  // What was asked and answered for each fact, for the technical data.
  std::string firmwareDetail;
  std::string kernelDmaDetail;
};

// Reads both facts once; never fails (a failed call leaves its fact Unknown).
FirmwareReading readFirmware();

// The readings a KV_SIMULATED_FIRMWARE text names; parts it does not name, or names
// with a value other than those above, stay Unknown.
FirmwareReading parseSimulatedFirmware(std::string_view text);

// For tests: while set, readFirmware returns the hook's answer.
using FirmwareHook = std::function<FirmwareReading()>;
void setFirmwareHook(FirmwareHook hook);

namespace firmware_detail {
// The platform's own reading (firmware_windows.cpp / firmware_posix.cpp).
FirmwareReading readPlatform();
}  // namespace firmware_detail

}  // namespace kv

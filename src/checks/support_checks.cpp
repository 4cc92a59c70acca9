// What support staff ask for beyond the checks: how the PC booted, its board and
// firmware, and (elevated) its TPM's maker and firmware version. Riot asks for the
// BIOS mode and the TPM's manufacturer version (old firmware TPMs fail attestation);
// game makers send players to the board maker for a firmware update, which needs the
// board and the BIOS version and date. Every query only reads; a failed one leaves
// its fields empty.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "checks/checks.h"
#include "checks/scripts.h"
#include "core/facts.h"
#include "platform/unicode.h"
#include "powershell/json_record.h"
#include "powershell/runner.h"
#include "powershell/text.h"

namespace kv {
namespace {

using scripts::kSupportScript;
using scripts::kSupportTpmScript;

using namespace std::chrono_literals;

// A text from outside as support reads it: one line, trimmed, at most 128 bytes.
std::string shown(std::string_view text) { return truncate(oneLine(text), 128); }

// "YYYY-MM-DD" from a WMI date, when its first eight characters make a real date.
std::string wmiDate(std::string_view text) {
  if (text.size() < 8) return {};
  int parts[3] = {0, 0, 0};
  const std::size_t widths[3] = {4, 2, 2};
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    const char* begin = text.data() + at;
    const auto [end, ec] = std::from_chars(begin, begin + widths[i], parts[i]);
    if (ec != std::errc() || end != begin + widths[i]) return {};
    at += widths[i];
  }
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (parts[0] < 1980 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > kDays[parts[1] - 1]) return {};
  return std::string(text.substr(0, 4)) + "-" + std::string(text.substr(4, 2)) + "-" + std::string(text.substr(6, 2));
}

// The maker's four letters from ManufacturerId, without the padding; empty for 0 or
// anything that is not printable ASCII.
std::string makerId(double id) {
  if (!(id >= 1 && id <= 4294967295.0)) return {};
  const auto value = static_cast<std::uint32_t>(id);
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((value >> shift) & 0xFF);
    if (c == '\0' || c == ' ') continue;
    if (c < 0x21 || c > 0x7E) return {};
    out += c;
  }
  return out;
}

}  // namespace

SupportFacts readSupportFacts(const RunContext& app) {
  SupportFacts s;
  JsonAny firmware, boardMaker, boardModel, biosVersion, biosDate;
  const JsonField fields[] = {{"FirmwareType", &firmware},
                              {"BoardManufacturer", &boardMaker},
                              {"BoardProduct", &boardModel},
                              {"BiosVersion", &biosVersion},
                              {"BiosDate", &biosDate}};
  // The script prints its JSON itself: no suffix.
  const PowerShellResult ps = runPowerShell(kSupportScript, 15s);
  if (ps.error.empty() && decodeJsonRecord(ps.output, fields).empty()) {
    if (firmware.kind == JsonAny::Kind::Number) {
      if (firmware.number == 1) s.firmware = FirmwareMode::Legacy;
      if (firmware.number == 2) s.firmware = FirmwareMode::Uefi;
    }
    const auto text = [](const JsonAny& v) { return v.kind == JsonAny::Kind::Text ? shown(v.text) : std::string(); };
    s.boardMaker = text(boardMaker);
    s.boardModel = text(boardModel);
    s.biosVersion = text(biosVersion);
    s.biosDate = biosDate.kind == JsonAny::Kind::Text ? wmiDate(biosDate.text) : std::string();
  }
  if (!app.admin) return s;
  JsonAny tpmId, tpmVersion;
  const JsonField tpmFields[] = {{"ManufacturerId", &tpmId}, {"ManufacturerVersion", &tpmVersion}};
  if (psJSON(kSupportTpmScript, tpmFields, 8s).empty()) {
    if (tpmId.kind == JsonAny::Kind::Number) s.tpmMaker = makerId(tpmId.number);
    if (tpmVersion.kind == JsonAny::Kind::Text && trimSpace(tpmVersion.text) != "Not Supported") {
      s.tpmFirmware = shown(tpmVersion.text);
    }
  }
  return s;
}

}  // namespace kv

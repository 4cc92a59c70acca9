// What support staff ask for beyond the checks: how the PC booted, its system, board
// and firmware, and (elevated) its TPM's maker and firmware version. Riot asks for the
// BIOS mode and the TPM's manufacturer version (old firmware TPMs fail attestation);
// game makers send players to the board maker for a firmware update, which needs the
// board (or, on laptops and pre-built PCs, the system's maker and model) and the BIOS
// version and date. Every query only reads; a failed one leaves its fields empty.
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "checks/checks.h"
#include "checks/scripts.h"
#include "core/facts.h"
#include "platform/firmware.h"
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

// Texts board and system makers leave in the firmware's tables when they fill in
// nothing, compared without letter case and without the spaces around them.
constexpr std::array<std::string_view, 11> kPlaceholders = {
    "To be filled by O.E.M.",
    "To be filled by O.E.M",
    "Default string",
    "System Product Name",
    "System manufacturer",
    "System Version",
    "Not Applicable",
    "Not Specified",
    "O.E.M.",
    "OEM",
    "None",
};

// What support is shown for one of the firmware's texts: the text, or kNotSetByMaker
// for a placeholder or a blank text; empty for an absent value and for one that is
// not text at all (an array or an object has no single name to show).
std::string firmwareText(const nlohmann::json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_string()) return {};
  std::string text = shown(cleanText(found->get_ref<const std::string&>()));
  if (text.empty()) return std::string(kNotSetByMaker);
  for (std::string_view placeholder : kPlaceholders) {
    if (equalFold(text, placeholder)) return std::string(kNotSetByMaker);
  }
  return text;
}

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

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
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (parts[0] < 1980 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1) return {};
  const int days = kDays[parts[1] - 1] + (parts[1] == 2 && leapYear(parts[0]) ? 1 : 0);
  if (parts[2] > days) return {};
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
  switch (readFirmware().firmware) {
    case FirmwareKind::Bios: s.firmware = FirmwareMode::Legacy; break;
    case FirmwareKind::Uefi: s.firmware = FirmwareMode::Uefi; break;
    case FirmwareKind::Unknown: break;
  }
  // The script prints its JSON itself: no suffix.
  const PowerShellResult ps = runPowerShell(kSupportScript, 15s);
  // decodeJsonRecord first: it refuses what is not one object, or nests too deeply to
  // be parsed safely; the kinds of the values are then read from the parse itself.
  if (ps.error.empty() && decodeJsonRecord(ps.output, {}).empty()) {
    const nlohmann::json record = nlohmann::json::parse(ps.output, nullptr, false);
    if (record.is_object()) {
      s.systemMaker = firmwareText(record, "SystemManufacturer");
      s.systemModel = firmwareText(record, "SystemModel");
      s.boardMaker = firmwareText(record, "BoardManufacturer");
      s.boardModel = firmwareText(record, "BoardProduct");
      s.biosVersion = firmwareText(record, "BiosVersion");
      const auto date = record.find("BiosDate");
      if (date != record.end() && date->is_string()) s.biosDate = wmiDate(date->get_ref<const std::string&>());
    }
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

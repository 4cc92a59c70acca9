// The one line a player pastes into a ticket or a chat: the facts support asks for
// first, first in the text report and "line" in its JSON twin.
//
//   KVOR <version> | <Windows> | admin | SB on | TPM ready | VBS off | HVCI off | problems 2: <name>, <name>
//
// Keys and state words are fixed English, so a script reads the line in either
// language; the Windows text and the problem names are the run's own. Each field
// comes from the scan's typed facts, never from a row's texts:
//
//   Windows   the version check's shown name, copied from Windows' answer: every "|"
//             in it becomes "/", and it is cut to kWindowsLimit code points at a
//             character boundary, so the fixed fields after it cannot be forged and
//             always fit
//   admin     App.admin: "admin", or "no admin"
//   SB        Secure Boot: "on", "off", "n/a" (not supported in this boot mode)
//   TPM       Get-Tpm, or its registry fallback: "ready"; "not ready" (not ready, or
//             missing); "present" (found, details unreadable)
//   VBS, HVCI virtualization-based security and Memory Integrity: "off"; "on"
//             (running, or configured to run)
//   problems  the problem list: its count, then its names in order
//
// A fact that could not be read is "?", Windows too. A line longer than kPasteLineLimit code points is cut
// there, its last code point replaced by "…": the names go first.
#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode.h"
#include "powershell/text.h"
#include "results/results.h"

namespace kv {

namespace {

constexpr std::size_t kWindowsLimit = 80;
constexpr std::string_view kUnknown = "?";

std::string_view secureBootWord(SecureBootState v) {
  switch (v) {
    case SecureBootState::On: return "on";
    case SecureBootState::Off: return "off";
    case SecureBootState::NotSupported: return "n/a";
    case SecureBootState::Unknown: break;
  }
  return kUnknown;
}

std::string_view tpmWord(TpmState v) {
  switch (v) {
    case TpmState::Ready: return "ready";
    case TpmState::NotReady:
    case TpmState::Absent:
    case TpmState::NoneInRegistry: return "not ready";
    case TpmState::FoundByRegistry: return "present";
    case TpmState::Unknown: break;
  }
  return kUnknown;
}

std::string_view protectionWord(ProtectionState v) {
  switch (v) {
    case ProtectionState::Off: return "off";
    case ProtectionState::Configured:
    case ProtectionState::Running: return "on";
    case ProtectionState::Unknown: break;
  }
  return kUnknown;
}

// Safe to show, on one line with single spaces, and holding no field separator.
std::string flat(std::string_view text) {
  std::string out = oneLine(cleanText(text));
  for (char& c : out) {
    if (c == '|') c = '/';
  }
  return out;
}

}  // namespace

const std::string& pasteLine(const App& app) { return app.findings.pasteLine; }

std::string buildPasteLine(const App& app, const Facts& facts, const std::vector<ProblemItem>& items) {
  std::string line = "KVOR " + std::string(kVersionText);
  const std::string windowsText = flat(facts.windowsName);
  line += " | " + shorten(windowsText.empty() ? std::string(kUnknown) : windowsText, kWindowsLimit);
  line += app.admin ? " | admin" : " | no admin";
  line += " | SB " + std::string(secureBootWord(facts.secureBoot));
  line += " | TPM " + std::string(tpmWord(facts.tpm));
  line += " | VBS " + std::string(protectionWord(facts.vbs));
  line += " | HVCI " + std::string(protectionWord(facts.memoryIntegrity));
  line += " | problems " + std::to_string(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    line += i == 0 ? ": " : ", ";
    line += flat(items[i].Label);
  }
  return shorten(line, kPasteLineLimit);
}

}  // namespace kv

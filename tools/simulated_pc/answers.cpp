#include "answers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kv::simpc {
namespace {

using nlohmann::json;

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) { return asciiLower(a) == asciiLower(b); }

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

// Select-Object -Unique: the first of each run of equal texts, compared with
// letter case (Windows PowerShell 5.1 has no case-insensitive form).
std::vector<std::string> unique(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  for (const std::string& s : items) {
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  }
  return out;
}

// Get-Process -Name: any running process of that name, letter case ignored.
bool processRuns(const Profile& p, std::string_view name) {
  return std::any_of(p.processes.begin(), p.processes.end(),
                     [&](const std::string& running) { return equalsIgnoreCase(running, name); });
}

Answer line(std::string text) { return Answer{std::move(text) + "\n", "", 0}; }

Answer boolean(bool value) { return line(value ? "True" : "False"); }

void appendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': case '>': case '&': case '\'': {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
        break;
      }
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// [math]::Round(x, 1) printed by PowerShell: 15.9, 16, or 15,9 in a culture with a
// decimal comma.
std::string formatGigabytes(std::uint64_t bytes, bool decimalComma) {
  const double gb = static_cast<double>(bytes) / 1073741824.0;
  const double tenths = std::nearbyint(gb * 10);  // ties to even, as Math.Round does
  char buf[64];
  if (std::fmod(tenths, 10) == 0) {
    std::snprintf(buf, sizeof buf, "%.0f", tenths / 10);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f", tenths / 10);
  }
  std::string s = buf;
  if (decimalComma) std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// Get-ItemProperty ... -ErrorAction SilentlyContinue followed by string
// concatenation: an absent value adds nothing.
std::string orEmpty(const std::optional<std::string>& v) { return v.value_or(""); }

Answer dism(const Profile& p) {
  if (!p.admin) {
    // Real DISM would refuse with error 740; the program must not even ask.
    return Answer{"",
                  "simulated-pc: the DISM script was sent to a PowerShell that is not elevated; "
                  "the component-store check must skip it without administrator rights\n",
                  67, true};
  }
  // $t -replace '[\r\n]+',' '
  std::string folded;
  bool inBreak = false;
  for (char c : p.dismOutput) {
    if (c == '\r' || c == '\n') {
      if (!inBreak) folded += ' ';
      inBreak = true;
    } else {
      folded += c;
      inBreak = false;
    }
  }
  return line(std::to_string(p.dismExitCode) + "|" + folded);
}

Answer services(const Profile& p) {
  static const char* const kNames[] = {"wuauserv",  "BITS",    "TrustedInstaller", "WaaSMedicSvc", "SecurityHealthService",
                                       "mpssvc",    "WinDefend", "WdNisSvc"};
  static const char* const kLabels[] = {"WU.DisableAccess", "WU.NoAutoUpdate", "Defender.DisableAntiSpyware",
                                        "Defender.DisableRealtime", "Security.DisableNotifications"};
  std::vector<std::string> svc;
  for (const char* n : kNames) {
    auto it = p.serviceStartModes.find(n);
    svc.push_back(std::string(n) + "=" + (it == p.serviceStartModes.end() ? "Missing" : it->second));
  }
  std::vector<std::string> pol;
  for (const char* label : kLabels) {
    auto it = p.policies.find(label);
    if (it != p.policies.end()) pol.push_back(std::string(label) + "=" + it->second);
  }
  return line("Services=" + join(svc, ",") + "; Policies=" + join(pol, ","));
}

Answer tpm(const Profile& p) {
  if (!p.admin) {
    // Get-Tpm needs elevation; the error record goes to standard error and the
    // failed last statement makes powershell.exe exit with 1.
    return Answer{"",
                  "Get-Tpm : Access denied.\n"
                  "At line:1 char:143\n"
                  "+ ... tinue'; Get-Tpm | Select-Object TpmPresent,TpmReady,TpmEnabled,TpmAc ...\n"
                  "+             ~~~~~~~\n"
                  "    + CategoryInfo          : NotSpecified: (:) [Get-Tpm], UnauthorizedAccessException\n"
                  "    + FullyQualifiedErrorId : System.UnauthorizedAccessException,Microsoft.Tpm.Commands.GetTpmCommand\n",
                  1};
  }
  return line(toPowerShellJson(p.tpm));
}

Answer antivirus(const Profile& p) {
  // Where-Object {$_.displayName -notmatch 'Windows Defender|Microsoft Defender'}
  std::vector<std::string> names;
  for (const std::string& name : p.antivirusProducts) {
    const std::string lower = asciiLower(name);
    if (lower.find("windows defender") == std::string::npos && lower.find("microsoft defender") == std::string::npos) {
      names.push_back(name);
    }
  }
  return line(names.empty() ? "NOT FOUND" : join(names, ", "));
}

Answer cpu(const Profile& p) {
  Record r = p.processor;
  if (p.hypervisorPresent) {
    // With the Windows hypervisor running, Win32_Processor sees the root
    // partition's virtual CPU: both flags read False.
    for (auto& [name, value] : r) {
      if (name == "VirtualizationFirmwareEnabled" || name == "SecondLevelAddressTranslationExtensions") value = false;
    }
  }
  return line(toPowerShellJson(r));
}

Answer vbs(const Profile& p) {
  std::string status = "-1";
  if (p.deviceGuardPresent) status = p.vbsStatus.is_null() ? "" : p.vbsStatus.dump();
  return line("Configured=" + orEmpty(p.vbsRegistry) + ";Status=" + status);
}

Answer hvci(const Profile& p) {
  const bool running = p.deviceGuardPresent && std::find(p.securityServicesRunning.begin(),
                                                         p.securityServicesRunning.end(), 2) != p.securityServicesRunning.end();
  return line("Configured=" + orEmpty(p.hvciRegistry) + ";Running=" + (running ? "True" : "False"));
}

Answer feature(const Profile& p, const std::string& name) {
  // Without elevation Get-WindowsOptionalFeature fails, and the script's
  // SilentlyContinue turns that into no object.
  if (p.admin) {
    for (const auto& [feature, state] : p.optionalFeatures) {
      if (equalsIgnoreCase(feature, name)) return line(state);
    }
  }
  return line("Unavailable");
}

Answer antiCheat(const Profile& p, const Request& r) {
  std::vector<std::string> fs;
  for (const std::string& n : r.names) {
    for (const auto& [service, status] : p.services) {
      if (equalsIgnoreCase(service, n)) {
        fs.push_back(service + "[" + status + "]");
        break;
      }
    }
  }
  std::vector<std::string> fp;
  for (const std::string& n : r.processNames) {
    if (processRuns(p, n)) fp.push_back(n);
  }
  if (fs.empty() && fp.empty()) return line("NOT FOUND");
  return line("Services=" + join(unique(fs), ",") + "; Processes=" + join(unique(fp), ","));
}

Answer overlay(const Profile& p, const Request& r) {
  std::vector<std::string> found;
  for (const std::string& n : r.names) {
    if (processRuns(p, n)) found.push_back(n);
  }
  return line(found.empty() ? "NOT RUNNING" : join(unique(found), ", "));
}

}  // namespace

std::string toPowerShellJson(const Record& record) {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, value] : record) {
    if (!first) out += ',';
    first = false;
    appendJsonString(out, name);
    out += ':';
    if (value.is_string()) {
      appendJsonString(out, value.get<std::string>());
    } else {
      out += value.dump();  // null, true, false, numbers
    }
  }
  out += '}';
  return out;
}

Answer answerScript(const Profile& p, const Request& r) {
  switch (r.kind) {
    case ScriptKind::Admin: return boolean(p.admin);
    case ScriptKind::WindowsVersion: return line(toPowerShellJson(p.windowsVersion));
    case ScriptKind::Ram: return line(formatGigabytes(p.memoryBytes, p.decimalComma));
    case ScriptKind::Disk: return line(p.bootDiskPartitionStyle.value_or("Unknown"));
    case ScriptKind::Dism: return dism(p);
    case ScriptKind::Services: return services(p);
    case ScriptKind::SecureBoot: return line(p.secureBoot);
    case ScriptKind::SecureBootRegistry:
      if (!p.secureBootRegistry) return line("Unknown");
      return line(*p.secureBootRegistry == "1" ? "Enabled" : "Disabled");
    case ScriptKind::Tpm: return tpm(p);
    case ScriptKind::TpmRegistry:
      return line("Count=" + p.tpmEnumCount.value_or("0") + ";ReadyForStorage=" + orEmpty(p.tpmTaskReadyForStorage));
    case ScriptKind::Defender: return line(toPowerShellJson(p.defender));
    case ScriptKind::SmartScreen:
      return line("Explorer=" + orEmpty(p.smartScreenExplorer) + ";AppHost=" + orEmpty(p.smartScreenAppHost));
    case ScriptKind::Tamper: return line(p.tamperProtection.value_or("Unknown"));
    case ScriptKind::Antivirus: return antivirus(p);
    case ScriptKind::Cpu: return cpu(p);
    case ScriptKind::HypervisorPresent: return boolean(p.hypervisorPresent);
    case ScriptKind::Vbs: return vbs(p);
    case ScriptKind::Hvci: return hvci(p);
    case ScriptKind::Feature: return feature(p, r.names.front());
    case ScriptKind::AntiCheat: return antiCheat(p, r);
    case ScriptKind::Overlay: return overlay(p, r);
  }
  return Answer{"", "simulated-pc: no answer for this script\n", 70};
}

}  // namespace kv::simpc

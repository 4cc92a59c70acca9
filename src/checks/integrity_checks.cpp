// The component store's health as DISM sees it, and the start modes of the services
// and the policy values that Windows tweaks tend to change.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/checks.h"
#include "checks/outcome.h"
#include "checks/scripts.h"
#include "platform/unicode.h"
#include "powershell/runner.h"
#include "powershell/text.h"

namespace kv {
namespace {

using scripts::kDismScript;
using scripts::kServicesScript;
using scripts::kServiceStartHead;
using scripts::kServiceStartTail;

using namespace std::chrono_literals;

// Each occurrence in the lower-cased line is one change: a disabled or missing
// service, or a policy value starting with 1.
constexpr std::array<std::string_view, 7> kChangeMarkers = {
    "=disabled",
    "=missing",
    "disableaccess=1",
    "noautoupdate=1",
    "disableantispyware=1",
    "disablerealtime=1",
    "disablenotifications=1",
};

std::size_t countOccurrences(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

std::vector<std::string_view> splitOn(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Win32_Service StartMode for a registry Start value; empty for any other value.
std::string_view startModeOf(std::string_view value) {
  static constexpr std::array<std::string_view, 5> kModes = {"Boot", "System", "Auto", "Manual", "Disabled"};
  if (value.size() == 1 && value[0] >= '0' && value[0] <= '4') return kModes[static_cast<std::size_t>(value[0] - '0')];
  return {};
}

// The services line with the "=Missing" entries that the registry knows replaced by
// their start modes, or "" when there is nothing to ask, the query fails or its
// answer does not fit the names asked. `asked` receives the names looked up.
std::string withRegistryStartModes(std::string_view line, std::vector<std::string>& asked) {
  constexpr std::string_view kHead = "Services=";
  constexpr std::string_view kPolicies = "; Policies=";
  if (!line.starts_with(kHead)) return {};
  const std::size_t end = line.find(kPolicies);
  if (end == std::string_view::npos) return {};
  std::vector<std::string_view> entries = splitOn(line.substr(kHead.size(), end - kHead.size()), ',');
  std::vector<std::size_t> missing;  // indexes into entries
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t eq = entries[i].find('=');
    if (eq != 0 && eq != std::string_view::npos && entries[i].substr(eq) == "=Missing") {
      missing.push_back(i);
      asked.emplace_back(entries[i].substr(0, eq));
    }
  }
  if (missing.empty()) return {};

  std::string script(kServiceStartHead);
  script += quotePSList(asked);
  script += kServiceStartTail;
  const PowerShellResult ps = runPowerShell(script, 5s);
  if (!ps.error.empty()) return {};
  const std::vector<std::string_view> answers = splitOn(trimSpace(ps.output), ',');
  if (answers.size() != asked.size()) return {};
  std::vector<std::string> rebuilt(entries.begin(), entries.end());
  for (std::size_t k = 0; k < answers.size(); ++k) {
    const std::string_view answer = answers[k];
    if (!answer.starts_with(asked[k]) || answer.substr(asked[k].size(), 1) != "=") return {};
    const std::string_view mode = startModeOf(trimSpace(answer.substr(asked[k].size() + 1)));
    if (!mode.empty()) rebuilt[missing[k]] = asked[k] + "=" + std::string(mode);
  }
  std::string out(kHead);
  for (std::size_t i = 0; i < rebuilt.size(); ++i) {
    if (i > 0) out += ',';
    out += rebuilt[i];
  }
  out += line.substr(end);
  return out;
}

// Whether the answer holds the script's services part: "Services=" and then, up to
// "; Policies=" or the end, "<name>=<start mode>" items joined by ",", each start mode
// one Win32_Service gives (Boot, System, Auto, Manual, Disabled) or the script's
// Missing, in any letter case. Anything else (an error text, say) tells nothing.
bool hasServiceList(std::string_view output) {
  const std::string lower = toLowerUnicode(output);
  constexpr std::string_view kHead = "services=", kPolicies = "; policies=";
  const std::size_t at = lower.find(kHead);
  if (at == std::string::npos) return false;
  std::string_view list = std::string_view(lower).substr(at + kHead.size());
  list = list.substr(0, list.find(kPolicies));
  constexpr std::array<std::string_view, 6> kModes = {"boot", "system", "auto", "manual", "disabled", "missing"};
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const std::size_t eq = item.rfind('=');
    if (eq == 0 || eq == std::string_view::npos) return false;
    if (std::find(kModes.begin(), kModes.end(), trimSpace(item.substr(eq + 1))) == kModes.end()) return false;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

CheckResult dismUnavailable(const RunContext& app, const std::string& output) {
  CheckResult r = outcome(kInfo, app.t("Проверка DISM недоступна", "DISM check is unavailable"), oneLine(output));
  r.Recommendation = app.t("Сохраните отчёт, если проблема повторяется.", "Save the report if the problem persists.");
  return r;
}

}  // namespace

CheckResult checkWindowsIntegrity(const RunContext& app) {
  if (!app.admin) {
    CheckResult r = outcome(
        kInfo, app.t("Пропущено — нужны права администратора", "Skipped — administrator rights required"), "", true);
    r.Explanation = app.t("DISM CheckHealth требует повышенных прав.", "DISM CheckHealth requires elevated rights.");
    return r;
  }

  const PowerShellResult ps = runPowerShell(kDismScript, 25s);
  if (!ps.error.empty()) return dismUnavailable(app, ps.output);

  const std::string lower = toLowerUnicode(ps.output);
  const bool exitZero = ps.output.starts_with("0|");
  const bool noCorruption = contains(lower, "no component store corruption detected");
  // "The component store cannot be repaired." does not contain "repairable".
  const bool cannotRepair = contains(lower, "cannot be repaired") && !noCorruption;
  if (!noCorruption && !cannotRepair && !contains(lower, "repairable")) {
    // DISM said nothing about the store: it failed (servicing busy, a restart
    // pending, an error code), or it ended with 0 but printed none of its health
    // phrases (cut-short output, a localized text). Only its own words are evidence.
    return dismUnavailable(app, ps.output);
  }
  if (exitZero && noCorruption) {
    return outcome(kOK, app.t("Хранилище компонентов Windows: повреждений не обнаружено",
                              "Windows component store: no corruption detected"));
  }
  CheckResult r = outcome(kWarn,
                          app.t("DISM сообщил о возможной проблеме компонентов Windows",
                                "DISM reported a possible Windows component issue"),
                          truncate(oneLine(ps.output), 700));
  r.Explanation = app.t("Повреждения системных компонентов могут влиять на драйверы, службы и функции Windows.",
                        "System component corruption can affect drivers, services and Windows features.");
  r.Recommendation = app.t(
      "Используйте штатные средства восстановления Windows или обратитесь в поддержку. Checker сам ничего не "
      "восстанавливает.",
      "Use Windows' built-in repair tools or contact support. The checker does not repair anything automatically.");
  return r;
}

CheckResult checkWindowsEnvironment(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kServicesScript, 10s);
  std::string technical = oneLine(ps.output);
  if (!ps.error.empty() || !hasServiceList(ps.output)) {
    return outcome(kInfo,
                   app.t("Не удалось полностью проверить системные службы и политики",
                         "Windows services and policies could not be fully checked"),
                   std::move(technical));
  }

  // Win32_Service leaves out, for a standard user, services whose security
  // descriptor refuses that user (WaaSMedicSvc on a default Windows); their
  // registry keys stay readable.
  std::string line = ps.output;
  if (!app.admin) {
    std::vector<std::string> asked;
    std::string rebuilt = withRegistryStartModes(ps.output, asked);
    if (!rebuilt.empty()) {
      line = std::move(rebuilt);
      std::string names;
      for (const std::string& name : asked) names += (names.empty() ? "" : ",") + name;
      technical = oneLine(line) + "; Source=registry(" + names + ")";
    }
  }

  const std::string lower = toLowerUnicode(line);
  std::size_t changes = 0;
  for (std::string_view marker : kChangeMarkers) changes += countOccurrences(lower, marker);

  if (changes >= 2) {
    CheckResult r = outcome(kWarn,
                            app.t("Обнаружено несколько изменённых системных служб или политик",
                                  "Several modified Windows services or policies were detected"),
                            std::move(technical));
    r.Explanation = app.t(
        "Такие изменения встречаются после твиков, кастомных сборок Windows или ручной настройки служб и могут влиять "
        "на совместимость.",
        "These changes can appear after Windows tweaks, custom builds, or manual service configuration and may affect "
        "compatibility.");
    r.Recommendation = app.t(
        "Не включайте и не отключайте службы вслепую. Сохраните отчёт и проверяйте изменения по конкретному пункту.",
        "Do not enable or disable services blindly. Save the report and review changes item by item.");
    return r;
  }
  if (changes == 1) {
    CheckResult r = outcome(kInfo,
                            app.t("Найдено одно нестандартное изменение службы/политики",
                                  "One non-default service/policy change was detected"),
                            std::move(technical));
    r.Explanation = app.t("Это не обязательно проблема, но изменение будет видно в отчёте.",
                          "This is not necessarily a problem, but the change is recorded in the report.");
    return r;
  }
  return outcome(kOK, app.t("Критичных изменений не обнаружено", "No significant modifications detected"),
                 std::move(technical));
}

}  // namespace kv

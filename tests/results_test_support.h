// Shared pieces of the results tests: expected texts written with colour marks, and a small two-language result list
// that looks like a real scan.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"
#include "results/results.h"
#include "run/app.h"
#include "test_support.h"

namespace kv::test {

// Expected output is written with colour marks: "⟦33;1|text⟧". With colours on a
// mark becomes "\x1b[33;1m" + text + "\x1b[0m"; with colours off only the text stays.
inline std::string renderMarks(std::string_view marked, bool colorsOn) {
  static constexpr std::string_view open = "⟦";
  static constexpr std::string_view close = "⟧";
  std::string out;
  std::size_t pos = 0;
  while (pos < marked.size()) {
    const std::size_t start = marked.find(open, pos);
    if (start == std::string_view::npos) {
      out.append(marked.substr(pos));
      break;
    }
    out.append(marked.substr(pos, start - pos));
    const std::size_t bar = marked.find('|', start);
    const std::size_t end = marked.find(close, start);
    const std::string_view code = marked.substr(start + open.size(), bar - start - open.size());
    const std::string_view text = marked.substr(bar + 1, end - bar - 1);
    if (colorsOn) {
      out.append("\x1b[").append(code).append("m").append(text).append("\x1b[0m");
    } else {
      out.append(text);
    }
    pos = end + close.size();
  }
  return out;
}

// One result in both languages.
struct TwoLanguageResult {
  std::string id;
  std::string titleRu, titleEn;
  std::string categoryRu, categoryEn;
  Status status = kInfo;
  std::string valueRu, valueEn;
  std::string explanationRu, explanationEn;
  std::string recommendationRu, recommendationEn;
  std::string technical;
  bool stateOn = false;  // what the check sets on an INFO outcome that says something is on
  Facts facts = {};      // what the check read; a Windows name given is replaced by the shown value
};

inline CheckResult inLanguage(const TwoLanguageResult& r, std::string_view lang) {
  const bool en = lang == "en";
  CheckResult out;
  out.ID = r.id;
  out.Title = en ? r.titleEn : r.titleRu;
  out.Category = en ? r.categoryEn : r.categoryRu;
  out.Status = r.status;
  out.DetectedValue = en ? r.valueEn : r.valueRu;
  out.Explanation = en ? r.explanationEn : r.explanationRu;
  out.Recommendation = en ? r.recommendationEn : r.recommendationRu;
  out.Technical = r.technical;
  out.StateOn = r.stateOn;
  out.facts = r.facts;
  if (!out.facts.windowsName.empty()) out.facts.windowsName = out.DetectedValue;
  return out;
}

// Eight results in an order that exercises the grouping: a "System" result comes
// back after two other categories, the key facts are not in scan order, an INFO
// result of a row without a problem rule comes between them, one title is exactly
// 34 characters long.
inline const std::vector<TwoLanguageResult>& sampleScan() {
  static const std::vector<TwoLanguageResult> rows = {
      {"system.windows-version", "Версия Windows", "Windows version/build", "Система", "System", kOK,
       "Windows 11 Pro 23H2 (сборка 22631)", "Windows 11 Pro 23H2 (build 22631)", "", "", "", "",
       "ProductName=Windows 10 Pro; CurrentBuild=22631", false,
       Facts{.windows = WindowsRelease::Windows11, .windowsName = "shown"}},
      {"system.admin", "Права администратора", "Administrator rights", "Система", "System", kWarn,
       "Нет прав администратора", "Not running as administrator", "Часть проверок требует прав администратора.",
       "Some checks need elevation.",
       "Перезапустите программу от имени администратора.\nЩёлкните по ней правой кнопкой и выберите запуск от "
       "имени администратора.",
       "Restart the program as administrator.\nRight-click it and choose Run as administrator.", "IsInRole=False"},
      {"virt.hypervisor-present", "Активный гипервизор Windows", "Windows hypervisor", "Виртуализация",
       "Virtualization", kInfo, "Гипервизор активен", "Hypervisor is active", "", "", "", "", "HypervisorPresent=True",
       true},
      {"security.tpm", "TPM", "TPM status", "Безопасность", "Security", kError, "", "",
       "Не удалось прочитать состояние TPM.", "The TPM state could not be read.", "", "", "timeout"},
      {"system.ram", "Оперативная память", "RAM amount", "Система", "System", kInfo, "16 ГБ", "16 GB", "", "", "", "",
       ""},
      {"virt.vbs", "VBS / Core Isolation", "VBS / Core Isolation", "Виртуализация", "Virtualization", kInfo,
       "Включена в настройках,\nно сейчас  не запущена", "Configured but\r\n  not currently\trunning",
       "VBS настроена, но сейчас не работает.", "VBS is configured but not running now.",
       "Ничего делать не нужно, пока этого не требует игра.", "Nothing to do unless a game asks for it.",
       "VirtualizationBasedSecurityStatus=1", true, Facts{.vbs = ProtectionState::Configured}},
      {"virt.wsl", "Windows Subsystem for Linux (WSL2)", "Windows Subsystem for Linux (WSL2)", "Компоненты Windows",
       "Windows features", kOK, "Отключено", "Disabled", "", "", "", "", "State=Disabled"},
      {"overlay.discord", "Discord", "Discord", "Оверлеи и фоновые приложения", "Overlays and background apps", kInfo,
       "Запущен: Discord.exe", "Running: Discord.exe", "", "", "", "", "Discord.exe"},
  };
  return rows;
}

inline App makeApp(std::string_view lang, bool noColor, const std::vector<TwoLanguageResult>& rows,
                   std::string input = "") {
  App app;
  app.lang = std::string(lang);
  app.noColor = noColor;
  for (const TwoLanguageResult& r : rows) app.results.push_back(inLanguage(r, lang));
  app.reader = std::make_shared<LineReader>(LineReader::fromText(std::move(input)));
  app.findings = buildFindings(app);
  return app;
}

}  // namespace kv::test

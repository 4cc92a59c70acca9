// Windows build, elevation, memory, AES instructions and the system disk's partition
// style.
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "checks/checks.h"
#include "checks/outcome.h"
#include "checks/scripts.h"
#include "platform/cpuid.h"
#include "platform/format.h"
#include "platform/unicode.h"
#include "powershell/json_record.h"
#include "powershell/runner.h"
#include "powershell/text.h"

namespace kv {
namespace {

using scripts::kDiskScript;
using scripts::kInstalledRamScript;
using scripts::kRamScript;
using scripts::kWindowsVersionScript;

using namespace std::chrono_literals;

constexpr std::uint64_t kEightGiB = 8ULL * 1024 * 1024 * 1024;

// The Windows NT CurrentVersion values the version check reads.
struct data {
  std::string ProductName;
  std::string DisplayVersion;
  std::string CurrentBuild;
  JsonAny UBR;  // a number on real machines, but kept as whatever JSON gives
  std::string EditionID;
};

std::array<JsonField, 5> fieldsOf(data& rec) {
  return {{
      {"ProductName", &rec.ProductName},
      {"DisplayVersion", &rec.DisplayVersion},
      {"CurrentBuild", &rec.CurrentBuild},
      {"UBR", &rec.UBR},
      {"EditionID", &rec.EditionID},
  }};
}

// The builds of Windows 10 (10240, its first release, to 21999) and Windows 11
// (22000 on); a build of more than five digits is none Windows has had.
constexpr long long kFirstWindows10Build = 10240;
constexpr long long kFirstWindows11Build = 22000;
constexpr long long kLastBuild = 99999;

// CurrentBuild as Windows writes it: decimal digits only (no sign, no white space),
// from 1 to kLastBuild. Nothing for any other text.
std::optional<long long> parseBuildNumber(std::string_view s) {
  if (s.empty() || s.size() > 5) return std::nullopt;
  long long value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kLastBuild) return std::nullopt;
  return value;
}

// The script prints the rounded amount with a point; a comma (older scripts, the
// user's culture) is taken as one too. A text that is not a number reads as 0.
double parseGigabytes(std::string text) {
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  std::string_view s = text;
  if (!s.empty() && s.front() == '+') {  // from_chars takes a minus sign only
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) return 0;
  }
  double value = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), value);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return 0;
  return value;
}

// Decimal digits only (no sign), within 64 bits; anything else is no byte count.
bool parseByteCount(std::string_view s, std::uint64_t& out) {
  const auto res = std::from_chars(s.data(), s.data() + s.size(), out);
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// Bytes as GiB rounded to one decimal: "8" when whole, else "8.5" with the given
// separator.
std::string gibibytesText(std::uint64_t bytes, char separator) {
  const long long tenths = std::llround(static_cast<double>(bytes) / 1073741824.0 * 10.0);
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) {
    text += separator;
    text += std::to_string(tenths % 10);
  }
  return text;
}

}  // namespace

CheckResult checkWindowsVersion(const RunContext& app) {
  data rec;
  const auto fields = fieldsOf(rec);
  const std::string err = psJSON(kWindowsVersionScript, fields, 5s);
  if (!err.empty()) {
    CheckResult r =
        outcome(kError, app.t("Не удалось определить версию Windows", "Could not detect Windows version"), err);
    r.Recommendation = app.t("Сохраните отчёт: эта проверка завершилась с ошибкой, остальные проверки продолжаются.",
                             "Save the report: this check failed, but the rest of the scan continues.");
    return r;
  }

  // A build that is no number Windows writes tells nothing: the row is the failed
  // query's, not an OK for a version it cannot name.
  const std::optional<long long> buildNumber = parseBuildNumber(rec.CurrentBuild);
  if (!buildNumber) {
    CheckResult r = outcome(kError, app.t("Не удалось определить версию Windows", "Could not detect Windows version"),
                            "CurrentBuild=" + rec.CurrentBuild);
    r.Recommendation = app.t("Сохраните отчёт: эта проверка завершилась с ошибкой, остальные проверки продолжаются.",
                             "Save the report: this check failed, but the rest of the scan continues.");
    return r;
  }
  const long long build = *buildNumber;

  std::string name(trimSpace(rec.ProductName));
  if (!rec.DisplayVersion.empty()) name += " " + rec.DisplayVersion;
  const std::string buildText = formatText("%s.%v", rec.CurrentBuild, formatAny(rec.UBR));
  // Windows 11 still calls itself "Windows 10" in ProductName; its builds start at 22000.
  if (build >= kFirstWindows11Build) {
    const std::size_t at = name.find("Windows 10");
    if (at != std::string::npos) name.replace(at, std::string_view("Windows 10").size(), "Windows 11");
  }
  std::string shown = formatText(app.t("%s · сборка %s", "%s · build %s"), name, buildText);
  std::string technical = formatText("EditionID=%s", rec.EditionID);
  Facts facts;
  if (build >= kFirstWindows10Build) {
    facts.windows = build >= kFirstWindows11Build ? WindowsRelease::Windows11 : WindowsRelease::Windows10;
    facts.windowsName = shown;
  }

  if (build <= 19044) {
    CheckResult r = outcome(kWarn, std::move(shown), std::move(technical));
    r.facts = std::move(facts);
    r.Explanation =
        app.t("Установлена старая сборка Windows, из-за этого часть современных компонентов может работать иначе.",
              "An older Windows build is installed, so some modern components may behave differently.");
    r.Recommendation = app.t("Проверьте обновления Windows и используйте поддерживаемую сборку Windows 10/11.",
                             "Check Windows Update and use a supported Windows 10/11 build.");
    return r;
  }
  CheckResult r = outcome(kOK, std::move(shown), std::move(technical));
  r.facts = std::move(facts);
  return r;
}

CheckResult checkAdmin(const RunContext& app) {
  if (app.admin) {
    return outcome(kOK, app.t("Запущено от имени администратора", "Running as administrator"));
  }
  CheckResult r = outcome(kWarn, app.t("Нет прав администратора", "Administrator rights are not available"), "", true);
  r.Explanation = app.t("Некоторые системные параметры Windows доступны только процессу с повышенными правами.",
                        "Some Windows system parameters are available only to an elevated process.");
  r.Recommendation =
      app.t("Для максимально точной проверки закройте программу и запустите её через «Запуск от имени администратора».",
            "For the most accurate scan, close the program and run it as administrator.");
  return r;
}

CheckResult checkRAM(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kRamScript, 6s);
  const std::string printed(trimSpace(ps.output));
  const double amount = parseGigabytes(printed);
  // A negative, zero, infinite or not-a-number amount says nothing about the memory:
  // it is treated like a failed query.
  if (!ps.error.empty() || !std::isfinite(amount) || amount <= 0) {
    return outcome(kError, app.t("Не удалось определить объём RAM", "Could not detect RAM amount"), oneLine(ps.output));
  }
  std::string shown = formatText(app.t("%s ГБ", "%s GB"), printed);
  if (amount < 8) {
    // Windows may use less than is installed, so an 8 GB PC reads about 7.8 here.
    // Whether 8 GiB or more is installed decides the outcome.
    const PowerShellResult installed = runPowerShell(kInstalledRamScript, 6s);
    std::uint64_t bytes = 0;
    if (installed.error.empty() && parseByteCount(trimSpace(installed.output), bytes) && bytes >= kEightGiB) {
      const char separator = contains(printed, ",") ? ',' : '.';
      return outcome(
          kOK,
          shown + formatText(app.t(" (установлено: %s ГБ)", " (installed: %s GB)"), gibibytesText(bytes, separator)),
          "Installed=" + std::to_string(bytes));
    }
    CheckResult r = outcome(kWarn, std::move(shown));
    r.Explanation = app.t("Объём оперативной памяти меньше 8 ГБ.", "The system has less than 8 GB of RAM.");
    r.Recommendation = app.t(
        "Закройте лишние программы перед запуском тяжёлых приложений. Для современных игр обычно желательно 8 ГБ или "
        "больше.",
        "Close unnecessary apps before running demanding software. 8 GB or more is generally recommended for modern "
        "games.");
    return r;
  }
  return outcome(kOK, std::move(shown));
}

CheckResult checkCPUAES(const RunContext& app) {
  if (cpuSupportsAES()) {
    return outcome(kOK, app.t("AES-NI поддерживается процессором", "AES-NI is supported by the CPU"));
  }
  CheckResult r = outcome(kWarn, app.t("AES-NI не обнаружен", "AES-NI was not detected"));
  r.Explanation = app.t("Некоторые приложения используют аппаратные AES-инструкции процессора.",
                        "Some applications use the CPU's hardware AES instructions.");
  r.Recommendation = app.t("Это аппаратная возможность процессора и обычно не включается отдельной настройкой Windows.",
                           "This is a CPU hardware capability and usually cannot be enabled with a Windows setting.");
  return r;
}

CheckResult checkDiskPartition(const RunContext& app) {
  const PowerShellResult ps = runPowerShell(kDiskScript, 7s);
  if (!ps.error.empty()) {
    return outcome(kInfo, app.t("Не удалось определить", "Could not detect"), oneLine(ps.output));
  }
  // The trimmed answer is matched against GPT and MBR without regard to letter case.
  // That is the same test as upper-casing it and comparing exactly, because the only
  // characters that fold to G, P, T, M, B or R are those letters in either case.
  const std::string_view style = trimSpace(ps.output);
  if (equalFold(style, "GPT")) {
    return outcome(kOK, "GPT");
  }
  if (equalFold(style, "MBR")) {
    CheckResult r = outcome(kInfo, "MBR");
    r.Explanation = app.t(
        "Системный диск использует MBR. Это не ошибка само по себе, но некоторые UEFI/Secure Boot сценарии требуют "
        "GPT.",
        "The system disk uses MBR. This is not an error by itself, but some UEFI/Secure Boot scenarios require GPT.");
    r.Recommendation = app.t(
        "Не преобразовывайте MBR в GPT только ради checker'а. Сначала убедитесь, что это действительно требуется.",
        "Do not convert MBR to GPT just for the checker. Confirm that it is actually required first.");
    return r;
  }
  return outcome(kInfo, app.t("Не удалось определить тип разметки", "Partition style could not be determined"),
                 oneLine(ps.output));
}

}  // namespace kv

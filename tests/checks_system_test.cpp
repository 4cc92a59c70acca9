// Windows version, elevation, memory, AES and disk checks, driven by canned
// PowerShell answers.
#include <gtest/gtest.h>

#include <cctype>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "check_expect.h"
#include "checks/checks.h"
#include "fake_powershell.h"
#include "platform/cpuid.h"
#include "simulated_pc/scripts.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::Expected;
using test::Row;
using test::Texts;

// ---------------------------------------------------------------- checkAdmin

TEST(CheckAdmin, FollowsTheElevationFlagWithoutPowerShell) {
  // Each language block holds the shown value, the reason and the advice, in that order. An
  // elevated run has nothing to explain, so its last two texts are empty in both languages.
  const Expected elevated{"OK", {"Running as administrator", "", ""}, {"Запущено от имени администратора", "", ""}, ""};
  const Expected limited{
      "WARN",
      {"Administrator rights are not available",
       "Some Windows system parameters are available only to an elevated process.",
       "For the most accurate scan, close the program and run it as administrator."},
      {"Нет прав администратора",
       "Некоторые системные параметры Windows доступны только процессу с повышенными правами.",
       "Для максимально точной проверки закройте программу и запустите её через «Запуск от имени администратора»."},
      "",
      true};
  for (std::string_view lang : test::kLanguages) {
    for (bool admin : {true, false}) {
      // The trace names both the language and the flag, so a failure inside the shared comparison
      // can be tied to one combination of the two loops.
      SCOPED_TRACE(std::string(lang) + (admin ? " elevated" : " not elevated"));
      test::FakePowerShell ps;  // no answers: any script would fail the test
      // The elevation flag is handed in through the context, so the expected outcome depends on
      // the loop variable and not on whether the test process itself runs elevated.
      test::expectResult(checkAdmin(test::appFor(lang, admin)), admin ? elevated : limited, lang);
      EXPECT_TRUE(ps.calls().empty());
    }
  }
}

// ---------------------------------------------------------------- checkWindowsVersion

// The facts of a version shown as `en`: Windows 10 from build 10240, Windows 11 from
// build 22000 on, the shown text as the name; none for a build before Windows 10.
Facts versionFacts(const std::string& en) {
  // Only the English text is searched, since the Russian one says "сборка". A text without "build
  // " yields empty facts instead of a failure.
  const std::size_t at = en.find("build ");
  if (at == std::string::npos) return {};
  // The 6 skips the five letters of "build" and the space after them, so i lands on the first
  // digit: for "build 22631.4317" it points at the 2.
  std::size_t i = at + 6;
  long long build = 0;
  std::size_t digits = 0;
  // The cast keeps isdigit defined for bytes above 127, which UTF-8 text contains. Stopping after
  // ten digits keeps the sum well inside a long long; a longer number then leaves a digit where
  // the point is expected and is refused by the check after the loop.
  while (i < en.size() && std::isdigit(static_cast<unsigned char>(en[i])) && digits < 10) {
    // The sum grows one decimal place per digit: 2, 22, 226, 2263, 22631. The index moves on in
    // the same expression, so after the loop it stands on the first character that was not taken.
    build = build * 10 + (en[i++] - '0');
    ++digits;
  }
  // The shown build is "<CurrentBuild>.<UBR>": anything else after the digits means
  // CurrentBuild was no number.
  if (build < 10240 || build > 99999 || i >= en.size() || en[i] != '.') return {};
  // The limit is written as above 21999, so 22000 is the first build reported as Windows 11.
  // "build 21999.4317" gives Windows 10, "build 22000.1" gives Windows 11, and "build 19041.1.5"
  // still gives Windows 10 because only the character right after the build is examined.
  return Facts{.windows = build > 21999 ? WindowsRelease::Windows11 : WindowsRelease::Windows10,
               .windowsName = "shown"};
}

// The facts are worked out from the English text, so a row cannot state a build in its text and a
// different one in its facts. The Russian text is not parsed and has to be kept in step by hand.
Expected versionOK(const std::string& en, const std::string& ru, const std::string& technical) {
  Expected e{"OK", {en, "", ""}, {ru, "", ""}, technical};
  e.facts = versionFacts(en);
  return e;
}

// An old build is a warning, yet the release is still known: 19044.2965 carries Windows 10 facts
// beside the WARN status. Build 10239.0 gets the same warning with empty facts, because
// versionFacts accepts nothing below 10240.
Expected versionOld(const std::string& en, const std::string& ru, const std::string& technical) {
  Expected e{"WARN",
             {en, "An older Windows build is installed, so some modern components may behave differently.",
              "Check Windows Update and use a supported Windows 10/11 build."},
             {ru, "Установлена старая сборка Windows, из-за этого часть современных компонентов может работать иначе.",
              "Проверьте обновления Windows и используйте поддерживаемую сборку Windows 10/11."},
             technical};
  e.facts = versionFacts(en);
  return e;
}

// The facts stay at their defaults here: a version that could not be read must not claim any
// release. Technical is the one part that differs between the failures, for example
// "CurrentBuild=22631a" or "no data".
Expected versionFailed(const std::string& technical) {
  return Expected{"ERROR",
                  {"Could not detect Windows version", "",
                   "Save the report: this check failed, but the rest of the scan continues."},
                  {"Не удалось определить версию Windows", "",
                   "Сохраните отчёт: эта проверка завершилась с ошибкой, остальные проверки продолжаются."},
                  technical};
}

// The build is placed inside quotes and the UBR is not, so "null" becomes a JSON null and "4317.5"
// a JSON number. Nothing is escaped and an empty UBR would leave invalid JSON, so rows that need a
// missing key, a tab or a UBR given as text write their JSON out in full.
std::string versionJson(const std::string& product, const std::string& display, const std::string& build,
                        const std::string& ubr) {
  return R"({"ProductName":")" + product + R"(","DisplayVersion":")" + display + R"(","CurrentBuild":")" + build +
         R"(","UBR":)" + ubr + R"(,"EditionID":"Professional"})";
}

// The limits are tested from both sides: 19044 is old and 19045 current, 21999 keeps its name and
// 22000 is renamed, 99999 is read and 100000 refused. When changing a limit in the check, move
// both rows of the pair.
TEST(CheckWindowsVersion, Outcomes) {
  // This is the Technical text that belongs to the fixed EditionID in versionJson; the two have to
  // change together. Rows with their own JSON spell out their edition instead.
  const std::string pro = "EditionID=Professional";
  // A row holds its name, the printed output, the runner's error and the expected outcome. The
  // shown text joins product, display version and "build.UBR"; an empty display version leaves no
  // double space. Where the display version is " 23H2", its own blank is kept and two blanks
  // appear in the expected text.
  const Row rows[] = {
      {"Windows 11 still named Windows 10 in the registry", versionJson("Windows 10 Pro", "23H2", "22631", "4317"), "",
       versionOK("Windows 11 Pro 23H2 · build 22631.4317", "Windows 11 Pro 23H2 · сборка 22631.4317", pro)},
      {"21999 keeps the name", versionJson("Windows 10 Pro", "23H2", "21999", "4317"), "",
       versionOK("Windows 10 Pro 23H2 · build 21999.4317", "Windows 10 Pro 23H2 · сборка 21999.4317", pro)},
      {"22000 is renamed", versionJson("Windows 10 Home", "21H2", "22000", "1"), "",
       versionOK("Windows 11 Home 21H2 · build 22000.1", "Windows 11 Home 21H2 · сборка 22000.1", pro)},
      {"only the first Windows 10 is renamed", versionJson("Windows 10 Windows 10", "", "22631", "1"), "",
       versionOK("Windows 11 Windows 10 · build 22631.1", "Windows 11 Windows 10 · сборка 22631.1", pro)},
      {"19044 is old", versionJson("Windows 10 Pro", "21H2", "19044", "2965"), "",
       versionOld("Windows 10 Pro 21H2 · build 19044.2965", "Windows 10 Pro 21H2 · сборка 19044.2965", pro)},
      {"19045 is current", versionJson("Windows 10 Pro", "22H2", "19045", "3803"), "",
       versionOK("Windows 10 Pro 22H2 · build 19045.3803", "Windows 10 Pro 22H2 · сборка 19045.3803", pro)},
      {"build 1 is old", versionJson("Windows 10 Pro", "", "1", "0"), "",
       versionOld("Windows 10 Pro · build 1.0", "Windows 10 Pro · сборка 1.0", pro)},
      {"10239 is old and no Windows 10", versionJson("Windows 10 Pro", "", "10239", "0"), "",
       versionOld("Windows 10 Pro · build 10239.0", "Windows 10 Pro · сборка 10239.0", pro)},
      {"10240 is the first Windows 10", versionJson("Windows 10 Pro", "", "10240", "0"), "",
       versionOld("Windows 10 Pro · build 10240.0", "Windows 10 Pro · сборка 10240.0", pro)},
      {"99999 is the last build read", versionJson("Windows 10 Pro", "", "99999", "1"), "",
       versionOK("Windows 11 Pro · build 99999.1", "Windows 11 Pro · сборка 99999.1", pro)},
      // A build Windows does not write tells nothing: the failed query's outcome.
      {"100000 is no Windows build", versionJson("Windows 10 Pro", "", "100000", "1"), "",
       versionFailed("CurrentBuild=100000")},
      {"a plus sign is not Windows' form", versionJson("Windows 10 Pro", "", "+19000", "0"), "",
       versionFailed("CurrentBuild=+19000")},
      {"empty build", versionJson("Windows 10 Pro", "", "", "4317"), "", versionFailed("CurrentBuild=")},
      {"non-numeric build", versionJson("Windows 10 Pro", "", "22631a", "4317"), "",
       versionFailed("CurrentBuild=22631a")},
      {"white space in the build is not a number", versionJson("Windows 10 Pro", "", " 19000", "1"), "",
       versionFailed("CurrentBuild= 19000")},
      {"negative build", versionJson("Windows 10 Pro", "", "-19000", "1"), "", versionFailed("CurrentBuild=-19000")},
      {"build beyond 64 bits", versionJson("Windows 10 Pro", "", "99999999999999999999", "1"), "",
       versionFailed("CurrentBuild=99999999999999999999")},
      {"no build at all", R"({"ProductName":"Windows 10 Pro"})", "", versionFailed("CurrentBuild=")},
      {"missing UBR prints <nil>; product trimmed, display version kept as is",
       R"({"ProductName":"  Windows 10 Pro \t","DisplayVersion":" 23H2","CurrentBuild":"22631","EditionID":"Core"})",
       "",
       versionOK("Windows 11 Pro  23H2 · build 22631.<nil>", "Windows 11 Pro  23H2 · сборка 22631.<nil>",
                 "EditionID=Core")},
      {"UBR as text and as a fraction, keys in other case",
       R"({"productname":"Windows 10 Pro","displayversion":"","currentbuild":"19041","ubr":"1.5","editionid":null})",
       "", versionOld("Windows 10 Pro · build 19041.1.5", "Windows 10 Pro · сборка 19041.1.5", "EditionID=")},
      {"UBR null", versionJson("Windows 10 Pro", "", "22631", "null"), "",
       versionOK("Windows 11 Pro · build 22631.<nil>", "Windows 11 Pro · сборка 22631.<nil>", pro)},
      {"UBR with a fraction", versionJson("Windows 10 Pro", "", "19045", "4317.5"), "",
       versionOK("Windows 10 Pro · build 19045.4317.5", "Windows 10 Pro · сборка 19045.4317.5", pro)},
      {"no data", "", "", versionFailed("no data")},
      {"null is no data", "null", "", versionFailed("no data")},
      {"runner error keeps its text and the folded output", "Get-ItemProperty : denied\r\n  line 2", "exit status 1",
       versionFailed("exit status 1: Get-ItemProperty : denied line 2")},
      {"timeout with no output", "", "timeout", versionFailed("timeout: ")},
  };
  // The rows share one script and one limit of 5 seconds; they differ only in what the fake prints
  // and which error it returns.
  test::runRows(rows, {simpc::kWindowsVersionScript, 5s, true}, checkWindowsVersion, true);
}

// These outputs come from a successful run but do not fit the expected object: an array, a build
// given as a number, and NULL in capitals. Lower-case null is different, as the table above
// expects "no data" for it.
TEST(CheckWindowsVersion, DecodingErrorsAreFailures) {
  // The decoder's own text lands in Technical unchanged.
  const char* outputs[] = {
      R"([{"ProductName":"Windows 10 Pro"},{"ProductName":"Windows 10 Pro"}])",
      R"({"ProductName":"Windows 10 Pro","CurrentBuild":22631})",  // a number where a text belongs
      "NULL",
  };
  for (const char* output : outputs) {
    SCOPED_TRACE(output);
    // A new fake for each output keeps the answers apart, so one pass cannot be served by the
    // answer of the pass before.
    test::FakePowerShell ps;
    ps.onJSON(simpc::kWindowsVersionScript, 5s, output);
    // One language is enough here, since the translated failure texts are already compared in full
    // by the table test.
    const CheckResult r = checkWindowsVersion(test::appFor("en", true));
    EXPECT_EQ(r.Status, kError);
    EXPECT_EQ(r.DetectedValue, "Could not detect Windows version");
    // The decoder's wording is not pinned down, so a change in its messages does not break this
    // test. It is enough that some text arrives.
    EXPECT_NE(r.Technical, "");
    // This separates an answer that could not be decoded from one that held no data; without it, a
    // check that swallowed the decoding error would pass.
    EXPECT_NE(r.Technical, "no data");
  }
}

// ---------------------------------------------------------------- checkRAM

Expected ramOK(const std::string& printed) {
  // Only the unit is translated. The number appears as PowerShell printed it, with its comma or
  // point and without the blanks around it: " 31,9 " is shown as "31,9 GB".
  return Expected{"OK", {printed + " GB", "", ""}, {printed + " ГБ", "", ""}, ""};
}

// This outcome also covers a usable amount below 8 whose second query failed or gave no whole byte
// count. Technical stays empty in that case too, so the report does not show that the second query
// failed.
Expected ramLow(const std::string& printed) {
  return Expected{
      "WARN",
      {printed + " GB", "The system has less than 8 GB of RAM.",
       "Close unnecessary apps before running demanding software. 8 GB or more is generally recommended for "
       "modern games."},
      {printed + " ГБ", "Объём оперативной памяти меньше 8 ГБ.",
       "Закройте лишние программы перед запуском тяжёлых приложений. Для современных игр обычно желательно 8 "
       "ГБ или больше."},
      ""};
}

// Technical carries the printed output with its white space folded, not the runner's error: a
// timeout after "7,9" gives "7,9", and a timeout with nothing printed gives an empty text. The
// version check differs, as it puts the error in front.
Expected ramFailed(const std::string& technical) {
  return Expected{
      "ERROR", {"Could not detect RAM amount", "", ""}, {"Не удалось определить объём RAM", "", ""}, technical};
}

// An 8 GB PC: the usable amount as printed, then what is installed.
Expected ramInstalled(const std::string& printed, const std::string& installedEn, const std::string& installedRu,
                      const std::string& bytes) {
  // The shown amounts are rounded for reading, while Technical keeps the exact byte count, so the
  // decision can be retraced from the report.
  return Expected{"OK",
                  {printed + " GB (installed: " + installedEn + " GB)", "", ""},
                  {printed + " ГБ (установлено: " + installedRu + " ГБ)", "", ""},
                  "Installed=" + bytes};
}

// This check may run two scripts, so its rows need a second, optional answer that the common Row
// type is not used for here.
struct RamRow {
  const char* name;
  std::string output;
  // The error of the first query, empty when it succeeded. A value here makes the whole check fail
  // even when the output holds a usable number.
  std::string error;
  // The installed-memory answer; without one the check must not ask.
  std::optional<PowerShellResult> installed;
  Expected want;
};

// The first query gives the usable gigabytes. Below 8 the check asks for the installed bytes,
// since a PC with 8 GB fitted may report 7.9 usable and should not be warned.
TEST(CheckRAM, Outcomes) {
  // 8589934592 is 8 x 1024 x 1024 x 1024, the smallest installed amount that turns the warning
  // into OK.
  const PowerShellResult eightGiB{"8589934592", ""};
  // The installed amount is compared in bytes before it is rounded: 8589934591 would print as 8
  // but is still low. For display, 9126805504 / 1073741824 is 8.5, 9620726743 is about 8.96 and
  // becomes 9 without a decimal, and 9599251906 is about 8.94 and becomes 8.9. The separator
  // follows the usable amount, so "7,5" leads to "8,5" in both languages, while a plain "7" leads
  // to "8.5".
  const RamRow rows[] = {
      // Below 8: what is installed decides.
      {"8 GB installed, comma", "7,9", "", eightGiB, ramInstalled("7,9", "8", "8", "8589934592")},
      {"8 GB installed, point, CR LF", "7.8\r\n", "", eightGiB, ramInstalled("7.8", "8", "8", "8589934592")},
      {"installed answer with blanks around", "7,8", "", PowerShellResult{" 8589934592 \r\n", ""},
       ramInstalled("7,8", "8", "8", "8589934592")},
      {"8.5 GiB keeps the comma of the usable amount", "7,5", "", PowerShellResult{"9126805504", ""},
       ramInstalled("7,5", "8,5", "8,5", "9126805504")},
      {"8.5 GiB with a point", "7.5", "", PowerShellResult{"9126805504", ""},
       ramInstalled("7.5", "8.5", "8.5", "9126805504")},
      {"no separator in the usable amount: a point", "7", "", PowerShellResult{"9126805504", ""},
       ramInstalled("7", "8.5", "8.5", "9126805504")},
      {"8.96 GiB rounds to a whole 9", "7.9", "", PowerShellResult{"9620726743", ""},
       ramInstalled("7.9", "9", "9", "9620726743")},
      {"8.94 GiB rounds down", "7.9", "", PowerShellResult{"9599251906", ""},
       ramInstalled("7.9", "8.9", "8.9", "9599251906")},
      {"one byte short of 8 GiB", "7,9", "", PowerShellResult{"8589934591", ""}, ramLow("7,9")},
      {"4 GB installed", "3,8", "", PowerShellResult{"4294967296", ""}, ramLow("3,8")},
      {"installed query timed out", "7,9", "", PowerShellResult{"", "timeout"}, ramLow("7,9")},
      {"installed query failed after a good number", "7,9", "", PowerShellResult{"8589934592", "exit status 1"},
       ramLow("7,9")},
      {"installed query printed nothing", "7,9", "", PowerShellResult{"", ""}, ramLow("7,9")},
      {"installed as a fraction", "7,9", "", PowerShellResult{"8589934592.5", ""}, ramLow("7,9")},
      {"installed in exponent form", "7,9", "", PowerShellResult{"8.589934592E+09", ""}, ramLow("7,9")},
      {"installed negative", "7,9", "", PowerShellResult{"-8589934592", ""}, ramLow("7,9")},
      {"installed with a plus sign", "7,9", "", PowerShellResult{"+8589934592", ""}, ramLow("7,9")},
      {"installed beyond 64 bits", "7,9", "", PowerShellResult{"99999999999999999999", ""}, ramLow("7,9")},
      {"installed as two lines", "7,9", "", PowerShellResult{"4294967296\r\n4294967296", ""}, ramLow("7,9")},
      {"half a gigabyte", "0,5", "", PowerShellResult{"536870912", ""}, ramLow("0,5")},
      {"explicit plus sign", "+4", "", PowerShellResult{"4294967296", ""}, ramLow("+4")},
      // 8 or more: nothing more is asked.
      {"exactly 8", "8", "", std::nullopt, ramOK("8")},
      {"plenty", " 31,9 ", "", std::nullopt, ramOK("31,9")},
      // Not a finite amount above 0: no evidence, the failure outcome.
      {"zero", "0", "", std::nullopt, ramFailed("0")},
      {"negative", "-3", "", std::nullopt, ramFailed("-3")},
      {"minus sixteen", "-16", "", std::nullopt, ramFailed("-16")},
      {"not a number", "nan", "", std::nullopt, ramFailed("nan")},
      {"infinity", "inf", "", std::nullopt, ramFailed("inf")},
      {"hexadecimal", "0x10", "", std::nullopt, ramFailed("0x10")},
      {"a word", "Unknown", "", std::nullopt, ramFailed("Unknown")},
      {"number with a unit", "7.9 GB", "", std::nullopt, ramFailed("7.9 GB")},
      {"two separators", "1,5,3", "", std::nullopt, ramFailed("1,5,3")},
      {"beyond double range", "1e400", "", std::nullopt, ramFailed("1e400")},
      // Nothing printed was shown as OK " GB"; now the runner's "no output" error.
      {"empty", "", "", std::nullopt, ramFailed("")},
      {"white space only", "\r\n  ", "", std::nullopt, ramFailed("")},
      {"two lines folded into Technical", "7,9\r\n7,9", "", std::nullopt, ramFailed("7,9 7,9")},
      // Runner errors.
      {"runner error, folded output", "Get-CimInstance : failed\r\n  at line 1", "exit status 1", std::nullopt,
       ramFailed("Get-CimInstance : failed at line 1")},
      {"runner error even with a number printed", "7,9", "timeout", std::nullopt, ramFailed("7,9")},
      {"timeout with nothing printed", "", "timeout", std::nullopt, ramFailed("")},
  };
  // The first callback prepares the fake's answers for a row and the second runs the check in the
  // given language, so the table itself stays free of script names.
  test::runCases(
      rows,
      [](test::FakePowerShell& ps, const RamRow& row) {
        // The list starts with the RAM query, which each row answers. The order matters: the
        // installed amount is looked up only after the usable one has been read.
        std::vector<std::string> sent{test::answerScript(ps, {simpc::kRamScript, 6s}, row.output, row.error)};
        // Without an installed answer the second script is never registered with the fake, so a
        // needless query has nothing to be served with.
        if (row.installed) {
          sent.push_back(
              test::answerScript(ps, {simpc::kInstalledRamScript, 6s}, row.installed->output, row.installed->error));
        }
        return sent;
      },
      [](const RamRow&, std::string_view lang) { return checkRAM(test::appFor(lang, true)); });
}

// ---------------------------------------------------------------- checkCPUAES

TEST(CheckCPUAES, ReportsTheProcessorFlagWithoutPowerShell) {
  // The flag cannot be switched here; the outcome must match what this processor says.
  const Expected supported{
      "OK", {"AES-NI is supported by the CPU", "", ""}, {"AES-NI поддерживается процессором", "", ""}, ""};
  // The advice says that no Windows setting helps, because this flag belongs to the processor; it
  // should not send the user looking for a switch.
  const Expected missing{
      "WARN",
      {"AES-NI was not detected", "Some applications use the CPU's hardware AES instructions.",
       "This is a CPU hardware capability and usually cannot be enabled with a Windows setting."},
      {"AES-NI не обнаружен", "Некоторые приложения используют аппаратные AES-инструкции процессора.",
       "Это аппаратная возможность процессора и обычно не включается отдельной настройкой Windows."},
      ""};
  for (std::string_view lang : test::kLanguages) {
    SCOPED_TRACE(lang);
    test::FakePowerShell ps;
    // The expectation is chosen by the same processor query at run time, so a single machine
    // exercises just one of the two outcomes. A change to the other text has to be checked by
    // reading it. The context is not elevated, which shows that the answer does not need
    // administrator rights.
    test::expectResult(checkCPUAES(test::appFor(lang, false)), cpuSupportsAES() ? supported : missing, lang);
    EXPECT_TRUE(ps.calls().empty());
  }
}

// ---------------------------------------------------------------- checkDiskPartition

Expected diskGPT() { return Expected{"OK", {"GPT", "", ""}, {"GPT", "", ""}, ""}; }

// MBR is reported as INFO, not WARN, and the advice argues against converting the disk, since the
// style alone is no fault.
Expected diskMBR() {
  return Expected{
      "INFO",
      {"MBR",
       "The system disk uses MBR. This is not an error by itself, but some UEFI/Secure Boot scenarios require GPT.",
       "Do not convert MBR to GPT just for the checker. Confirm that it is actually required first."},
      {"MBR",
       "Системный диск использует MBR. Это не ошибка само по себе, но некоторые UEFI/Secure Boot сценарии требуют GPT.",
       "Не преобразовывайте MBR в GPT только ради checker'а. Сначала убедитесь, что это действительно требуется."},
      ""};
}

// Used when the query succeeded and printed something that is neither GPT nor MBR. The folded
// answer goes into Technical, so "RAW" or "Unknown" can still be read in the report.
Expected diskUnknown(const std::string& technical) {
  return Expected{"INFO",
                  {"Partition style could not be determined", "", ""},
                  {"Не удалось определить тип разметки", "", ""},
                  technical};
}

// Used when there is no usable answer at all: the runner failed or nothing was printed. The status
// is INFO as for an unknown style, but the shown text differs.
Expected diskFailed(const std::string& technical) {
  return Expected{"INFO", {"Could not detect", "", ""}, {"Не удалось определить", "", ""}, technical};
}

TEST(CheckDiskPartition, Outcomes) {
  // Blanks are trimmed and letter case is ignored before the comparison, and the shown value is
  // always the capital form: "  gpt \r\n" shows "GPT". The whole answer has to match, so two lines
  // of GPT fold into "GPT GPT" and count as unknown. The runner's error is looked at first, which
  // is why a correct "GPT" with a timeout is still a failure.
  const Row rows[] = {
      {"GPT", "GPT", "", diskGPT()},
      {"lower case with spaces around", "  gpt \r\n", "", diskGPT()},
      {"mixed case", "Gpt", "", diskGPT()},
      {"MBR in lower case", "mbr", "", diskMBR()},
      {"MBR", "MBR", "", diskMBR()},
      {"no boot disk", "Unknown", "", diskUnknown("Unknown")},
      {"RAW", "RAW", "", diskUnknown("RAW")},
      {"empty", "", "", diskFailed("")},
      {"two lines", "GPT\r\nGPT", "", diskUnknown("GPT GPT")},
      {"runner error", "Get-Disk : Access denied\r\n  At line:1", "exit status 1",
       diskFailed("Get-Disk : Access denied At line:1")},
      {"runner error wins over a good answer", "GPT", "timeout", diskFailed("GPT")},
  };
  test::runRows(rows, {simpc::kDiskScript, 7s}, checkDiskPartition, true);
}

}  // namespace
}  // namespace kv

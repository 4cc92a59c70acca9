// The detailed report: its exact text in both languages, the time stamp, and where
// the file goes when the directory next to the program cannot be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/paths.h"
#include "results/results.h"
#include "results_test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TwoLanguageResult;

// The sample scan plus a result with every optional field empty and one whose
// technical data spans lines.
const std::vector<TwoLanguageResult>& reportScan() {
  static const std::vector<TwoLanguageResult> rows = [] {
    std::vector<TwoLanguageResult> list = test::sampleScan();
    list.push_back({"overlay.medal", "Medal", "Medal", "Оверлеи и фоновые приложения",
                    "Overlays and background apps", "OK", "", "", "", "", "", "", ""});
    list.push_back({"overlay.steam", "Steam", "Steam", "Оверлеи и фоновые приложения",
                    "Overlays and background apps", "INFO", "Не запущен", "Not running", "", "", "", "",
                    "Get-Process: line 1\n   line 2"});
    return list;
  }();
  return rows;
}

const LocalTime kMoscowMorning{2025, 3, 14, 9, 26, 53, 180};
const LocalTime kUtcMorning{2025, 3, 14, 9, 26, 53, 0};

const char* const kReportEnglish =
    "KVOR VOZOVOD — DETAILED REPORT\n"
    "Version: 1.2.3 FIX\n"
    "Time: 2025-03-14T09:26:53+03:00\n"
    "Administrator: false\n"
    "\n"
    "Summary: checked 10, OK 3, check 1, check errors 1, info 4\n"
    "\n"
    "ITEMS REQUIRING ATTENTION\n"
    "[1] Administrator rights\n"
    "State: Not running as administrator\n"
    "What it means: Some checks need elevation.\n"
    "What to do: Restart the program as administrator.\n"
    "Right-click it and choose Run as administrator.\n"
    "\n"
    "[2] TPM status\n"
    "State: \n"
    "What it means: The TPM state could not be read.\n"
    "\n"
    "[3] VBS / Core Isolation\n"
    "State: Configured but\r\n"
    "  not currently\trunning\n"
    "What it means: VBS is configured but not running now.\n"
    "What to do: Nothing to do unless a game asks for it.\n"
    "\n"
    "ALL RESULTS\n"
    "[OK] Windows version/build (system.windows-version)\n"
    "State: Windows 11 Pro 23H2 (build 22631)\n"
    "Technical data: ProductName=Windows 10 Pro; CurrentBuild=22631\n"
    "\n"
    "[WARN] Administrator rights (system.admin)\n"
    "State: Not running as administrator\n"
    "Explanation: Some checks need elevation.\n"
    "Recommendation: Restart the program as administrator.\n"
    "Right-click it and choose Run as administrator.\n"
    "Technical data: IsInRole=False\n"
    "\n"
    "[INFO] Windows hypervisor (virt.hypervisor-present)\n"
    "State: Hypervisor is active\n"
    "Technical data: HypervisorPresent=True\n"
    "\n"
    "[ERROR] TPM status (security.tpm)\n"
    "Explanation: The TPM state could not be read.\n"
    "Technical data: timeout\n"
    "\n"
    "[Unknown] RAM amount (system.ram)\n"
    "State: 16 GB\n"
    "\n"
    "[INFO] VBS / Core Isolation (virt.vbs)\n"
    "State: Configured but\r\n"
    "  not currently\trunning\n"
    "Explanation: VBS is configured but not running now.\n"
    "Recommendation: Nothing to do unless a game asks for it.\n"
    "Technical data: VirtualizationBasedSecurityStatus=1\n"
    "\n"
    "[OK] Windows Subsystem for Linux (WSL2) (virt.wsl)\n"
    "State: Disabled\n"
    "Technical data: State=Disabled\n"
    "\n"
    "[INFO] Discord (overlay.discord)\n"
    "State: Running: Discord.exe\n"
    "Technical data: Discord.exe\n"
    "\n"
    "[OK] Medal (overlay.medal)\n"
    "\n"
    "[INFO] Steam (overlay.steam)\n"
    "State: Not running\n"
    "Technical data: Get-Process: line 1\n"
    "   line 2\n"
    "\n"
    "Important: KVOR VOZOVOD performs diagnostics only and does not disable protection, services, anti-cheats or Windows settings automatically.\n";

const char* const kReportRussian =
    "KVOR VOZOVOD — ПОДРОБНЫЙ ОТЧЁТ\n"
    "Версия: 1.2.3 FIX\n"
    "Время: 2025-03-14T09:26:53Z\n"
    "Права администратора: true\n"
    "\n"
    "Сводка: проверено 10, норма 3, проверить 1, ошибки проверки 1, инфо 4\n"
    "\n"
    "ПУНКТЫ, ТРЕБУЮЩИЕ ВНИМАНИЯ\n"
    "[1] Права администратора\n"
    "Состояние: Нет прав администратора\n"
    "Что это значит: Часть проверок требует прав администратора.\n"
    "Что сделать: Перезапустите программу от имени администратора.\n"
    "Щёлкните по ней правой кнопкой и выберите запуск от имени администратора.\n"
    "\n"
    "[2] Активный гипервизор Windows\n"
    "Состояние: Гипервизор активен\n"
    "\n"
    "[3] TPM\n"
    "Состояние: \n"
    "Что это значит: Не удалось прочитать состояние TPM.\n"
    "\n"
    "[4] VBS / Core Isolation\n"
    "Состояние: Включена в настройках,\n"
    "но сейчас  не запущена\n"
    "Что это значит: VBS настроена, но сейчас не работает.\n"
    "Что сделать: Ничего делать не нужно, пока этого не требует игра.\n"
    "\n"
    "ВСЕ РЕЗУЛЬТАТЫ\n"
    "[OK] Версия Windows (system.windows-version)\n"
    "Состояние: Windows 11 Pro 23H2 (сборка 22631)\n"
    "Технические данные: ProductName=Windows 10 Pro; CurrentBuild=22631\n"
    "\n"
    "[WARN] Права администратора (system.admin)\n"
    "Состояние: Нет прав администратора\n"
    "Пояснение: Часть проверок требует прав администратора.\n"
    "Рекомендация: Перезапустите программу от имени администратора.\n"
    "Щёлкните по ней правой кнопкой и выберите запуск от имени администратора.\n"
    "Технические данные: IsInRole=False\n"
    "\n"
    "[INFO] Активный гипервизор Windows (virt.hypervisor-present)\n"
    "Состояние: Гипервизор активен\n"
    "Технические данные: HypervisorPresent=True\n"
    "\n"
    "[ERROR] TPM (security.tpm)\n"
    "Пояснение: Не удалось прочитать состояние TPM.\n"
    "Технические данные: timeout\n"
    "\n"
    "[Unknown] Оперативная память (system.ram)\n"
    "Состояние: 16 ГБ\n"
    "\n"
    "[INFO] VBS / Core Isolation (virt.vbs)\n"
    "Состояние: Включена в настройках,\n"
    "но сейчас  не запущена\n"
    "Пояснение: VBS настроена, но сейчас не работает.\n"
    "Рекомендация: Ничего делать не нужно, пока этого не требует игра.\n"
    "Технические данные: VirtualizationBasedSecurityStatus=1\n"
    "\n"
    "[OK] Windows Subsystem for Linux (WSL2) (virt.wsl)\n"
    "Состояние: Отключено\n"
    "Технические данные: State=Disabled\n"
    "\n"
    "[INFO] Discord (overlay.discord)\n"
    "Состояние: Запущен: Discord.exe\n"
    "Технические данные: Discord.exe\n"
    "\n"
    "[OK] Medal (overlay.medal)\n"
    "\n"
    "[INFO] Steam (overlay.steam)\n"
    "Состояние: Не запущен\n"
    "Технические данные: Get-Process: line 1\n"
    "   line 2\n"
    "\n"
    "Важно: KVOR VOZOVOD выполняет только диагностику и сам не отключает защиту, службы, античиты или параметры Windows.\n";

TEST(Report, EnglishTextIsExact) {
  App app = test::makeApp("en", false, reportScan());
  app.admin = false;
  EXPECT_EQ(buildReport(app, kMoscowMorning), kReportEnglish);
}

TEST(Report, RussianTextIsExact) {
  App app = test::makeApp("ru", false, reportScan());
  app.admin = true;
  EXPECT_EQ(buildReport(app, kUtcMorning), kReportRussian);
}

TEST(Report, NoProblemsSaysNoneAndLeavesAnEmptyLine) {
  struct Case {
    const char* lang;
    const char* section;
  };
  const Case cases[] = {
      {"en", "ITEMS REQUIRING ATTENTION\nNone.\n\nALL RESULTS\n[OK] RAM amount (system.ram)\nState: 16 GB\n\n"},
      {"ru", "ПУНКТЫ, ТРЕБУЮЩИЕ ВНИМАНИЯ\nНет.\n\nВСЕ РЕЗУЛЬТАТЫ\n[OK] Оперативная память (system.ram)\n"
             "Состояние: 16 ГБ\n\n"},
  };
  const std::vector<TwoLanguageResult> rows = {
      {"system.ram", "Оперативная память", "RAM amount", "Система", "System", "OK", "16 ГБ", "16 GB", "", "", "", "",
       ""}};
  for (const Case& c : cases) {
    const std::string report = buildReport(test::makeApp(c.lang, false, rows), kUtcMorning);
    EXPECT_NE(report.find(c.section), std::string::npos) << report;
  }
}

TEST(Report, TimeIsRfc3339WithTheLocalOffset) {
  struct Case {
    LocalTime time;
    const char* line;
  };
  const Case cases[] = {
      {{2025, 3, 14, 9, 26, 53, 0}, "Time: 2025-03-14T09:26:53Z\n"},
      {{2025, 3, 14, 9, 26, 53, 180}, "Time: 2025-03-14T09:26:53+03:00\n"},
      {{2025, 12, 31, 23, 59, 59, -300}, "Time: 2025-12-31T23:59:59-05:00\n"},
      {{2024, 2, 29, 0, 0, 0, 345}, "Time: 2024-02-29T00:00:00+05:45\n"},
      {{2024, 7, 1, 12, 5, 9, -570}, "Time: 2024-07-01T12:05:09-09:30\n"},
      {{999, 1, 2, 3, 4, 5, 840}, "Time: 0999-01-02T03:04:05+14:00\n"},
  };
  const App app = test::makeApp("en", false, {});
  for (const Case& c : cases) {
    const std::string report = buildReport(app, c.time);
    EXPECT_NE(report.find(c.line), std::string::npos) << c.line << report;
  }
}

// The saved report reads the clock itself for its Time line (the third line in both
// languages); everything else must match the report built here.
std::string withoutTimeLine(std::string report) {
  const std::size_t start = report.find('\n', report.find('\n') + 1);
  if (start == std::string::npos) return report;
  const std::size_t end = report.find('\n', start + 1);
  return report.erase(start + 1, end - start);
}

class SaveReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(exeDir_);
    fs::create_directories(tempDir_);
#ifndef _WIN32
    oldMask_ = umask(022);
#endif
  }

  void TearDown() override {
#ifndef _WIN32
    umask(oldMask_);
#endif
  }

  static void makeFile(const fs::path& path) { std::ofstream(path, std::ios::binary) << "in the way"; }

  App app_ = test::makeApp("en", false, test::sampleScan());
  test::ScratchDir scratch_{"kv-results-report"};
  fs::path root_ = scratch_.path();
  fs::path exeDir_ = root_ / "program";
  fs::path tempDir_ = root_ / "temp";
#ifndef _WIN32
  mode_t oldMask_ = 0;
#endif
};

const char* const kFileName = "kvor-checker-report-20250314-092653.txt";

TEST_F(SaveReportTest, WritesNextToTheProgram) {
  const SavedReport saved = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  ASSERT_EQ(saved.error, "");
  EXPECT_EQ(saved.path, joinPath(joinPath(exeDir_.string(), "reports"), kFileName));
  const std::string bytes = readFile(saved.path);
  EXPECT_EQ(withoutTimeLine(bytes), withoutTimeLine(buildReport(app_, kMoscowMorning)));
  EXPECT_EQ(bytes.find("\x1b"), std::string::npos);
  EXPECT_NE(bytes.find("\nTime: "), std::string::npos);
  EXPECT_FALSE(fs::exists(tempDir_ / "KVOR-VOZOVOD-reports"));
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(stat(saved.path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  ASSERT_EQ(stat((exeDir_ / "reports").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
#endif
}

TEST_F(SaveReportTest, SameSecondReplacesTheEarlierFile) {
  const SavedReport first = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  ASSERT_EQ(first.error, "");
  App russian = test::makeApp("ru", false, test::sampleScan());
  const SavedReport second = saveReportIn(russian, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  ASSERT_EQ(second.error, "");
  EXPECT_EQ(second.path, first.path);
  EXPECT_EQ(withoutTimeLine(readFile(second.path)), withoutTimeLine(buildReport(russian, kMoscowMorning)));
}

TEST_F(SaveReportTest, FileNamedReportsSendsItToTheTemporaryDirectory) {
  makeFile(exeDir_ / "reports");
  const SavedReport saved = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  ASSERT_EQ(saved.error, "");
  EXPECT_EQ(saved.path, joinPath(joinPath(tempDir_.string(), "KVOR-VOZOVOD-reports"), kFileName));
  EXPECT_EQ(withoutTimeLine(readFile(saved.path)), withoutTimeLine(buildReport(app_, kMoscowMorning)));

  test::ConsoleCapture out;
  printSaveOutcome(app_, saved);
  EXPECT_EQ(out.text(), "\nReport saved: " + saved.path + "\n");
}

TEST_F(SaveReportTest, NeitherDirectoryGivesTheFirstError) {
  makeFile(exeDir_ / "reports");
  makeFile(tempDir_ / "KVOR-VOZOVOD-reports");
  const std::string firstError = makeDirs(joinPath(exeDir_.string(), "reports"));
  ASSERT_NE(firstError, "");

  const SavedReport saved = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  EXPECT_EQ(saved.path, "");
  EXPECT_EQ(saved.error, firstError);

  struct Case {
    const char* lang;
    std::string expected;
  };
  const Case cases[] = {
      {"en", "\nCould not save report: " + firstError + "\n"},
      {"ru", "\nНе удалось сохранить отчёт: " + firstError + "\n"},
  };
  for (const Case& c : cases) {
    test::ConsoleCapture out;
    printSaveOutcome(test::makeApp(c.lang, false, {}), saved);
    EXPECT_EQ(out.text(), c.expected);
  }
}

TEST_F(SaveReportTest, WriteFailureIsReturnedWithoutFallback) {
  // A directory where the file should go: the directory exists, the write fails.
  fs::create_directories(exeDir_ / "reports" / kFileName);
  const SavedReport saved = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  EXPECT_EQ(saved.path, "");
  EXPECT_NE(saved.error, "");
  EXPECT_FALSE(fs::exists(tempDir_ / "KVOR-VOZOVOD-reports"));
}

TEST_F(SaveReportTest, UnknownProgramDirectoryMeansRelativeReports) {
  const fs::path oldCwd = fs::current_path();
  fs::current_path(root_);
  const SavedReport saved = saveReportIn(app_, std::nullopt, tempDir_.string(), kMoscowMorning);
  const bool written = fs::exists(root_ / "reports" / kFileName);
  fs::current_path(oldCwd);
  ASSERT_EQ(saved.error, "");
  EXPECT_EQ(saved.path, joinPath("reports", kFileName));
  EXPECT_TRUE(written);
}

TEST_F(SaveReportTest, RussianSuccessMessage) {
  const SavedReport saved{"C:\\x\\reports\\kvor-checker-report-20250314-092653.txt", ""};
  test::ConsoleCapture out;
  printSaveOutcome(test::makeApp("ru", false, {}), saved);
  EXPECT_EQ(out.text(), "\nОтчёт сохранён: C:\\x\\reports\\kvor-checker-report-20250314-092653.txt\n");
}

}  // namespace
}  // namespace kv

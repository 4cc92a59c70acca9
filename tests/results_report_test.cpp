// The detailed report: its exact text in both languages, the time stamp, and where
// the file goes when the directory next to the program cannot be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#endif

#include "platform/paths.h"
#include "report_json_support.h"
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
  // The list is built on the first call and kept for the rest of the run, so the returned
  // reference stays valid. Its order matters: the ALL RESULTS section of both expected texts lists
  // the rows in this order, with the two added rows last. sampleScan supplies eight rows, which
  // makes the "checked 10" of the summary.
  static const std::vector<TwoLanguageResult> rows = [] {
    std::vector<TwoLanguageResult> list = test::sampleScan();
    // With its seven trailing fields empty, this row prints as its heading "[OK] Medal
    // (overlay.medal)" and a blank line, with no bare labels. It still counts towards "checked 10"
    // and "OK 3".
    list.push_back({"overlay.medal", "Medal", "Medal", "Оверлеи и фоновые приложения", "Overlays and background apps",
                    kOK, "", "", "", "", "", "", ""});
    list.push_back({"overlay.steam", "Steam", "Steam", "Оверлеи и фоновые приложения", "Overlays and background apps",
                    kInfo, "Не запущен", "Not running", "", "", "", "", "Get-Process: line 1\n   line 2"});
    return list;
  }();
  return rows;
}

// The last field is the offset from UTC in minutes, so 180 prints as +03:00. The other fields are
// already local time and are printed without conversion.
const LocalTime kMoscowMorning{2025, 3, 14, 9, 26, 53, 180};
// The clock reading is the same as above but with offset 0, which prints as Z. A difference
// between the two time lines can therefore come only from the offset.
const LocalTime kUtcMorning{2025, 3, 14, 9, 26, 53, 0};

// Parts of this text depend on each other and must be changed together. The summary adds up as 3 +
// 1 + 1 + 5 = 10 over the headings of ALL RESULTS, "problems 3" matches the numbered items, and
// the [3] in the FACEIT line points at item [3]. An empty state is kept as "State: " in the TPM
// item but dropped from the TPM row under ALL RESULTS. The \r\n and the tab inside the VBS state
// are passed through as they are.
const char* const kReportEnglish =
    "KVOR VOZOVOD — DETAILED REPORT\n"
    "KVOR 1.2.3 FIX | Windows 11 Pro 23H2 (build 22631) | no admin | SB ? | TPM ? | VBS on | HVCI ? | problems 3: "
    "Administrator rights, TPM status, VBS / Core Isolation\n"
    "Version: 1.2.3 FIX\n"
    "Time: 2025-03-14T09:26:53+03:00\n"
    "Administrator: false\n"
    "\n"
    "Summary: checked 10, OK 3, check 1, check errors 1, info 5\n"
    "\n"
    "Anti-cheat and game readiness\n"
    "  • FACEIT         cannot tell: Secure Boot state could not be read, TPM 2.0 could not be determined; for players "
    "with compatible hardware (Kernel DMA Protection state could not be read, VBS is not running [3])\n"
    "  • Riot Vanguard  cannot tell: Secure Boot state could not be read, TPM 2.0 could not be determined\n"
    "  • BattlEye       cannot tell: boot options could not be read, kernel stack protection state could not be read\n"
    "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot state could not be read, TPM 2.0 could not be "
    "determined)\n"
    "  • Call of Duty   cannot tell: Secure Boot state could not be read, TPM 2.0 could not be determined (reported "
    "requirement)\n"
    "  • Battlefield 6  cannot tell: Secure Boot state could not be read (reported requirement)\n"
    "  • Fortnite       cannot tell: Secure Boot state could not be read, TPM 2.0 could not be determined, IOMMU state "
    "could not be read (only tournaments; reported requirement)\n"
    "  Rules checked on 2026-12-18 against the anti-cheats' own pages and error texts.\n"
    "\n"
    "SUPPORT INFORMATION\n"
    "BIOS mode: UEFI\n"
    "System maker: ASUS\n"
    "System model: not set by the maker\n"
    "Motherboard maker: ASUSTeK COMPUTER INC.\n"
    "Motherboard model: ROG STRIX B550-F GAMING\n"
    "BIOS version: 3607\n"
    "BIOS date: 2024-01-12\n"
    "TPM manufacturer: unknown (needs administrator rights)\n"
    "TPM firmware version: unknown (needs administrator rights)\n"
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
    "Needed by FACEIT (for players with compatible hardware): turn on Memory Integrity in Core isolation and restart "
    "the PC.\n"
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
    "[INFO] RAM amount (system.ram)\n"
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
    "Important: KVOR VOZOVOD performs diagnostics only and does not disable protection, services, anti-cheats or "
    "Windows settings automatically.\n";

// This case has four items instead of three, because the active hypervisor is listed too. That
// moves VBS to number 4, and the reference in the FACEIT line becomes [4] with it. The restricted
// PowerShell notice stands in a paragraph of its own between the summary and the readiness section
// and has no counterpart in the English text. Empty support fields read as plain "неизвестно"
// here, while the English text adds the need for administrator rights to its two empty TPM fields.
const char* const kReportRussian =
    "KVOR VOZOVOD — ПОДРОБНЫЙ ОТЧЁТ\n"
    "KVOR 1.2.3 FIX | Windows 11 Pro 23H2 (сборка 22631) | admin | SB ? | TPM ? | VBS on | HVCI ? | problems 4: "
    "Права администратора, Активный гипервизор Windows, TPM, VBS / Core Isolation\n"
    "Версия: 1.2.3 FIX\n"
    "Время: 2025-03-14T09:26:53Z\n"
    "Права администратора: true\n"
    "\n"
    "Сводка: проверено 10, норма 3, проверить 1, ошибки проверки 1, инфо 5\n"
    "\n"
    "PowerShell на этом ПК ограничен (режим Constrained Language Mode): некоторые пункты не удалось прочитать.\n"
    "\n"
    "Готовность к античитам и играм\n"
    "  • FACEIT         нельзя сказать: не удалось прочитать состояние Secure Boot, не удалось определить TPM 2.0; для "
    "игроков с совместимым оборудованием (не удалось прочитать состояние Kernel DMA Protection, VBS не работает [4])\n"
    "  • Riot Vanguard  нельзя сказать: не удалось прочитать состояние Secure Boot, не удалось определить TPM 2.0\n"
    "  • BattlEye       нельзя сказать: не удалось прочитать параметры загрузки, не удалось прочитать состояние защиты "
    "стека ядра\n"
    "  • EasyAntiCheat  нельзя сказать: зависит от игры (не удалось прочитать состояние Secure Boot, не удалось "
    "определить TPM 2.0)\n"
    "  • Call of Duty   нельзя сказать: не удалось прочитать состояние Secure Boot, не удалось определить TPM 2.0 "
    "(требование по данным прессы)\n"
    "  • Battlefield 6  нельзя сказать: не удалось прочитать состояние Secure Boot (требование по данным прессы)\n"
    "  • Fortnite       нельзя сказать: не удалось прочитать состояние Secure Boot, не удалось определить TPM 2.0, не "
    "удалось определить, включён ли IOMMU (только турниры; требование по данным прессы)\n"
    "  Правила проверены 2026-12-18 по страницам и текстам ошибок самих античитов.\n"
    "\n"
    "СВЕДЕНИЯ ДЛЯ ПОДДЕРЖКИ\n"
    "Режим BIOS: legacy\n"
    "Производитель компьютера: не задано производителем\n"
    "Модель компьютера: неизвестно\n"
    "Производитель материнской платы: неизвестно\n"
    "Модель материнской платы: неизвестно\n"
    "Версия BIOS: неизвестно\n"
    "Дата BIOS: неизвестно\n"
    "Производитель TPM: IFX\n"
    "Версия прошивки TPM: 4.40\n"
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
    "Требуется для FACEIT (для игроков с совместимым оборудованием): включите Memory Integrity в разделе «Изоляция "
    "ядра» и перезагрузите компьютер.\n"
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
    "[INFO] Оперативная память (system.ram)\n"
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
    "Важно: KVOR VOZOVOD выполняет только диагностику и сам не отключает защиту, службы, античиты или параметры "
    "Windows.\n";

// The whole report is compared as one string, so a changed space, label or blank line fails the
// test. A deliberate change of wording has to be made in the expected constant as well.
TEST(Report, EnglishTextIsExact) {
  App app = test::makeApp("en", false, reportScan());
  // The flag shows up twice in the expected text, as "no admin" in the one-line summary and as
  // "Administrator: false" below it.
  app.admin = false;
  // Read without elevation: the board and the BIOS, not the TPM.
  app.support = {FirmwareMode::Uefi,
                 "ASUS",
                 std::string(kNotSetByMaker),
                 "ASUSTeK COMPUTER INC.",
                 "ROG STRIX B550-F GAMING",
                 "3607",
                 "2024-01-12",
                 "",
                 ""};
  EXPECT_EQ(buildReport(app, kMoscowMorning), kReportEnglish);
}

TEST(Report, RussianTextIsExact) {
  App app = test::makeApp("ru", false, reportScan());
  app.admin = true;
  // Elevated on a PC whose board answers nothing and whose PowerShell is restricted;
  // the system's maker is a placeholder.
  app.powershellRestricted = true;
  // The fields follow the order of the support section: BIOS mode, system maker and model,
  // motherboard maker and model, BIOS version and date, then the TPM's manufacturer and firmware.
  // The five empty strings give five "неизвестно" lines, while kNotSetByMaker gives "не задано
  // производителем", so an absent answer and a placeholder stay distinct.
  app.support = {FirmwareMode::Legacy, std::string(kNotSetByMaker), "", "", "", "", "", "IFX", "4.40"};
  // The admin flag, the PowerShell flag and the support data were set after makeApp returned, so
  // the findings are built again from the finished app. This has to stay below those assignments
  // and above buildReport.
  app.findings = buildFindings(app);
  EXPECT_EQ(buildReport(app, kUtcMorning), kReportRussian);
}

// Each expected section runs from one heading past the next, so the single search also proves that
// exactly one blank line separates "None." from ALL RESULTS. Searching for "None." alone would not
// show that.
TEST(Report, NoProblemsSaysNoneAndLeavesAnEmptyLine) {
  struct Case {
    const char* lang;
    const char* section;
  };
  const Case cases[] = {
      {"en", "ITEMS REQUIRING ATTENTION\nNone.\n\nALL RESULTS\n[OK] RAM amount (system.ram)\nState: 16 GB\n\n"},
      {"ru",
       "ПУНКТЫ, ТРЕБУЮЩИЕ ВНИМАНИЯ\nНет.\n\nВСЕ РЕЗУЛЬТАТЫ\n[OK] Оперативная память (system.ram)\n"
       "Состояние: 16 ГБ\n\n"},
  };
  // One passing row with nothing but a state gives no item needing attention. The same row is used
  // for both languages, and only the language code passed to makeApp decides which of its texts
  // appear.
  const std::vector<TwoLanguageResult> rows = {{"system.ram", "Оперативная память", "RAM amount", "Система", "System",
                                                kOK, "16 ГБ", "16 GB", "", "", "", "", ""}};
  for (const Case& c : cases) {
    const std::string report = buildReport(test::makeApp(c.lang, false, rows), kUtcMorning);
    // The report is streamed into the failure message because a failed find says nothing about
    // what the text really held.
    EXPECT_NE(report.find(c.section), std::string::npos) << report;
  }
}

// The cases cover zero, positive and negative offsets, offsets that are not whole hours, the last
// second of a year, a leap day and a year below 1000.
TEST(Report, TimeIsRfc3339WithTheLocalOffset) {
  struct Case {
    LocalTime time;
    const char* line;
  };
  // The offset is split into hours and minutes with one sign in front: 345 is 5 * 60 + 45 and
  // gives +05:45, and -570 is -(9 * 60 + 30) and gives -09:30. Dividing a negative number in C++
  // leaves a negative remainder, here -30, so the sign must be taken off before the minutes are
  // printed. Zero gives Z and not +00:00, and the year 999 is padded to 0999.
  const Case cases[] = {
      {{2025, 3, 14, 9, 26, 53, 0}, "Time: 2025-03-14T09:26:53Z\n"},
      {{2025, 3, 14, 9, 26, 53, 180}, "Time: 2025-03-14T09:26:53+03:00\n"},
      {{2025, 12, 31, 23, 59, 59, -300}, "Time: 2025-12-31T23:59:59-05:00\n"},
      {{2024, 2, 29, 0, 0, 0, 345}, "Time: 2024-02-29T00:00:00+05:45\n"},
      {{2024, 7, 1, 12, 5, 9, -570}, "Time: 2024-07-01T12:05:09-09:30\n"},
      {{999, 1, 2, 3, 4, 5, 840}, "Time: 0999-01-02T03:04:05+14:00\n"},
  };
  // A scan without any rows is enough, since the time line is printed whatever the results are.
  const App app = test::makeApp("en", false, {});
  for (const Case& c : cases) {
    const std::string report = buildReport(app, c.time);
    // The expected line ends with its newline, so anything printed after the offset would make the
    // search fail.
    EXPECT_NE(report.find(c.line), std::string::npos) << c.line << report;
  }
}

// The saved report reads the clock itself for its Time line; everything else must
// match the report built here.
std::string withoutTimeLine(std::string report) {
  // The leading newline in each label ties the match to the start of a line, so the same word
  // inside a result's text is not taken for the time line. Both labels are tried, so callers need
  // not say which language the report is in.
  for (const char* label : {"\nTime: ", "\nВремя: "}) {
    const std::size_t start = report.find(label);
    if (start == std::string::npos) continue;
    // The newline before the label is kept and the one that ends the line goes with it. In
    // "A\nTime: x\nB" the match starts at 1 and the closing newline is at 9, so 8 characters from
    // position 2 are erased and "A\nB" remains.
    return report.erase(start + 1, report.find('\n', start + 1) - start);
  }
  // A text with no time line comes back unchanged. Two texts that both lack it would therefore
  // compare equal, which is why its presence needs a check of its own.
  return report;
}

// GoogleTest builds a new fixture object for each test, so every test starts with an empty
// "program" folder and an empty "temp" folder under its own scratch directory. The tests pass
// these two to saveReportIn as the place next to the program and the fallback place.
class SaveReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(exeDir_);
    fs::create_directories(tempDir_);
#ifndef _WIN32
    // The umask belongs to the whole process and decides the mode of new files. Fixing it at 022
    // keeps the 0644 and 0755 checks independent of the shell that started the tests, and the old
    // value is kept for TearDown.
    oldMask_ = umask(022);
#endif
  }

  void TearDown() override {
#ifndef _WIN32
    // Tests may set an umask of their own, and this puts back the one from before SetUp in that
    // case too. Without it the setting would leak into the tests that run later in the same
    // process.
    umask(oldMask_);
#endif
  }

  // The fixed content serves as a marker: a test that later reads "in the way" back knows that the
  // file was neither replaced nor written into.
  static void makeFile(const fs::path& path) { test::writeFile(path, "in the way"); }

  App app_ = test::makeApp("en", false, test::sampleScan());
  // The members below are initialised in the order they are declared, each from the one before:
  // scratch_ gives root_, and root_ gives exeDir_ and tempDir_. Moving one above its source would
  // read a member that is not yet constructed.
  test::ScratchDir scratch_{"kv-results-report"};
  fs::path root_ = scratch_.path();
  fs::path exeDir_ = root_ / "program";
  fs::path tempDir_ = root_ / "temp";
#ifndef _WIN32
  mode_t oldMask_ = 0;
#endif
};

// The stem carries the date and time of kMoscowMorning as local time, 2025-03-14 09:26:53 becoming
// 20250314-092653. The offset from UTC is not part of it. Tests that save with that time expect
// this name, or a numbered form of it.
const char* const kFileName = "kvor-checker-report-20250314-092653.txt";
const char* const kJsonName = "kvor-checker-report-20250314-092653.json";

// A saved JSON report without its time, which comes from the clock.
test::OrderedJson jsonWithoutTime(const std::string& text) {
  test::OrderedJson doc = test::parseJson(text);
  // Text that parses to something other than an object is returned as it is, so the comparison
  // with a freshly built report shows the difference.
  if (doc.is_object()) doc.erase("time");
  return doc;
}

// This is the plain case: the first folder can be used, "reports" is created inside it, and the
// fallback folder must not even come into being.
TEST_F(SaveReportTest, WritesNextToTheProgram) {
  const SavedReport saved = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  // A failed save leaves the path empty, so the test stops here and does not go on to read a file
  // that was never written.
  ASSERT_EQ(saved.error, "");
  EXPECT_EQ(saved.path, joinPath(joinPath(exeDir_.string(), "reports"), kFileName));
  const std::string bytes = readFile(saved.path);
  EXPECT_EQ(withoutTimeLine(bytes), withoutTimeLine(buildReport(app_, kMoscowMorning)));
  // 0x1b is the ESC character that starts terminal colour sequences. The saved file must be plain
  // text even though the program also prints to a console.
  EXPECT_EQ(bytes.find("\x1b"), std::string::npos);
  // The comparison above removes the time line from both sides and would pass if neither had one,
  // so its presence is checked separately.
  EXPECT_NE(bytes.find("\nTime: "), std::string::npos);
  EXPECT_FALSE(fs::exists(tempDir_ / "KVOR-VOZOVOD-reports"));
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(stat(saved.path.c_str(), &info), 0);
  // The mask 07777 takes in the set-user, set-group and sticky bits as well as the permissions, so
  // a stray special bit fails the check too. With the fixture's umask of 022, group and others may
  // read the file but not write to it.
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  ASSERT_EQ(stat((exeDir_ / "reports").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
#endif
}

// Three saves with the same time stamp must give three files. Numbering starts at -2, since the
// name without a number counts as the first.
TEST_F(SaveReportTest, SameSecondKeepsBothReports) {
  const SavedReport first = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  ASSERT_EQ(first.error, "");
  // The second report is in another language, so its content differs from the first. A save that
  // overwrote or mixed up the files would show in the comparisons at the end, which run after all
  // three saves.
  App russian = test::makeApp("ru", false, test::sampleScan());
  const SavedReport second = saveReportIn(russian, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  ASSERT_EQ(second.error, "");
  const SavedReport third = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  ASSERT_EQ(third.error, "");
  const fs::path reports = exeDir_ / "reports";
  EXPECT_EQ(first.path, (reports / kFileName).string());
  EXPECT_EQ(second.path, (reports / "kvor-checker-report-20250314-092653-2.txt").string());
  EXPECT_EQ(third.path, (reports / "kvor-checker-report-20250314-092653-3.txt").string());
  EXPECT_EQ(withoutTimeLine(readFile(first.path)), withoutTimeLine(buildReport(app_, kMoscowMorning)));
  EXPECT_EQ(withoutTimeLine(readFile(second.path)), withoutTimeLine(buildReport(russian, kMoscowMorning)));
  EXPECT_FALSE(fs::exists(tempDir_ / "KVOR-VOZOVOD-reports"));
}

// Whatever already has the report's name is passed over untouched: never opened,
// followed, replaced or waited on. The report goes under the next free name.
TEST_F(SaveReportTest, NothingAtTheNameIsOpenedOrReplaced) {
  const fs::path reports = exeDir_ / "reports";
  const fs::path name = reports / kFileName;
  const fs::path victim = root_ / "victim.txt";
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::function<void()> verify;
  };
  // Each case puts something at the report's name with plant and afterwards checks with verify
  // that it is still there as it was. The lambdas capture the local paths by reference, so the
  // list must not outlive this function.
  std::vector<Case> cases = {
      {"existing file", [&] { makeFile(name); }, [&] { EXPECT_EQ(readFile(name), "in the way"); }},
      {"folder", [&] { fs::create_directories(name / "inner"); },
       [&] { EXPECT_TRUE(fs::is_directory(name / "inner")); }},
#ifndef _WIN32
      {"link to another file",
       [&] {
         // The victim lies outside the reports folder. A save that followed the link would
         // overwrite it, and its content is compared afterwards for that reason.
         makeFile(victim);
         fs::create_symlink(victim, name);
       },
       [&] {
         EXPECT_EQ(readFile(victim), "in the way");
         EXPECT_TRUE(fs::is_symlink(name));
       }},
      {"dangling link", [&] { fs::create_symlink(root_ / "not-there.txt", name); },
       [&] {
         // Opening a dangling link for creation can make the missing target. The target must still
         // be absent after the save, and the link must still be a link.
         EXPECT_FALSE(fs::exists(root_ / "not-there.txt"));
         EXPECT_TRUE(fs::is_symlink(name));
       }},
      // Opening a FIFO for writing would block until a reader came: for ever.
      {"FIFO", [&] { ASSERT_EQ(mkfifo(name.c_str(), 0644), 0); },
       [&] { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(name))); }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is emptied between cases so that the name ending in -2 is free again. remove_all
    // deletes a symbolic link itself and does not follow it, so the files the links point at are
    // left alone.
    fs::remove_all(reports);
    fs::create_directories(reports);
    c.plant();
    const SavedReport saved = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
    ASSERT_EQ(saved.error, "");
    // In each case just one name is taken, so the next candidate, -2, is the one expected.
    EXPECT_EQ(saved.path, (reports / "kvor-checker-report-20250314-092653-2.txt").string());
    EXPECT_EQ(withoutTimeLine(readFile(saved.path)), withoutTimeLine(buildReport(app_, kMoscowMorning)));
    c.verify();
  }
}

// Every numbered name taken in the first folder: the temporary folder takes the
// report. Taken there too: the usual failure message with the first folder's error.
TEST_F(SaveReportTest, NumberedNamesEndAtABound) {
  const fs::path reports = exeDir_ / "reports";
  const fs::path fallback = tempDir_ / "KVOR-VOZOVOD-reports";
  const auto fill = [](const fs::path& dir) {
    fs::create_directories(dir);
    makeFile(dir / kFileName);
    // Together with the name without a number this takes 100 names: one plain and 99 numbered from
    // -2 to -100. Only the .txt names are filled, which is enough, because a stem is usable only
    // if its .json name is free as well.
    for (int n = 2; n <= 100; ++n)
      makeFile(dir / ("kvor-checker-report-20250314-092653-" + std::to_string(n) + ".txt"));
  };
  fill(reports);
  const SavedReport saved = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  ASSERT_EQ(saved.error, "");
  EXPECT_EQ(saved.path, (fallback / kFileName).string());
  // The first folder is given up after -100, so a file ending in -101 would mean that the search
  // ran past its bound.
  EXPECT_FALSE(fs::exists(reports / "kvor-checker-report-20250314-092653-101.txt"));

  // The save above left its own pair in the fallback folder. It is cleared first, so the second
  // half starts with the planted text files and nothing else.
  fs::remove_all(fallback);
  fill(fallback);
  const SavedReport failed = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  EXPECT_EQ(failed.path, "");
  const std::string last = (reports / "kvor-checker-report-20250314-092653-100.txt").string();
  // The fallback folder was tried last and was just as full, but the message speaks of the first
  // folder.
  EXPECT_EQ(failed.error, "no name is free for both the report and its JSON twin in " + reports.string() +
                              ": kvor-checker-report-20250314-092653.txt and kvor-checker-report-20250314-092653.json "
                              "are taken, and so are the numbered ones up to -100");
  // The capture has to exist before printSaveOutcome runs, since it can only hold what is written
  // after it was set up.
  test::ConsoleCapture out;
  printSaveOutcome(app_, failed);
  EXPECT_EQ(out.text(), "\nCould not save report: " + failed.error + "\n");
  // Every file planted above still holds what it held.
  EXPECT_EQ(readFile(last), "in the way");
  EXPECT_EQ(readFile(fallback / kFileName), "in the way");
}

#ifndef _WIN32
// The folder next to the program exists but cannot take the file: the temporary
// folder is used. A path too long for the file is a failure that holds for root
// too (tests run as root in CI, where permission bits are no obstacle).
TEST_F(SaveReportTest, FirstFolderThatCannotTakeTheFileFallsBack) {
  // "<program>/reports" fits in PATH_MAX, the report's path inside it does not.
  const std::size_t want = PATH_MAX - 1 - std::string_view("/reports").size() - 10;
  // The length is made of many folders because a single name is limited too, commonly to 255
  // bytes. The loop adds names of 200 characters while at least a slash and one more character
  // would still fit after them. The last folder, of 1 to 201 characters, then fills the rest
  // exactly.
  fs::path program = root_ / "long";
  while (program.string().size() + 1 + 200 + 1 < want) program /= std::string(200, 'd');
  program /= std::string(want - program.string().size() - 1, 'e');
  ASSERT_EQ(program.string().size(), want);
  std::error_code ec;
  // The error code form is used so that a system refusing such a deep path stops the test with its
  // own message and not with an exception.
  fs::create_directories(program / "reports", ec);
  ASSERT_FALSE(ec) << ec.message();
  // This confirms the premise of the test: if the file's path did fit, the save would succeed in
  // the first folder and the fallback would not be exercised.
  ASSERT_GE((program / "reports" / kFileName).string().size(), static_cast<std::size_t>(PATH_MAX));

  const SavedReport saved = saveReportIn(app_, program.string(), tempDir_.string(), kMoscowMorning);
  ASSERT_EQ(saved.error, "");
  EXPECT_EQ(saved.path, (tempDir_ / "KVOR-VOZOVOD-reports" / kFileName).string());
}

// The same with a read-only folder, for an ordinary user.
TEST_F(SaveReportTest, ReadOnlyFirstFolderFallsBack) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders; the long-path test covers the case";
  const fs::path reports = exeDir_ / "reports";
  fs::create_directories(reports);
  // The folder can be listed and entered but not written to, so it exists and passes as a
  // directory, and only creating the file in it fails.
  fs::permissions(reports, fs::perms::owner_read | fs::perms::owner_exec);
  const SavedReport saved = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  // Write permission is given back before the first assertion that can end the test, because a
  // folder without it would keep its contents from being cleaned up later by an ordinary user.
  fs::permissions(reports, fs::perms::owner_all);
  ASSERT_EQ(saved.error, "");
  EXPECT_EQ(saved.path, (tempDir_ / "KVOR-VOZOVOD-reports" / kFileName).string());
  EXPECT_TRUE(fs::is_empty(reports));
}

// A temporary folder that another user could have planted or can write into is
// never written to; the save fails and says why, in the run's language.
TEST_F(SaveReportTest, ForeignTemporaryFolderIsLeftAlone) {
  // A plain file named "reports" makes the first folder impossible, so every save in this test has
  // to turn to the temporary one.
  makeFile(exeDir_ / "reports");
  // The same call on the same path yields the system's own error text. The expected messages are
  // built from it and do not have to spell out wording that differs between platforms.
  const std::string firstError = makeDirs(joinPath(exeDir_.string(), "reports"));
  const fs::path fallback = tempDir_ / "KVOR-VOZOVOD-reports";
  const fs::path elsewhere = root_ / "elsewhere";
  struct Case {
    const char* what;
    std::function<bool()> plant;  // false: cannot be set up as this user
  };
  const std::vector<Case> cases = {
      {"link to a folder of this user",
       [&] {
         // The link's target belongs to this user and has ordinary permissions. Only the fact that
         // the fallback is a link can make the save refuse it.
         fs::create_directories(elsewhere);
         fs::create_symlink(elsewhere, fallback);
         return true;
       }},
      {"writable by everyone",
       [&] {
         fs::create_directories(fallback);
         fs::permissions(fallback, fs::perms::all);
         return true;
       }},
      {"writable by the group",
       [&] {
         fs::create_directories(fallback);
         fs::permissions(fallback, fs::perms::owner_all | fs::perms::group_all);
         return true;
       }},
      {"owned by another user",
       [&] {
         fs::create_directories(fallback);
         // The folder is closed to everyone but its owner, so ownership is the only thing wrong
         // with it once chown has run.
         fs::permissions(fallback, fs::perms::owner_all);
         // 65534 is used as the other user unless the test itself runs under that number, in which
         // case 65533 is. The two must differ, or the folder would still belong to the current
         // user.
         const uid_t other = geteuid() == 65534 ? 65533 : 65534;
         // Giving a folder away normally takes root. For other users chown fails, plant returns
         // false and the loop skips the case with a note instead of failing.
         return chown(fallback.c_str(), other, other) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case may have left a link or a folder here. remove_all handles both, and it
    // takes away a link without touching the folder behind it.
    fs::remove_all(fallback);
    fs::remove_all(elsewhere);
    if (!c.plant()) {
      std::cout << "[ skipped  ] " << c.what << ": only root can give a folder away\n";
      continue;
    }
    // The refusal adds its reason after the first folder's error, joined by a semicolon. Only this
    // reason and the opening words are translated, while the system's error text is the same in
    // both messages.
    const struct Lang {
      const char* lang;
      std::string message;
    } langs[] = {
        {"en", "\nCould not save report: " + firstError + "; the temporary folder " + fallback.string() +
                   " was not used: it must belong to the current user, and no one else may write to it\n"},
        {"ru", "\nНе удалось сохранить отчёт: " + firstError + "; временная папка " + fallback.string() +
                   " не использована: она должна принадлежать текущему пользователю, и никто другой не должен "
                   "иметь права записи в неё\n"},
    };
    for (const Lang& l : langs) {
      const App app = test::makeApp(l.lang, false, test::sampleScan());
      const SavedReport saved = saveReportIn(app, exeDir_.string(), tempDir_.string(), kMoscowMorning);
      EXPECT_EQ(saved.path, "");
      test::ConsoleCapture out;
      printSaveOutcome(app, saved);
      EXPECT_EQ(out.text(), l.message);
    }
    // Both places are checked because with a planted link the file would appear in the folder it
    // points to. In the cases that never create that folder, the second check holds trivially.
    EXPECT_FALSE(fs::exists(fallback / kFileName));
    EXPECT_FALSE(fs::exists(elsewhere / kFileName));
  }
}

// A temporary folder made here is this user's alone whatever the umask, and is
// used again by later runs.
TEST_F(SaveReportTest, TemporaryFolderMadeHereIsPrivate) {
  makeFile(exeDir_ / "reports");
  // Under this umask a new folder would normally be 0775 and so writable by the group, a state in
  // which the save itself refuses a fallback folder. The 0755 expected below shows that the mode
  // is not left to the umask. TearDown restores the old value.
  umask(002);
  const SavedReport saved = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  ASSERT_EQ(saved.error, "");
  struct stat info {};
  // lstat describes the name itself and does not follow links, so a link to a suitable folder
  // could not pass for the folder here.
  ASSERT_EQ(lstat((tempDir_ / "KVOR-VOZOVOD-reports").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(info.st_uid, geteuid());
  // The second save finds the folder already there and must accept it by its owner and mode. The
  // name ending in -2 shows that it really used the same folder.
  const SavedReport again = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  ASSERT_EQ(again.error, "");
  EXPECT_EQ(again.path, (tempDir_ / "KVOR-VOZOVOD-reports" / "kvor-checker-report-20250314-092653-2.txt").string());
}
#endif

#ifdef _WIN32
// The Windows counterpart: a symbolic link or junction in the fallback folder's place,
// or a folder owned by someone else, is never written to; a folder made here, or
// found and owned by this user, is used.
TEST_F(SaveReportTest, ForeignTemporaryFolderIsLeftAloneOnWindows) {
  makeFile(exeDir_ / "reports");
  const std::string firstError = makeDirs(joinPath(exeDir_.string(), "reports"));
  const fs::path fallback = tempDir_ / "KVOR-VOZOVOD-reports";
  const fs::path elsewhere = root_ / "elsewhere";
  struct Case {
    const char* what;
    std::function<bool()> plant;  // false: this system cannot set it up
  };
  const std::vector<Case> cases = {
      {"symbolic link to a folder of this user",
       [&] {
         fs::create_directories(elsewhere);
         // The call returns zero when the system does not allow this user to create links. The
         // case is then reported as skipped, since nothing was planted.
         if (CreateSymbolicLinkW(fallback.wstring().c_str(), elsewhere.wstring().c_str(),
                                 SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* allow unprivileged create */) == 0) {
           return false;
         }
         // The attributes are read back to make sure that a reparse point stands there. Otherwise
         // a plain folder could be tested under the name of a link.
         const DWORD attrs = GetFileAttributesW(fallback.wstring().c_str());
         return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
       }},
      {"owned by the Everyone group",
       [&] {
         fs::create_directories(fallback);
         SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
         PSID everyone = nullptr;
         if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) return false;
         std::wstring name = fallback.wstring();
         // The owner is changed through the folder's name, which the function takes as a non-const
         // pointer, hence the separate wstring and data(). Only the owner is replaced, and the
         // access list is left as it was.
         const DWORD set = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, everyone,
                                                 nullptr, nullptr, nullptr);
         PSID owner = nullptr;
         PSECURITY_DESCRIPTOR sd = nullptr;
         // The owner is read back and compared, so the case runs only if the change really took
         // effect. The owner pointer refers into the security descriptor, so the comparison has to
         // happen before that is freed.
         const bool changed = set == ERROR_SUCCESS &&
                              GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                                    nullptr, nullptr, nullptr, &sd) == ERROR_SUCCESS &&
                              owner != nullptr && EqualSid(owner, everyone);
         // The two are released in different ways: the descriptor came from GetNamedSecurityInfoW
         // and goes to LocalFree, and the SID came from AllocateAndInitializeSid and goes to
         // FreeSid. Both are freed on success and on failure alike.
         if (sd != nullptr) LocalFree(sd);
         FreeSid(everyone);
         return changed;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    // The plain remove takes away a link or an empty folder, and remove_all then deals with a
    // folder that has contents. Errors are ignored because in the first round there is nothing to
    // delete.
    fs::remove(fallback, ignored);
    fs::remove_all(fallback, ignored);
    fs::remove_all(elsewhere, ignored);
    if (!c.plant()) {
      std::cout << "[ skipped  ] " << c.what << ": this system would not set it up\n";
      continue;
    }
    const SavedReport saved = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
    EXPECT_EQ(saved.path, "");
    EXPECT_EQ(saved.error, firstError + "; the temporary folder " + fallback.string() +
                               " was not used: it must belong to the current user, and no one else may write to it");
    EXPECT_FALSE(fs::exists(fallback / kFileName));
    EXPECT_FALSE(fs::exists(elsewhere / kFileName));
  }
  // The last case may have left a folder that belongs to someone else, which would be refused
  // again. Once it is gone, the save below can create its own.
  std::error_code ignored;
  fs::remove(fallback, ignored);
  fs::remove_all(fallback, ignored);
  // A folder this user made is used.
  const SavedReport saved = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  EXPECT_EQ(saved.error, "");
  EXPECT_EQ(saved.path, (fallback / kFileName).string());
}
#endif

// Here the fallback folder does not exist beforehand, so the save has to create it. The paths are
// compared as joinPath builds them, which is the form that is printed to the user.
TEST_F(SaveReportTest, FileNamedReportsSendsItToTheTemporaryDirectory) {
  makeFile(exeDir_ / "reports");
  const SavedReport saved = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  ASSERT_EQ(saved.error, "");
  EXPECT_EQ(saved.path, joinPath(joinPath(tempDir_.string(), "KVOR-VOZOVOD-reports"), kFileName));
  EXPECT_EQ(withoutTimeLine(readFile(saved.path)), withoutTimeLine(buildReport(app_, kMoscowMorning)));

  // The JSON twin goes to the same folder under the same stem.
  EXPECT_EQ(saved.jsonPath, joinPath(joinPath(tempDir_.string(), "KVOR-VOZOVOD-reports"), kJsonName));
  EXPECT_EQ(saved.jsonError, "");

  test::ConsoleCapture out;
  printSaveOutcome(app_, saved);
  EXPECT_EQ(out.text(), "\nReport saved: " + saved.path + "\nJSON report saved: " + saved.jsonPath + "\n");
}

// Both places are blocked by plain files. Only the first folder's error is reported, without the
// extra clause that a refused temporary folder adds.
TEST_F(SaveReportTest, NeitherDirectoryGivesTheFirstError) {
  makeFile(exeDir_ / "reports");
  makeFile(tempDir_ / "KVOR-VOZOVOD-reports");
  const std::string firstError = makeDirs(joinPath(exeDir_.string(), "reports"));
  // If makeDirs returned nothing, the comparisons below would only compare empty texts, so the
  // test makes sure first that there is an error to compare with.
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
    // The outcome message depends on the app only for its language, so an app with no results will
    // do.
    printSaveOutcome(test::makeApp(c.lang, false, {}), saved);
    EXPECT_EQ(out.text(), c.expected);
  }
}

// With no known program folder the report goes to "reports" under the current directory, and the
// returned path stays relative.
TEST_F(SaveReportTest, UnknownProgramDirectoryMeansRelativeReports) {
  // The current directory is shared by the whole process. It is kept here and put back before the
  // first assertion that can end the test, so a failure does not move the tests that follow.
  const fs::path oldCwd = fs::current_path();
  fs::current_path(root_);
  const SavedReport saved = saveReportIn(app_, std::nullopt, tempDir_.string(), kMoscowMorning);
  const bool written = fs::exists(root_ / "reports" / kFileName);
  fs::current_path(oldCwd);
  ASSERT_EQ(saved.error, "");
  EXPECT_EQ(saved.path, joinPath("reports", kFileName));
  EXPECT_TRUE(written);
}

// The saved results are made up and no file is touched: printSaveOutcome works only from the four
// fields. In order these are the report's path, its error, the JSON's path and the JSON's error.
TEST_F(SaveReportTest, SuccessMessagesInBothLanguages) {
  struct Case {
    const char* lang;
    SavedReport saved;
    std::string expected;
  };
  const std::string text = "C:\\x\\reports\\kvor-checker-report-20250314-092653.txt";
  const std::string json = "C:\\x\\reports\\kvor-checker-report-20250314-092653.json";
  // System messages on Windows end in \r\n. The expected output has a single newline after the
  // full stop, so the line ending must be trimmed before the message is printed.
  const std::string refused = "open " + json + ": Access is denied.\r\n";
  const Case cases[] = {
      {"ru", {text, "", json, ""}, "\nОтчёт сохранён: " + text + "\nJSON-отчёт сохранён: " + json + "\n"},
      {"en", {text, "", json, ""}, "\nReport saved: " + text + "\nJSON report saved: " + json + "\n"},
      {"ru",
       {text, "", "", refused},
       "\nОтчёт сохранён: " + text + "\nНе удалось сохранить JSON-отчёт: open " + json + ": Access is denied.\n"},
      {"en",
       {text, "", "", refused},
       "\nReport saved: " + text + "\nCould not save JSON report: open " + json + ": Access is denied.\n"},
      // A report without a word about its twin (as built before the twin existed).
      {"ru", {text, "", "", ""}, "\nОтчёт сохранён: " + text + "\n"},
  };
  for (const Case& c : cases) {
    test::ConsoleCapture out;
    printSaveOutcome(test::makeApp(c.lang, false, {}), c.saved);
    EXPECT_EQ(out.text(), c.expected);
  }
}

// Every saved report has its JSON twin beside it under the same stem, numbered
// alike when the same second comes again.
TEST_F(SaveReportTest, PairSharesItsStem) {
  const fs::path reports = exeDir_ / "reports";
  App russian = test::makeApp("ru", false, test::sampleScan());
  // The saves build on each other: the folder is not emptied between rounds, and the third round
  // expects -3 only because the first two pairs are still there. The middle app is Russian, so a
  // swapped pair would differ in content.
  const App* apps[] = {&app_, &russian, &app_};
  const char* stems[] = {"kvor-checker-report-20250314-092653", "kvor-checker-report-20250314-092653-2",
                         "kvor-checker-report-20250314-092653-3"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(stems[i]);
    const SavedReport saved = saveReportIn(*apps[i], exeDir_.string(), tempDir_.string(), kMoscowMorning);
    ASSERT_EQ(saved.error, "");
    EXPECT_EQ(saved.path, (reports / (std::string(stems[i]) + ".txt")).string());
    EXPECT_EQ(saved.jsonPath, (reports / (std::string(stems[i]) + ".json")).string());
    EXPECT_EQ(saved.jsonError, "");
    const std::string json = readFile(saved.jsonPath);
    // The expected document is built from the same app with its own readiness entries. The time is
    // removed from both sides, and all the rest has to match.
    EXPECT_EQ(jsonWithoutTime(json),
              jsonWithoutTime(buildReportJson(*apps[i], kMoscowMorning, readinessEntries(*apps[i]))));
    // The pair was written from one reading of the clock.
    test::expectMatchesTextReport(test::parseJson(json), readFile(saved.path));
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(stat(saved.jsonPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
#endif
  }
}

// Whatever has the JSON's name is passed over untouched like a taken report name:
// the pair goes to the next stem whose two names are both free.
TEST_F(SaveReportTest, TakenJsonNameMovesThePair) {
  const fs::path reports = exeDir_ / "reports";
  const fs::path name = reports / kJsonName;
  const fs::path victim = root_ / "victim.json";
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::function<void()> verify;
  };
  std::vector<Case> cases = {
      {"existing file", [&] { makeFile(name); }, [&] { EXPECT_EQ(readFile(name), "in the way"); }},
      {"folder", [&] { fs::create_directories(name / "inner"); },
       [&] { EXPECT_TRUE(fs::is_directory(name / "inner")); }},
      {"text report free, JSON taken at -2 too",
       [&] {
         // Each early stem has only one of its names taken: the plain one and -2 lack the JSON,
         // and -3 lacks the text. None of them can hold a pair, so the first usable stem is -4.
         makeFile(name);
         makeFile(reports / "kvor-checker-report-20250314-092653-2.json");
         makeFile(reports / "kvor-checker-report-20250314-092653-3.txt");
       },
       [&] { EXPECT_EQ(readFile(reports / "kvor-checker-report-20250314-092653-3.txt"), "in the way"); }},
#ifndef _WIN32
      {"link to another file",
       [&] {
         makeFile(victim);
         fs::create_symlink(victim, name);
       },
       [&] {
         EXPECT_EQ(readFile(victim), "in the way");
         EXPECT_TRUE(fs::is_symlink(name));
       }},
      {"dangling link", [&] { fs::create_symlink(root_ / "not-there.json", name); },
       [&] { EXPECT_FALSE(fs::exists(root_ / "not-there.json")); }},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(name.c_str(), 0644), 0); },
       [&] { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(name))); }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(reports);
    fs::create_directories(reports);
    c.plant();
    const SavedReport saved = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
    ASSERT_EQ(saved.error, "");
    // rfind with position 0 matches only at the start of the string, so it tests for a prefix. The
    // case with several taken names expects -4 and the others expect -2.
    const std::string stem = std::string("kvor-checker-report-20250314-092653-") +
                             (std::string(c.what).rfind("text report free", 0) == 0 ? "4" : "2");
    EXPECT_EQ(saved.path, (reports / (stem + ".txt")).string());
    EXPECT_EQ(saved.jsonPath, (reports / (stem + ".json")).string());
    EXPECT_EQ(saved.jsonError, "");
    // The text name without a number was free all along. No text file may be left there after the
    // pair moved on to another stem.
    EXPECT_FALSE(fs::exists(reports / kFileName));
    test::expectMatchesTextReport(test::parseJson(readFile(saved.jsonPath)), readFile(saved.path));
    c.verify();
  }
}

// No stem has both names free (a folder stands at every JSON name): no text report
// goes beside a JSON that is not its own; the pair goes to the next folder together.
// Where no folder has a stem free for both, nothing is written and the save fails
// with the reason, in the run's language.
TEST_F(SaveReportTest, PairGoesTogetherOrNotAtAll) {
  const fs::path reports = exeDir_ / "reports";
  const fs::path fallback = tempDir_ / "KVOR-VOZOVOD-reports";
  const auto blockJsonNames = [](const fs::path& dir) {
    // Creating the folder at the JSON's name also creates the reports folder above it. With the
    // loop below, 100 JSON names are blocked while every text name stays free.
    fs::create_directories(dir / kJsonName);
    for (int n = 2; n <= 100; ++n) {
      fs::create_directories(dir / ("kvor-checker-report-20250314-092653-" + std::to_string(n) + ".json"));
    }
  };
  // Only entries ending in .txt are counted, so the folders planted at the JSON names do not
  // matter. A count of zero shows that no text report was left without its twin.
  const auto textFiles = [](const fs::path& dir) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir)) count += entry.path().extension() == ".txt" ? 1 : 0;
    return count;
  };
  blockJsonNames(reports);
  const SavedReport saved = saveReportIn(app_, exeDir_.string(), tempDir_.string(), kMoscowMorning);
  ASSERT_EQ(saved.error, "");
  EXPECT_EQ(saved.path, (fallback / kFileName).string());
  EXPECT_EQ(saved.jsonPath, (fallback / kJsonName).string());
  EXPECT_EQ(textFiles(reports), 0);
  test::expectMatchesTextReport(test::parseJson(readFile(saved.jsonPath)), readFile(saved.path));

  // The successful save put a pair in the fallback folder. It is removed so that the later counts
  // of text files start from zero.
  fs::remove_all(fallback);
  blockJsonNames(fallback);
  const struct Lang {
    const char* lang;
    std::string error;
  } langs[] = {
      {"en", "no name is free for both the report and its JSON twin in " + reports.string() +
                 ": kvor-checker-report-20250314-092653.txt and kvor-checker-report-20250314-092653.json are "
                 "taken, and so are the numbered ones up to -100"},
      {"ru", "в папке " + reports.string() +
                 " нет свободного имени ни для пары kvor-checker-report-20250314-092653.txt и "
                 "kvor-checker-report-20250314-092653.json, ни для нумерованных до -100"},
  };
  // Both languages run against the same blocked folders. This works because a failed save writes
  // nothing, which the two counts at the end of each round confirm.
  for (const Lang& l : langs) {
    const App app = test::makeApp(l.lang, false, test::sampleScan());
    const SavedReport failed = saveReportIn(app, exeDir_.string(), tempDir_.string(), kMoscowMorning);
    EXPECT_EQ(failed.path, "");
    EXPECT_EQ(failed.jsonPath, "");
    EXPECT_EQ(failed.error, l.error);
    EXPECT_EQ(textFiles(reports), 0);
    EXPECT_EQ(textFiles(fallback), 0);
  }

  // A folder asked for by name is the only one tried.
  const SavedReport into = saveReportInto(app_, reports.string(), kMoscowMorning);
  EXPECT_EQ(into.path, "");
  // Only the start of the message is compared, as its full wording is checked above. A result of 0
  // from rfind means that the text begins with the phrase.
  EXPECT_EQ(into.error.rfind("no name is free for both", 0), 0u) << into.error;
  EXPECT_EQ(textFiles(fallback), 0);
}

// The PC's name, when asked for, goes into both names as a piece no file system
// minds; by default the names leave the machine out.
TEST_F(SaveReportTest, ComputerNameGoesIntoTheFileNames) {
  // Spaces at the ends are dropped and inner ones become underscores, so " lan_cafe 3 " gives
  // lan_cafe_3. Characters that file systems reject are replaced one for one: the seven after the
  // d in the fourth case give seven underscores. Letters outside ASCII are kept, and an empty name
  // adds neither a piece nor an extra hyphen.
  const struct {
    std::string name, stem;
  } cases[] = {
      {"", "kvor-checker-report-20250314-092653"},
      {"GAME-PC-07", "kvor-checker-report-GAME-PC-07-20250314-092653"},
      {" lan_cafe 3 ", "kvor-checker-report-lan_cafe_3-20250314-092653"},
      {"a/b\\c:d*?\"<>|.", "kvor-checker-report-a_b_c_d_______-20250314-092653"},
      {"ИГРОВОЙ-1", "kvor-checker-report-ИГРОВОЙ-1-20250314-092653"},
  };
  for (const auto& c : cases) {
    App app = test::makeApp("en", false, test::sampleScan());
    app.computerName = c.name;
    // The address difference gives the index of the case, so each one gets a folder of its own and
    // no name needs a number. Neither that folder nor "venue" exists yet, so saveReportInto has to
    // create both.
    const fs::path dir = root_ / "venue" / std::to_string(&c - cases);
    const SavedReport saved = saveReportInto(app, dir.string(), kMoscowMorning);
    ASSERT_EQ(saved.error, "") << c.name;
    EXPECT_EQ(saved.path, joinPath(dir.string(), c.stem + ".txt"));
    EXPECT_EQ(saved.jsonPath, joinPath(dir.string(), c.stem + ".json"));
    // The returned path is UTF-8. On Windows a path built directly from a narrow string is read in
    // the system's code page, which would garble the Cyrillic name, so it is converted explicitly.
    EXPECT_TRUE(fs::exists(test::utf8Path(saved.jsonPath))) << saved.jsonPath;
    const std::string report = readFile(test::utf8Path(saved.path));
    // Two truth values are compared, so the test checks both directions: the "Computer: " line
    // must be present when a name was given and absent when it was not.
    EXPECT_EQ(report.find("Computer: ") != std::string::npos, !c.name.empty()) << report;
  }
}

}  // namespace
}  // namespace kv

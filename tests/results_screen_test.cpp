// The results screen byte for byte: grouping, padding by characters, tags, counts,
// verdict, key facts and the problem list that closes the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/results.h"
#include "results_test_support.h"

namespace kv {
namespace {

using test::ConsoleCapture;
using test::makeApp;
using test::renderMarks;
using test::sampleScan;
using test::TwoLanguageResult;

// Checks the printed results screen against expected texts kept as literals, in English and
// Russian, with colours on and off. The parameterised test builds an App from a two-language
// result list through makeApp, captures what printResults writes, and compares it with the literal
// after renderMarks has turned the colour marks into escape sequences or dropped them. The tests
// after it fill an App by hand to check wrapping, the verdict line, the counts, the tags and the
// key facts. Where findings are used, buildFindings runs once the results are in place and before
// printing, because its return value is stored in the App.
const char* const kSampleEnglish =
    "\n"
    "⟦31;1|SCAN RESULT⟧\n"
    "════════════════════════════════════════════════════════════════════════════════════\n"
    "\n"
    "⟦37;1|  System⟧\n"
    "  ────────────────────────────────────────────────────────────────────────────────\n"
    "  ⟦32;1|[ OK ]⟧  Windows version/build              Windows 11 Pro 23H2 (build 22631)\n"
    "  ⟦33;1|[ !! ]⟧  Administrator rights               Not running as administrator\n"
    "  ⟦36;1|[INFO]⟧  RAM amount                         16 GB\n"
    "\n"
    "⟦37;1|  Virtualization⟧\n"
    "  ────────────────────────────────────────────────────────────────────────────────\n"
    "  ⟦36;1|[INFO]⟧  Windows hypervisor                 Hypervisor is active\n"
    "  ⟦36;1|[INFO]⟧  VBS / Core Isolation               Configured but not currently running\n"
    "\n"
    "⟦37;1|  Security⟧\n"
    "  ────────────────────────────────────────────────────────────────────────────────\n"
    "  ⟦31;1|[ERR ]⟧  TPM status                         \n"
    "\n"
    "⟦37;1|  Windows features⟧\n"
    "  ────────────────────────────────────────────────────────────────────────────────\n"
    "  ⟦32;1|[ OK ]⟧  Windows Subsystem for Linux (WSL2) Disabled\n"
    "\n"
    "⟦37;1|  Overlays and background apps⟧\n"
    "  ────────────────────────────────────────────────────────────────────────────────\n"
    "  ⟦36;1|[INFO]⟧  Discord                            Running: Discord.exe\n"
    "\n"
    "════════════════════════════════════════════════════════════════════════════════════\n"
    "Checked: 8   |   OK: 2   |   Check: 1   |   Check errors: 1   |   Info: 4\n"
    "⟦33;1|The items that deserve attention are listed below.⟧\n"
    "\n"
    "⟦36;1|KEY INFORMATION⟧\n"
    "  • Windows version/build:         Windows 11 Pro 23H2 (build 22631)\n"
    "  • Administrator rights:          Not running as administrator\n"
    "  • TPM status:                    \n"
    "  • Windows hypervisor:            Hypervisor is active\n"
    "\n⟦36;1|Anti-cheat and game readiness⟧\n"
    "  • FACEIT         ⟦36;1|cannot tell⟧: Secure Boot state could not be read, TPM 2.0 could not be determined; for "
    "players with compatible hardware (Kernel DMA Protection state could not be read, VBS is not running [3])\n"
    "  • Riot Vanguard  ⟦36;1|cannot tell⟧: Secure Boot state could not be read, TPM 2.0 could not be determined\n"
    "  • BattlEye       ⟦36;1|cannot tell⟧: boot options could not be read, kernel stack protection state could not be "
    "read\n"
    "  • EasyAntiCheat  ⟦36;1|cannot tell⟧: depends on the game (Secure Boot state could not be read, TPM 2.0 could "
    "not be determined)\n"
    "  • Call of Duty   ⟦36;1|cannot tell⟧: Secure Boot state could not be read, TPM 2.0 could not be determined "
    "(reported requirement)\n"
    "  • Battlefield 6  ⟦36;1|cannot tell⟧: Secure Boot state could not be read (reported requirement)\n"
    "  • Fortnite       ⟦36;1|cannot tell⟧: Secure Boot state could not be read, TPM 2.0 could not be determined, "
    "IOMMU state could not be read (only tournaments; reported requirement)\n"
    "  Rules checked on 2026-12-18 against the anti-cheats' own pages and error texts.\n"
    "\n"
    "⟦33;1|What should be fixed or checked:⟧\n"
    "  ⟦33;1|[1]⟧ Administrator rights: Not running as administrator\n"
    "      Restart the program as administrator.\n"
    "Right-click it and choose Run as administrator.\n"
    "  ⟦33;1|[2]⟧ TPM status: \n"
    "      The TPM state could not be read.\n"
    "  ⟦33;1|[3]⟧ VBS / Core Isolation: Configured but not currently running\n"
    "      Nothing to do unless a game asks for it.\n"
    "      Needed by FACEIT (for players with compatible hardware): turn on Memory Integrity in Core isolation and "
    "restart the PC.\n";

// Russian lists one problem more: "Гипервизор активен" contains "актив".
const char* const kSampleRussian =
    "\n"
    "⟦31;1|РЕЗУЛЬТАТ ПРОВЕРКИ⟧\n"
    "════════════════════════════════════════════════════════════════════════════════════\n"
    "\n"
    "⟦37;1|  Система⟧\n"
    "  ────────────────────────────────────────────────────────────────────────────────\n"
    "  ⟦32;1|[ OK ]⟧  Версия Windows                     Windows 11 Pro 23H2 (сборка 22631)\n"
    "  ⟦33;1|[ !! ]⟧  Права администратора               Нет прав администратора\n"
    "  ⟦36;1|[INFO]⟧  Оперативная память                 16 ГБ\n"
    "\n"
    "⟦37;1|  Виртуализация⟧\n"
    "  ────────────────────────────────────────────────────────────────────────────────\n"
    "  ⟦36;1|[INFO]⟧  Активный гипервизор Windows        Гипервизор активен\n"
    "  ⟦36;1|[INFO]⟧  VBS / Core Isolation               Включена в настройках, но сейчас не запущена\n"
    "\n"
    "⟦37;1|  Безопасность⟧\n"
    "  ────────────────────────────────────────────────────────────────────────────────\n"
    "  ⟦31;1|[ERR ]⟧  TPM                                \n"
    "\n"
    "⟦37;1|  Компоненты Windows⟧\n"
    "  ────────────────────────────────────────────────────────────────────────────────\n"
    "  ⟦32;1|[ OK ]⟧  Windows Subsystem for Linux (WSL2) Отключено\n"
    "\n"
    "⟦37;1|  Оверлеи и фоновые приложения⟧\n"
    "  ────────────────────────────────────────────────────────────────────────────────\n"
    "  ⟦36;1|[INFO]⟧  Discord                            Запущен: Discord.exe\n"
    "\n"
    "════════════════════════════════════════════════════════════════════════════════════\n"
    "Проверено: 8   |   Норма: 2   |   Проверить: 1   |   Ошибки проверки: 1   |   Инфо: 4\n"
    "⟦33;1|Ниже перечислены пункты, на которые стоит обратить внимание.⟧\n"
    "\n"
    "⟦36;1|КЛЮЧЕВАЯ ИНФОРМАЦИЯ⟧\n"
    "  • Версия Windows:                Windows 11 Pro 23H2 (сборка 22631)\n"
    "  • Права администратора:          Нет прав администратора\n"
    "  • TPM:                           \n"
    "  • Активный гипервизор Windows:   Гипервизор активен\n"
    "\n⟦36;1|Готовность к античитам и играм⟧\n"
    "  • FACEIT         ⟦36;1|нельзя сказать⟧: не удалось прочитать состояние Secure Boot, не удалось определить TPM "
    "2.0; для игроков с совместимым оборудованием (не удалось прочитать состояние Kernel DMA Protection, VBS не "
    "работает [4])\n"
    "  • Riot Vanguard  ⟦36;1|нельзя сказать⟧: не удалось прочитать состояние Secure Boot, не удалось определить TPM "
    "2.0\n"
    "  • BattlEye       ⟦36;1|нельзя сказать⟧: не удалось прочитать параметры загрузки, не удалось прочитать состояние "
    "защиты стека ядра\n"
    "  • EasyAntiCheat  ⟦36;1|нельзя сказать⟧: зависит от игры (не удалось прочитать состояние Secure Boot, не "
    "удалось определить TPM 2.0)\n"
    "  • Call of Duty   ⟦36;1|нельзя сказать⟧: не удалось прочитать состояние Secure Boot, не удалось определить TPM "
    "2.0 (требование по данным прессы)\n"
    "  • Battlefield 6  ⟦36;1|нельзя сказать⟧: не удалось прочитать состояние Secure Boot (требование по данным "
    "прессы)\n"
    "  • Fortnite       ⟦36;1|нельзя сказать⟧: не удалось прочитать состояние Secure Boot, не удалось определить TPM "
    "2.0, не удалось определить, включён ли IOMMU (только турниры; требование по данным прессы)\n"
    "  Правила проверены 2026-12-18 по страницам и текстам ошибок самих античитов.\n"
    "\n"
    "⟦33;1|Что важно исправить или проверить:⟧\n"
    "  ⟦33;1|[1]⟧ Права администратора: Нет прав администратора\n"
    "      Перезапустите программу от имени администратора.\n"
    "Щёлкните по ней правой кнопкой и выберите запуск от имени администратора.\n"
    "  ⟦33;1|[2]⟧ Активный гипервизор Windows: Гипервизор активен\n"
    "  ⟦33;1|[3]⟧ TPM: \n"
    "      Не удалось прочитать состояние TPM.\n"
    "  ⟦33;1|[4]⟧ VBS / Core Isolation: Включена в настройках, но сейчас не запущена\n"
    "      Ничего делать не нужно, пока этого не требует игра.\n"
    "      Требуется для FACEIT (для игроков с совместимым оборудованием): включите Memory Integrity в разделе "
    "«Изоляция ядра» и перезагрузите компьютер.\n";

// With no results there are no category groups, so the two double rules have just an empty line
// between them and the counts are zero. The key facts heading is still expected with nothing under
// it. The text stops there because the test cuts the readiness block out of the printed screen
// before comparing.
const char* const kEmptyEnglish =
    "\n"
    "⟦31;1|SCAN RESULT⟧\n"
    "════════════════════════════════════════════════════════════════════════════════════\n"
    "\n"
    "════════════════════════════════════════════════════════════════════════════════════\n"
    "Checked: 0   |   OK: 0   |   Check: 0   |   Check errors: 0   |   Info: 0\n"
    "⟦32;1|No significant problems found.⟧\n"
    "\n"
    "⟦36;1|KEY INFORMATION⟧\n";

// Has the same lines in the same order as kEmptyEnglish, so a change to the empty layout has to be
// made in both.
const char* const kEmptyRussian =
    "\n"
    "⟦31;1|РЕЗУЛЬТАТ ПРОВЕРКИ⟧\n"
    "════════════════════════════════════════════════════════════════════════════════════\n"
    "\n"
    "════════════════════════════════════════════════════════════════════════════════════\n"
    "Проверено: 0   |   Норма: 0   |   Проверить: 0   |   Ошибки проверки: 0   |   Инфо: 0\n"
    "⟦32;1|Серьёзных проблем не найдено.⟧\n"
    "\n"
    "⟦36;1|КЛЮЧЕВАЯ ИНФОРМАЦИЯ⟧\n";

// No WARN or ERROR: the verdict stays green although an INFO result is a problem,
// and the problem list still follows the key facts.
const std::vector<TwoLanguageResult>& infoOnlyScan() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The fields are positional: the five empty strings are the explanation and
  // recommendation in both languages plus the technical text, and the closing true is stateOn.
  static const std::vector<TwoLanguageResult> rows = {
      {"virt.hypervisor-present", "Активный гипервизор Windows", "Windows hypervisor", "Виртуализация",
       "Virtualization", kInfo, "Гипервизор активен", "Hypervisor is active", "", "", "", "", "", true},
  };
  return rows;
}

// The empty line before the last heading belongs to the problem list: withoutReadinessBlock
// removes the readiness block with its own leading empty line, and this one remains. The row has
// neither explanation nor recommendation, so its problem entry is a single line.
const char* const kInfoOnlyRussian =
    "\n"
    "⟦31;1|РЕЗУЛЬТАТ ПРОВЕРКИ⟧\n"
    "════════════════════════════════════════════════════════════════════════════════════\n"
    "\n"
    "⟦37;1|  Виртуализация⟧\n"
    "  ────────────────────────────────────────────────────────────────────────────────\n"
    "  ⟦36;1|[INFO]⟧  Активный гипервизор Windows        Гипервизор активен\n"
    "\n"
    "════════════════════════════════════════════════════════════════════════════════════\n"
    "Проверено: 1   |   Норма: 0   |   Проверить: 0   |   Ошибки проверки: 0   |   Инфо: 1\n"
    "⟦32;1|Серьёзных проблем не найдено.⟧\n"
    "\n"
    "⟦36;1|КЛЮЧЕВАЯ ИНФОРМАЦИЯ⟧\n"
    "  • Активный гипервизор Windows:   Гипервизор активен\n"
    "\n"
    "⟦33;1|Что важно исправить или проверить:⟧\n"
    "  ⟦33;1|[1]⟧ Активный гипервизор Windows: Гипервизор активен\n";

// The same machine in English: no problem at all, so the screen ends after the
// readiness block.
const char* const kInfoOnlyEnglish =
    "\n"
    "⟦31;1|SCAN RESULT⟧\n"
    "════════════════════════════════════════════════════════════════════════════════════\n"
    "\n"
    "⟦37;1|  Virtualization⟧\n"
    "  ────────────────────────────────────────────────────────────────────────────────\n"
    "  ⟦36;1|[INFO]⟧  Windows hypervisor                 Hypervisor is active\n"
    "\n"
    "════════════════════════════════════════════════════════════════════════════════════\n"
    "Checked: 1   |   OK: 0   |   Check: 0   |   Check errors: 0   |   Info: 1\n"
    "⟦32;1|No significant problems found.⟧\n"
    "\n"
    "⟦36;1|KEY INFORMATION⟧\n"
    "  • Windows hypervisor:            Hypervisor is active\n";

// Gives the empty cases a function to call, because the test calls `rows` without checking it for
// null.
const std::vector<TwoLanguageResult>& noResults() {
  static const std::vector<TwoLanguageResult> rows;
  return rows;
}

// One expected screen and the input that produces it. It holds only pointers and a flag, so the
// copies GoogleTest makes of it are cheap, and what they point to (literals and functions) lasts
// for the whole run.
struct ScreenCase {
  const char* name;
  const char* lang;
  // A function instead of a vector, so the rows are built when the test body first asks for them
  // and do not depend on the order in which static objects of different source files are
  // initialised.
  const std::vector<TwoLanguageResult>& (*rows)();
  const char* expected;  // with colour marks
  // Whether `expected` holds the readiness block; the other cases leave it to the
  // sample cases and to the readiness tests, which judge its verdicts.
  bool pinsReadiness;
};

// The screen with its readiness block (the empty line before its heading up to the
// rules' date line) taken out; a screen without the block is returned with a mark,
// so the comparison fails.
std::string withoutReadinessBlock(const std::string& screen) {
  // The language is not passed in, so the English heading is tried first and the Russian one
  // second.
  std::size_t heading = screen.find("Anti-cheat and game readiness");
  if (heading == std::string::npos) heading = screen.find("Готовность к античитам и играм");
  // The search starts at the heading, so an earlier match cannot be taken for the end of the
  // block. If no heading was found, the start position is npos, both searches return npos as well,
  // and the next check adds the mark.
  std::size_t dateLine = screen.find("  Rules checked on ", heading);
  if (dateLine == std::string::npos) dateLine = screen.find("  Правила проверены ", heading);
  if (heading == std::string::npos || dateLine == std::string::npos) return screen + "<no readiness block>";
  // Between this newline and the heading there is at most a colour sequence, so it is the newline
  // of the empty line above the heading. For "A\n\nHeading\n...\n  Rules checked on X.\nB" the
  // first part kept is "A\n" and the result is "A\nB".
  const std::size_t start = screen.rfind('\n', heading);
  const std::size_t end = screen.find('\n', dateLine);
  // The newline that ends the date line goes with the block. If the screen ends without one, the
  // second substr starts at size(), which is allowed and gives an empty string.
  return screen.substr(0, start) + screen.substr(end == std::string::npos ? screen.size() : end + 1);
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as ScreenCase. Without it a failure message would show the struct as raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

// The parameter pairs a case with whether colours are on. The plain TESTs below share the name
// ResultsScreen but do not use this class; the "Cases" prefix of the instantiation keeps the two
// suites apart.
class ResultsScreen : public ::testing::TestWithParam<std::tuple<ScreenCase, bool>> {};

// Runs twelve times: six cases, each without and with colours. One literal serves both runs of a
// case, so the two outputs may differ in nothing but the escape sequences.
TEST_P(ResultsScreen, PrintsExactBytes) {
  const auto& [c, colorsOn] = GetParam();
  // makeApp takes the opposite flag, noColor, hence the negation. It also fills the findings, so
  // the app is ready to print.
  const App app = makeApp(c.lang, !colorsOn, c.rows());
  ConsoleCapture out;
  printResults(app);
  // The block is cut from the printed text, not from the expected one. A screen that lacks the
  // block comes back with an extra mark at its end and fails the comparison.
  const std::string shown = c.pinsReadiness ? out.text() : withoutReadinessBlock(out.text());
  EXPECT_EQ(shown, renderMarks(c.expected, colorsOn));
  // Looks at the whole captured text, including a readiness block that was cut out above, so a
  // stray colour sequence in that block is caught in the cases that do not compare it.
  if (!colorsOn) {
    EXPECT_EQ(out.text().find('\x1b'), std::string::npos);
  }
}

// The sample cases cover the most. "RAM amount" comes after other categories in the scan yet is
// printed under System, line breaks and tabs inside the VBS value become single spaces, and an
// empty TPM value leaves the padding at the end of its line. FACEIT points to problem [3] in
// English but [4] in Russian, where the hypervisor row takes number 2. Names become part of test
// names, so they must be unique and contain only letters, digits or underscores.
const ScreenCase kScreenCases[] = {
    {"SampleEnglish", "en", sampleScan, kSampleEnglish, true},
    {"SampleRussian", "ru", sampleScan, kSampleRussian, true},
    {"EmptyEnglish", "en", noResults, kEmptyEnglish, false},
    {"EmptyRussian", "ru", noResults, kEmptyRussian, false},
    {"InfoProblemOnlyRussian", "ru", infoOnlyScan, kInfoOnlyRussian, false},
    {"InfoProblemOnlyEnglish", "en", infoOnlyScan, kInfoOnlyEnglish, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResultsScreen, ::testing::Combine(::testing::ValuesIn(kScreenCases), ::testing::Bool()),
                         [](const auto& info) {
                           // Gives names such as
                           // Cases/ResultsScreen.PrintsExactBytes/SampleEnglish_NoColour, which
                           // can be used in a test filter; by default GoogleTest would only number
                           // the combinations.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Colour" : "_NoColour");
                         });

// On a console 80 columns wide a long value wraps at words under its own column (the
// 46th cell after a row's tag and title, the 34th after a key fact's name), in
// colour too, where the console itself would cut words and start them at the left
// edge; a short value and a value on redirected output stay on one line.
TEST(ResultsScreen, OnAConsoleLongValuesWrapUnderTheirColumn) {
  App app;
  app.lang = "en";
  app.noColor = false;
  CheckResult row;
  row.ID = "system.windows-version";
  row.Title = "Windows version/build";
  row.Category = "System";
  row.Status = kOK;
  row.DetectedValue = "Windows 11 Pro for Workstations Insider Preview 24H2 (build 26100) with a long name";
  // The copy keeps the category and status, so both rows fall into the System group and follow
  // each other directly, as the expected text below requires.
  CheckResult shortRow = row;
  shortRow.ID = "system.ram";
  shortRow.Title = "RAM amount";
  shortRow.DetectedValue = "16 GB";
  app.results = {row, shortRow};
  // Gives a key information place to the long row only. The table is static, so it outlives app
  // however `checks` refers to it.
  static const CheckSpec keyRows[] = {{.ID = "system.windows-version", .KeyInfoPlace = 1}};
  app.checks = keyRows;
  // Works on app as it is at this moment, so results and checks have to be assigned first.
  app.findings = buildFindings(app);
  // The value column starts after 45 cells: 10 for indent, tag and gap, 34 for the title and one
  // space. "Windows 11 Pro for Workstations" is 31 characters and ends at cell 76; adding "
  // Insider" would reach 84, past the 80 available, so that word opens the next line.
  const std::string rows =
      "  ⟦32;1|[ OK ]⟧  Windows version/build              Windows 11 Pro for Workstations\n"
      "                                             Insider Preview 24H2 (build 26100)\n"
      "                                             with a long name\n"
      "  ⟦32;1|[ OK ]⟧  RAM amount                         16 GB\n";
  // Here 35 cells come before the value, so "Insider" still fits: 35 + 39 = 74, while " Preview"
  // would make it 82. The text has no colour marks and is searched for as it stands.
  const std::string keyFact =
      "  • Windows version/build:         Windows 11 Pro for Workstations Insider\n"
      "                                   Preview 24H2 (build 26100) with a long name\n";
  {
    // The inner scope ends this capture before the redirected one below is opened. The argument is
    // the console width in columns.
    ConsoleCapture out(80);
    printResults(app);
    EXPECT_NE(out.text().find(renderMarks(rows, true)), std::string::npos) << out.text();
    EXPECT_NE(out.text().find(keyFact), std::string::npos) << out.text();
  }
  ConsoleCapture redirected;
  printResults(app);
  // The search text runs from the title through the whole value to the newline, so it matches only
  // if the value was not broken. It starts after the tag, which keeps the colour sequences out of
  // it.
  EXPECT_NE(redirected.text().find("Windows version/build              " + row.DetectedValue + "\n"),
            std::string::npos);
}

// The summary line never says there is nothing to fix beside a readiness line that
// something the player can change holds back: VBS off on hardware that runs it
// leaves FACEIT open, while VBS running leaves nothing to do.
TEST(ResultsScreen, SummaryLineFollowsTheReadinessLines) {
  struct Case {
    const char* what;
    ProtectionState vbs;
    const char* summary;
  };
  // Both rows describe hardware that supports VBS; only the state differs, so a different verdict
  // can come only from that state and the status derived from it.
  const Case cases[] = {
      {"VBS off", ProtectionState::Off, "The items that deserve attention are listed below.\n"},
      {"VBS running", ProtectionState::Running, "No significant problems found.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    App app;
    app.lang = "en";
    app.noColor = true;
    CheckResult row;
    row.ID = "virt.vbs";
    row.Title = "VBS / Core Isolation";
    row.Category = "Virtualization";
    // The off case is given OK on purpose: with no WARN, ERROR or INFO in the counts, the verdict
    // asking for attention cannot be explained by the status of the row and has to come from its
    // facts.
    row.Status = c.vbs == ProtectionState::Off ? kOK : kInfo;
    row.facts.vbs = c.vbs;
    row.facts.vbsSupport = Availability::Available;
    app.results = {row};
    app.findings = buildFindings(app);
    ConsoleCapture out;
    printResults(app);
    // Joins the end of the counts line to the start of the verdict, for example "Info: 0\nThe
    // items that deserve", so the verdict must be the very next line. This works only with colours
    // off, since otherwise an escape sequence would stand between them.
    EXPECT_NE(out.text().find("Info: " + std::to_string(row.Status == kInfo ? 1 : 0) + "\n" + c.summary),
              std::string::npos)
        << out.text();
  }
}

TEST(ResultsSummary, CountsEachStatus) {
  App app;
  // The two errors are apart and the statuses are not grouped, so the totals have to be gathered
  // over the whole list. Language and findings stay unset because only the statuses matter here.
  for (const Status status : {kOK, kOK, kWarn, kError, kInfo, kInfo, kInfo, kError}) {
    CheckResult r;
    r.Status = status;
    app.results.push_back(r);
  }
  const Summary s = summary(app);
  EXPECT_EQ(s.total, 8);
  EXPECT_EQ(s.ok, 2);
  EXPECT_EQ(s.warn, 1);
  EXPECT_EQ(s.error, 2);
  EXPECT_EQ(s.info, 3);
}

TEST(ShortStatus, EachStatusHasItsTagAndColour) {
  // noColor is not set, so the first four checks also rely on App starting with colours on.
  App app;
  app.lang = "en";
  // Each tag is six characters wide, padded inside the brackets where needed, which keeps the
  // titles on the screen in one column.
  EXPECT_EQ(shortStatus(app, kOK), "\x1b[32;1m[ OK ]\x1b[0m");
  EXPECT_EQ(shortStatus(app, kWarn), "\x1b[33;1m[ !! ]\x1b[0m");
  EXPECT_EQ(shortStatus(app, kError), "\x1b[31;1m[ERR ]\x1b[0m");
  EXPECT_EQ(shortStatus(app, kInfo), "\x1b[36;1m[INFO]\x1b[0m");
  // Changing the flag on the same app is enough, so the tag is made from the current setting at
  // each call. Without colours the closing reset sequence must disappear too.
  app.noColor = true;
  EXPECT_EQ(shortStatus(app, kWarn), "[ !! ]");
  EXPECT_EQ(shortStatus(app, kError), "[ERR ]");
}

TEST(KeyInfo, UsesTheLastResultOfAnIDAndSkipsMissingOnes) {
  App app;
  app.lang = "en";
  app.noColor = true;
  CheckResult first;
  first.ID = "security.secure-boot";
  first.Title = "Secure Boot";
  first.DetectedValue = "Off";
  // Same ID and title as the first result, so the two differ only in the value, and the output
  // shows which one was used.
  CheckResult second = first;
  // The newline and the two spaces after it must come out as one space, giving "On (UEFI)", so
  // that a value of several lines keeps its fact on one line.
  second.DetectedValue = "On\n  (UEFI)";
  CheckResult other;
  other.ID = "overlay.steam";
  other.Title = "Steam";
  other.DetectedValue = "Running";
  // The unrelated result sits between the two with the same ID, so the later one has to be found
  // by ID and not as a neighbour.
  app.results = {first, other, second};
  ConsoleCapture out;
  printKeyInfo(app);
  // One line is expected from three results: "Off" is replaced by the later value, Steam is not a
  // key fact, and key facts without a result leave neither a line nor a gap.
  EXPECT_EQ(out.text(),
            "\nKEY INFORMATION\n"
            "  • Secure Boot:                   On (UEFI)\n");
}

}  // namespace
}  // namespace kv

// The documentation against the code: every count and list the pages state about
// the program (its checks, profiles, labels, options, report fields, menu texts,
// dependencies, folders) is read from the page and compared with what the code
// has, every link on the pages leads to a file and heading that exist, and every
// text the README and the player guides quote is one the program prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/exit_status.h"
#include "app/language.h"
#include "app/options.h"
#include "app/scan.h"
#include "checks/catalogue.h"
#include "platform/input.h"
#include "platform/unicode.h"
#include "report_json_support.h"
#include "results/readiness.h"
#include "results/results.h"
#include "test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::OrderedJson;

// Root of the source tree. The tests join their paths to it, and pages() returns paths relative to
// it.
const fs::path kSource = KV_SOURCE_DIR;

// Takes a path relative to kSource. A missing page is recorded as a failure naming the path, but
// the test carries on, because EXPECT does not stop it.
std::string readDoc(const fs::path& relative) {
  const fs::path path = kSource / relative;
  EXPECT_TRUE(fs::is_regular_file(path)) << path;
  return test::readFile(path);
}

// Cuts spaces and tabs at both ends and leaves those inside alone. Text made of nothing else gives
// an empty string.
std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// A cell's text without the backticks around it.
std::string unquoted(std::string_view cell) {
  std::string text = trimmed(cell);
  // The length test comes first so that a lone backtick is not taken for both the opening and the
  // closing one.
  if (text.size() >= 2 && text.front() == '`' && text.back() == '`') return text.substr(1, text.size() - 2);
  return text;
}

// The cells of one table line; a bar inside backticks belongs to its cell.
std::vector<std::string> cellsOf(std::string_view line) {
  std::vector<std::string> cells;
  std::string cell;
  bool inCode = false;
  // Starts at 1 to step over the line's leading bar, which would otherwise produce an empty first
  // cell. A cell is stored when its closing bar is met, so text after the last bar is dropped: a
  // line holding a, then b|c in backticks, gives two cells.
  for (std::size_t i = 1; i < line.size(); ++i) {
    const char c = line[i];
    // The backtick stays in the cell's text, since unquoted() and codeSpans() look for it later.
    if (c == '`') inCode = !inCode;
    if (c == '|' && !inCode) {
      cells.push_back(trimmed(cell));
      cell.clear();
    } else {
      cell += c;
    }
  }
  return cells;
}

// The body rows of the table whose header line starts with `header`.
std::vector<std::vector<std::string>> tableRows(const std::string& doc, std::string_view header) {
  std::vector<std::vector<std::string>> rows;
  const std::vector<std::string> lines = test::splitLines(doc);
  auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(header); });
  EXPECT_NE(it, lines.end()) << "no table headed " << header;
  // The increment here moves from the header to the separator line under it, and the one that
  // opens the loop below moves past the separator to the first body row. A missing header, or one
  // on the last line, returns no rows before anything is dereferenced.
  if (it == lines.end() || ++it == lines.end()) return rows;
  // The table ends at the first line that does not start with a bar, so body lines must begin in
  // column one.
  for (++it; it != lines.end() && it->starts_with("|"); ++it) rows.push_back(cellsOf(*it));
  EXPECT_FALSE(rows.empty()) << "the table headed " << header << " is empty";
  return rows;
}

std::vector<std::string> column(const std::vector<std::vector<std::string>>& rows, std::size_t index) {
  std::vector<std::string> out;
  // A row too short for the index gives an empty string instead of being skipped, so the result
  // stays in step with the rows and a missing cell shows up as a mismatch.
  for (const auto& row : rows) out.push_back(index < row.size() ? row[index] : std::string());
  return out;
}

// Every `code` span of a text.
std::vector<std::string> codeSpans(std::string_view text) {
  std::vector<std::string> spans;
  // The loop header has no step: the search moves on at the end of the body, past the closing
  // backtick, so the text between two spans is not read as a span itself. A backtick without a
  // partner ends the search.
  for (std::size_t open = text.find('`'); open != std::string_view::npos;) {
    const std::size_t close = text.find('`', open + 1);
    if (close == std::string_view::npos) break;
    spans.emplace_back(text.substr(open + 1, close - open - 1));
    open = text.find('`', close + 1);
  }
  return spans;
}

// The text from the line after `heading` to the next heading of the same or a higher level.
std::string section(const std::string& doc, std::string_view heading) {
  // The newline is part of the search, so a longer heading that merely begins with the same words
  // does not match.
  const std::size_t start = doc.find(std::string(heading) + "\n");
  EXPECT_NE(start, std::string::npos) << "no heading " << heading;
  if (start == std::string::npos) return {};
  // The heading's hashes plus one space, kept for its length: a third-level heading gives 4.
  const std::string level = std::string(heading.substr(0, heading.find(' '))) + " ";
  std::size_t end = start + heading.size();
  for (;;) {
    end = doc.find("\n#", end + 1);
    if (end == std::string::npos) break;
    // Here end is the newline before the hashes, so they start at end + 1 and this difference is
    // their number.
    const std::size_t hashes = doc.find_first_not_of('#', end + 1) - end - 1;
    // For a third-level heading, a line with three hashes or fewer stops the search (3 + 1 <= 4),
    // while a fourth-level one (4 + 1 > 4) stays inside the section.
    if (hashes + 1 <= level.size()) break;
  }
  // Begins after the heading's own newline and stops before the newline that precedes the next
  // heading, so the last line of the section comes without its line break.
  return doc.substr(start + heading.size() + 1,
                    end == std::string::npos ? std::string::npos : end - start - heading.size() - 1);
}

// The text with each line break and the spaces around it made one space, so a
// phrase is found however the page wraps it.
std::string flat(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n' || c == ' ') {
      // A run of breaks and spaces adds one space, and none at the start of the text. One space
      // can remain at the end, and tabs are kept as they are.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The first fenced block of `text` opened by "```" + info.
std::string fencedBlock(const std::string& text, std::string_view info) {
  // The newline makes the info word match in full. With an empty info any bare fence line matches,
  // a closing one too, so the wanted block must come before other fenced blocks in the text passed
  // in.
  const std::string open = "```" + std::string(info) + "\n";
  const std::size_t start = text.find(open);
  EXPECT_NE(start, std::string::npos) << "no block " << open;
  if (start == std::string::npos) return {};
  const std::size_t end = text.find("\n```", start + open.size());
  // The + 1 keeps the newline of the block's last line, so the result can be compared directly
  // with output that ends in one.
  return text.substr(start + open.size(), end - start - open.size() + 1);
}

// Builds a result as a check would leave it, with the English title and category looked up in the
// catalogue by ID. An unknown ID fails the test and leaves both empty rather than dereferencing
// null. Explanation and Technical are left for the caller to fill.
CheckResult rowResult(std::string_view id, Status status, std::string_view shown, Facts facts = {}) {
  const CheckSpec* row = findRow(catalogue, id);
  EXPECT_NE(row, nullptr) << id;
  CheckResult r;
  r.ID = std::string(id);
  if (row != nullptr) {
    r.Title = std::string(row->TitleEn);
    r.Category = std::string(row->CategoryEn);
  }
  r.Status = status;
  r.DetectedValue = std::string(shown);
  r.facts = std::move(facts);
  return r;
}

// The common starting state for the tests. The reader holds no text, so a test that needs typed
// answers puts its own reader in place, and one that needs Russian changes lang afterwards.
App englishApp(std::vector<CheckResult> results) {
  App app;
  app.lang = "en";
  app.noColor = true;
  app.admin = true;
  app.results = std::move(results);
  app.reader = std::make_shared<LineReader>(LineReader::fromText(""));
  return app;
}

// The JSON sample of the support page: two results of an English, elevated run.
App jsonSampleApp() {
  CheckResult secureBoot =
      rowResult("security.secure-boot", kWarn, "Disabled", Facts{.secureBoot = SecureBootState::Off});
  // rowResult() does not set these two fields, and the sample on the page shows them, so they are
  // given here word for word.
  secureBoot.Explanation = "Secure Boot is disabled in UEFI/BIOS.";
  secureBoot.Technical = "Disabled";
  App app = englishApp({secureBoot, rowResult("system.ram", kOK, "16 GB")});
  // A fixed duration: a measured one would differ from the page on each run.
  app.scanSeconds = 4.25;
  return app;
}
// A fixed moment, because the JSON is compared with the page character by character.
const LocalTime kSampleTime{2025, 3, 14, 9, 26, 53, 180};

const std::string kSupport = "docs/support.md";
const std::string kDevelopers = "docs/developers.md";

// --- The support page ---

TEST(Docs, SupportListsEveryCheckInCatalogueOrder) {
  const auto rows = tableRows(readDoc(kSupport), "| Group | ID | Title | Russian title |");
  // Must stop the test on a mismatch, as the loop uses one index for both the page's rows and the
  // catalogue. A check added in the middle of the catalogue needs its row at the same place on the
  // page.
  ASSERT_EQ(rows.size(), catalogue.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CheckSpec& row = catalogue[i];
    SCOPED_TRACE(row.ID);
    // Guards the four cell accesses below, which would run past the end of a shorter row.
    ASSERT_EQ(rows[i].size(), 4u);
    EXPECT_EQ(rows[i][0], std::string(row.CategoryEn) + " / " + std::string(row.CategoryRu));
    EXPECT_EQ(unquoted(rows[i][1]), row.ID);
    EXPECT_EQ(rows[i][2], row.TitleEn);
    EXPECT_EQ(rows[i][3], row.TitleRu);
  }
}

TEST(Docs, SupportCountsTheChecksAndTheirGroups) {
  const std::string doc = readDoc(kSupport);
  std::set<std::string_view> groups;
  // A group is a distinct English category name, so rows sharing one are counted once.
  for (const CheckSpec& row : catalogue) groups.insert(row.CategoryEn);
  // Searched in the page as it is, not flattened, so this phrase has to stand on one line there
  // with both numbers in digits.
  const std::regex count(R"(runs (\d+) checks in (\d+) groups)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(doc, m, count));
  EXPECT_EQ(std::stoul(m[1].str()), catalogue.size());
  EXPECT_EQ(std::stoul(m[2].str()), groups.size());
}

TEST(Docs, SupportLabelsAreTheScreensLabels) {
  const auto rows = tableRows(readDoc(kSupport), "| Status | Scan, English | Scan, Russian | Results screen |");
  App en = englishApp({});
  App ru = englishApp({});
  ru.lang = "ru";
  // The order of the page's rows: row i is compared with status i.
  const Status statuses[] = {kOK, kWarn, kError, kInfo};
  ASSERT_EQ(rows.size(), std::size(statuses));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(statusText(statuses[i]));
    EXPECT_EQ(rows[i][0], statusText(statuses[i]));
    EXPECT_EQ(unquoted(rows[i][1]), statusLabel(en, statuses[i]));
    EXPECT_EQ(unquoted(rows[i][2]), statusLabel(ru, statuses[i]));
    EXPECT_EQ(unquoted(rows[i][3]), shortStatus(en, statuses[i]));
    // The page has a single results screen column for both languages, which is right as long as
    // the short status is the same in both.
    EXPECT_EQ(shortStatus(ru, statuses[i]), shortStatus(en, statuses[i]));
  }
}

TEST(Docs, SupportOptionsAreTheUsagesOptions) {
  const auto rows = tableRows(readDoc(kSupport), "| Option | Effect |");
  // Asking for help returns the usage text in errorText, from which the option names are read.
  const ParsedCommandLine help = parseCommandLine({"-h"});
  std::set<std::string> usage;
  for (const std::string& line : test::splitLines(help.errorText)) {
    // An option line starts with two spaces and a hyphen. The name runs from position 2 to the
    // next space, so a line that starts with "  -lang " gives -lang; without a further space the
    // rest of the line is taken.
    if (line.starts_with("  -")) usage.insert(line.substr(2, line.find(' ', 2) - 2));
  }
  std::set<std::string> documented;
  for (const std::string& cell : column(rows, 0)) {
    // One cell may hold several spellings, each in its own code span. Whatever follows the first
    // space, such as a value, is cut so that the bare names can be compared.
    for (const std::string& span : codeSpans(cell)) documented.insert(span.substr(0, span.find(' ')));
  }
  // The usage lists -h as an option; /? stands beside it in the table.
  for (const std::string_view asks : {"-h", "/?"}) {
    const ParsedCommandLine p = parseCommandLine({std::string(asks)});
    EXPECT_TRUE(p.exit && p.exitStatus == 0) << asks;
  }
  // Removing it also proves that the page lists it; after that the two sets must match exactly, in
  // both directions.
  EXPECT_EQ(documented.erase("/?"), 1u);
  EXPECT_EQ(documented, usage);
}

TEST(Docs, SupportExitStatusesAreTheProgramsOwn) {
  const auto rows = tableRows(readDoc(kSupport), "| Status | When |");
  EXPECT_EQ(column(rows, 0), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
  // Listed in the order of the table, so the position of each constant is the number the page
  // gives for it. The loop below checks that the constants really have those values.
  const std::vector<int> statuses = {kExitDone,     kExitProblemsListed, kExitCommandLine,
                                     kExitNotReady, kExitCannotTell,     kExitReportNotSaved};
  for (std::size_t i = 0; i < statuses.size(); ++i) EXPECT_EQ(statuses[i], static_cast<int>(i));
  EXPECT_EQ(parseCommandLine({"/?"}).exitStatus, 0);
  // The parser itself is asked too: an unknown option and an option without its value both end
  // with the command line status.
  EXPECT_EQ(parseCommandLine({"-no-such-option"}).exitStatus, 2);
  EXPECT_EQ(parseCommandLine({"-lang"}).exitStatus, 2);
}

TEST(Docs, SupportReadinessTableIsTheRulesTable) {
  const std::string doc = readDoc(kSupport);
  // The sentences checked below may wrap anywhere on the page, so they are searched in the
  // flattened text, while the table needs the original lines.
  const std::string text = flat(doc);
  const auto rows = tableRows(doc, "| Anti-cheat | Requires |");
  const std::vector<std::string> names(kReadinessAntiCheats.begin(), kReadinessAntiCheats.end());
  EXPECT_EQ(column(rows, 0), names);
  EXPECT_NE(text.find("(read " + std::string(readinessRulesDate()) + ")"), std::string::npos)
      << "the table's date is not " << readinessRulesDate();
  std::string listed = "one line for each of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Joins the names as a sentence does: for A, B and C the separators are nothing, a comma and "
    // and ", giving "A, B and C". The names and their order come from the program, so reordering
    // them there changes the sentence the page must hold.
    listed += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  EXPECT_NE(text.find(listed), std::string::npos) << listed;
  EXPECT_NE(text.find("more than " + std::to_string(kRulesTrustedDays) + " days after it"), std::string::npos);
}

TEST(Docs, SupportJsonSampleIsWhatTheProgramWrites) {
  const std::string sample = fencedBlock(section(readDoc(kSupport), "### The JSON report, schema version 1"), "json");
  // An exact comparison: field order, indentation and the final newline all count, so a change in
  // the JSON layout needs the sample on the page renewed.
  EXPECT_EQ(sample, buildReportJson(jsonSampleApp(), kSampleTime));
}

TEST(Docs, SupportJsonFieldsAreTheFieldsWritten) {
  const std::string doc = readDoc(kSupport);
  // Every field, the PC's name too (written only when asked for).
  App app = jsonSampleApp();
  app.computerName = "GAME-PC-07";
  // A readiness entry is passed in as well, so that the field for it has something to write.
  // OrderedJson keeps the order of writing, which the comparison with the page relies on.
  const OrderedJson written =
      test::parseJson(buildReportJson(app, kSampleTime, {{"FACEIT", "not ready", {"Secure Boot is off"}}}));
  std::vector<std::string> keys;
  for (const auto& item : written.items()) keys.push_back(item.key());
  std::vector<std::string> documented;
  for (const std::string& cell : column(tableRows(doc, "| Field | Type | Holds |"), 0))
    documented.push_back(unquoted(cell));
  EXPECT_EQ(documented, keys);

  // The facts, key by key, with every word each can take.
  const auto factRows = tableRows(doc, "| Key | Check | Words |");
  std::vector<std::string> factKeys;
  for (const auto& item : written["facts"].items()) {
    // conflicts holds a list rather than a word, so it has no row in the table and is checked on
    // its own below.
    if (item.key() != "conflicts") factKeys.push_back(item.key());
  }
  // Beside the words, the list of facts that contradicted each other, described
  // under the table.
  EXPECT_TRUE(written["facts"]["conflicts"].is_array());
  EXPECT_NE(doc.find("`conflicts`"), std::string::npos);
  ASSERT_EQ(column(factRows, 0).size(), factKeys.size());
  // Collects the words of one enum by trying its values upwards from 1. The argument serves just
  // to pass the type. The first value that reads as the unknown word ends the loop, so the named
  // values must follow one another from 1 without a gap, or those after the gap would be missed.
  const auto wordsOf = [](auto unknown) {
    std::set<std::string> words;
    for (int v = 1; v < 256; ++v) {
      const std::string_view word = factWord(static_cast<decltype(unknown)>(v));
      if (word == kUnknownWord) break;
      words.insert(std::string(word));
    }
    return words;
  };
  // Matched with the facts by position, so the entries must stand in the order in which the JSON
  // writes the facts. A type that serves several facts is repeated, once for each of them.
  const std::vector<std::set<std::string>> expectedWords = {
      wordsOf(WindowsRelease::Unknown), wordsOf(SecureBootState::Unknown), wordsOf(TpmState::Unknown),
      wordsOf(Tpm20State::Unknown),     wordsOf(OnOff::Unknown),           wordsOf(OnOff::Unknown),
      wordsOf(OnOff::Unknown),          wordsOf(Availability::Unknown),    wordsOf(Availability::Unknown),
      wordsOf(OnOff::Unknown),          wordsOf(Running::Unknown),         wordsOf(ProtectionState::Unknown),
      wordsOf(ProtectionState::Unknown)};
  ASSERT_EQ(expectedWords.size(), factKeys.size()) << "a fact was added: give its words here";
  for (std::size_t i = 0; i < factRows.size(); ++i) {
    SCOPED_TRACE(factKeys[i]);
    EXPECT_EQ(unquoted(factRows[i][0]), factKeys[i]);
    for (const std::string& id : codeSpans(factRows[i][1])) EXPECT_NE(findRow(catalogue, id), nullptr) << id;
    const std::vector<std::string> spans = codeSpans(factRows[i][2]);
    // Compared as sets: the order of the words in a cell does not matter, and a repeated word is
    // not noticed.
    EXPECT_EQ(std::set<std::string>(spans.begin(), spans.end()), expectedWords[i]);
  }
}

TEST(Docs, SupportPasteLineSampleIsWhatTheProgramWrites) {
  const std::string part = section(readDoc(kSupport), "### The line to paste");
  // Used both as the row's shown value and as the windowsName fact, so the two agree as in the
  // long-name case below.
  const std::string windows = "Windows 10 Pro 21H2 · build 19044.1288";
  const App app = englishApp({
      rowResult("system.windows-version", kOK, windows,
                Facts{.windows = WindowsRelease::Windows10, .windowsName = windows}),
      rowResult("security.secure-boot", kWarn, "Disabled", Facts{.secureBoot = SecureBootState::Off}),
      rowResult("security.tpm", kOK, "Ready", Facts{.tpm = TpmState::Ready}),
      rowResult("security.smartscreen", kWarn, "Off"),
      rowResult("virt.vbs", kOK, "Off", Facts{.vbs = ProtectionState::Off}),
      rowResult("virt.memory-integrity", kOK, "Off", Facts{.memoryIntegrity = ProtectionState::Off}),
  });
  // pasteLine() returns the line without a line break, while fencedBlock() keeps the one before
  // the closing fence.
  EXPECT_EQ(fencedBlock(part, ""), pasteLine(app) + "\n");
  // The Windows field's cut, as the page states it.
  std::smatch m;
  // Kept in a variable because the match results point into this string and m is read again
  // further down; a temporary would be gone by then.
  const std::string text = flat(part);
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(its shown value, cut to (\d+) characters)")));
  // 500 characters are meant to exceed the limit on the page, so the field's length in the line
  // shows where the program cuts.
  const App longName =
      englishApp({rowResult("system.windows-version", kOK, std::string(500, 'x'),
                            Facts{.windows = WindowsRelease::Windows10, .windowsName = std::string(500, 'x')})});
  const std::string line = pasteLine(longName);
  // The Windows value is the line's second field: it starts after the first separator, which is
  // three characters long, and ends at the next one.
  const std::size_t field = line.find(" | ") + 3;
  // Counted in code points rather than bytes, as the page speaks of characters and a UTF-8
  // character may take several bytes.
  EXPECT_EQ(codePointCount(line.substr(field, line.find(" | ", field) - field)), std::stoul(m[1].str())) << line;
  EXPECT_NE(flat(part).find("at most " + std::to_string(kPasteLineLimit) + " characters"), std::string::npos);
  for (const std::string& cell : column(tableRows(part, "| Field | Check | Words |"), 1)) {
    for (const std::string& id : codeSpans(cell)) EXPECT_NE(findRow(catalogue, id), nullptr) << id;
  }
}

// --- The developer page ---

TEST(Docs, DevelopersProfilesAreTheProfileFiles) {
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(kSource / "testbed" / "profiles")) {
    // A profile's name is its file name without the extension; other files in the folder are
    // ignored.
    if (entry.path().extension() == ".json") files.insert(entry.path().stem().string());
  }
  std::set<std::string> documented;
  for (const std::string& cell : column(tableRows(readDoc(kDevelopers), "| Profile | The machine |"), 0)) {
    // insert() reports whether the name was new. Without this check the set would silently swallow
    // a profile listed twice.
    EXPECT_TRUE(documented.insert(unquoted(cell)).second) << cell << " twice";
  }
  EXPECT_EQ(documented, files);
}

TEST(Docs, DevelopersLayoutNamesEveryFolder) {
  std::set<std::string> documented;
  for (const std::string& cell : column(tableRows(readDoc(kDevelopers), "| Folder | Holds |"), 0)) {
    for (const std::string& path : codeSpans(cell)) {
      EXPECT_TRUE(fs::exists(kSource / path)) << path;
      documented.insert(path);
    }
  }
  const auto expectFolders = [&](const fs::path& under, const std::string& prefix) {
    for (const auto& entry : fs::directory_iterator(under)) {
      const std::string name = entry.path().filename().string();
      // Plain files, hidden folders and a folder named build are left out of the comparison.
      if (!entry.is_directory() || name.starts_with(".") || name == "build") continue;
      // A folder is named itself, or through the folders inside it the table names.
      const std::string folder = prefix + name + "/";
      // In sorted order, strings that begin with folder come directly from folder onwards, so
      // testing the first entry not below it is enough. If the table names just testbed/profiles/,
      // the search for testbed/ finds that entry and accepts it. The closing slash keeps a longer
      // sibling name from matching, so the table must write folders with it.
      const auto named = documented.lower_bound(folder);
      EXPECT_TRUE(named != documented.end() && named->starts_with(folder)) << folder << " is not in the layout";
    }
  };
  // Covers the direct subfolders of these three places; deeper folders may be left out of the
  // table.
  expectFolders(kSource, "");
  expectFolders(kSource / "src", "src/");
  expectFolders(kSource / "testbed", "testbed/");
}

TEST(Docs, DevelopersTestLabelsAreTheSuitesLabels) {
  const std::string cmake = test::readFile(kSource / "tests" / "CMakeLists.txt");
  std::set<std::string> labels;
  // Takes either a quoted list (group 1) or one bare word (group 2). The raw string has its own
  // delimiter because the pattern itself contains a parenthesis followed by a quote, which would
  // end a plain one.
  const std::regex labelled(R"re(LABELS\s+(?:"([^"]*)"|([^\s)]+)))re");
  for (auto it = std::sregex_iterator(cmake.begin(), cmake.end(), labelled); it != std::sregex_iterator(); ++it) {
    std::string list = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
    std::size_t start = 0;
    for (std::size_t end; start <= list.size(); start = end + 1) {
      // Splits the list at semicolons: "a;b" gives a, then b. When no semicolon is left, min()
      // turns npos into the end of the list, and start then passes the end and stops the loop.
      end = std::min(list.find(';', start), list.size());
      const std::string label = list.substr(start, end - start);
      // A CMake variable reference is not a label by itself, so it is skipped, as are empty
      // pieces.
      if (!label.empty() && !label.starts_with("${")) labels.insert(label);
    }
  }
  std::set<std::string> documented;
  for (const std::string& cell : column(tableRows(readDoc(kDevelopers), "| Label | Tests |"), 0)) {
    documented.insert(unquoted(cell));
  }
  EXPECT_EQ(documented, labels);
}

TEST(Docs, DevelopersProofsAreTheSuitesProofs) {
  const std::string cmake = test::readFile(kSource / "tests" / "CMakeLists.txt");
  std::smatch m;
  // Takes the list from the first foreach over proof. The names may run over several lines, since
  // the pattern accepts anything but a closing parenthesis and the stream below splits at any
  // white space.
  ASSERT_TRUE(std::regex_search(cmake, m, std::regex(R"(foreach\(proof ([^)]*)\))")));
  std::set<std::string> proofs;
  std::istringstream words(m[1].str());
  for (std::string w; words >> w;) proofs.insert(w);
  const std::string part = section(readDoc(kDevelopers), "## A real PowerShell engine");
  std::set<std::string> documented;
  // In this section bold type is reserved for the names of proofs: any other bold words would
  // count as a documented proof and fail the comparison.
  const std::regex bold(R"(\*\*([^*]+)\*\*)");
  for (auto it = std::sregex_iterator(part.begin(), part.end(), bold); it != std::sregex_iterator(); ++it) {
    documented.insert((*it)[1].str());
  }
  EXPECT_EQ(documented, proofs);
}

TEST(Docs, DevelopersDependenciesAreTheInstalledPackages) {
  const std::string script = test::readFile(kSource / "scripts" / "install-deps");
  const std::size_t start = script.find("packages=(\n");
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = script.find("\n)", start);
  std::set<std::string> packages;
  // 11 is the length of the opening text searched for above, its newline included, so the slice
  // starts at the first line of the list and ends before the line with the closing parenthesis.
  for (const std::string& line : test::splitLines(script.substr(start + 11, end - start - 11))) {
    // Cuts a trailing shell comment; what is left may name several packages.
    std::istringstream words(line.substr(0, line.find('#')));
    for (std::string w; words >> w;) packages.insert(w);
  }
  std::set<std::string> documented;
  for (const std::string& cell : column(tableRows(readDoc(kDevelopers), "| Dependency (Debian package) | Why |"), 0)) {
    for (const std::string& name : codeSpans(cell)) documented.insert(name);
  }
  EXPECT_EQ(documented, packages);
}

// --- Links, and the program's texts in the player guides ---

// The anchor a heading gets: lower case, spaces as hyphens, punctuation dropped.
std::string anchorOf(std::string_view heading) {
  // Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 letters stay whole, and capitals are
  // lowered within ASCII alone. "The JSON report, schema version 1" becomes
  // the-json-report-schema-version-1.
  std::string out;
  for (const char c : heading) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ') {
      out += '-';
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || u >= 0x80) {
      out += c;
    }
  }
  return out;
}

std::set<std::string> anchorsOf(const std::string& doc) {
  std::set<std::string> anchors;
  bool fenced = false;
  for (const std::string& line : test::splitLines(doc)) {
    // Inside a fenced block a line starting with a hash is sample text, such as a shell comment,
    // not a heading.
    if (line.starts_with("```")) fenced = !fenced;
    if (fenced || !line.starts_with("#")) continue;
    anchors.insert(anchorOf(trimmed(std::string_view(line).substr(line.find_first_not_of('#')))));
  }
  return anchors;
}

std::vector<fs::path> pages() {
  // Paths stay relative to kSource, because a link is resolved from the folder of the page that
  // holds it. The docs folder is read without its subfolders.
  std::vector<fs::path> out = {"README.md"};
  for (const auto& entry : fs::directory_iterator(kSource / "docs")) {
    if (entry.path().extension() == ".md") out.push_back(fs::relative(entry.path(), kSource));
  }
  return out;
}

TEST(Docs, LinksLeadToFilesAndHeadingsThatExist) {
  const std::regex link(R"(\]\(([^)\s]+)\))");
  for (const fs::path& page : pages()) {
    SCOPED_TRACE(page.string());
    const std::string doc = readDoc(page);
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), link); it != std::sregex_iterator(); ++it) {
      const std::string target = (*it)[1].str();
      // Web links are not followed, so the test needs no network.
      if (target.starts_with("http://") || target.starts_with("https://")) continue;
      const std::size_t hash = target.find('#');
      // A target that starts with a hash means the page itself. Otherwise the part before the hash
      // is taken from the page's folder: developers.md#x in docs/support.md leads to
      // docs/developers.md and the anchor x.
      const fs::path file = hash == 0 ? page : page.parent_path() / target.substr(0, hash);
      EXPECT_TRUE(fs::exists(kSource / file)) << target;
      // The anchor is looked up when the file exists; a missing file has already been reported
      // above.
      if (hash != std::string::npos && fs::exists(kSource / file)) {
        EXPECT_TRUE(anchorsOf(test::readFile(kSource / file)).contains(target.substr(hash + 1))) << target;
      }
    }
  }
}

// Every text between `open` and `close`, made flat.
std::set<std::string> quotedTexts(const std::string& doc, std::string_view open, std::string_view close) {
  std::set<std::string> out;
  for (std::size_t start = doc.find(open); start != std::string::npos; start = doc.find(open, start)) {
    const std::size_t end = doc.find(close, start + open.size());
    if (end == std::string::npos) break;
    out.insert(flat(std::string_view(doc).substr(start + open.size(), end - start - open.size())));
    // Moving past the closing mark keeps pairs apart when both marks are the same: from "a" b "c"
    // it takes a and c, never the b between them. One stray straight quote on a page would shift
    // the pairs after it.
    start = end + close.size();
  }
  return out;
}

std::string programSources() {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
    const fs::path ext = entry.path().extension();
    // Templates ending in .in count as sources too. The order in which the files are joined is not
    // fixed, which is harmless as the result is just searched.
    if (ext == ".cpp" || ext == ".h" || ext == ".in") all += test::readFile(entry.path());
  }
  return all;
}

// The lines of the program's own output that offer a numbered choice: "[1] ...".
std::vector<std::string> choiceLines(const std::string& output) {
  std::vector<std::string> out;
  for (const std::string& line : test::splitLines(output)) {
    const std::string text = trimmed(line);
    if (text.starts_with("[")) out.push_back(text);
  }
  return out;
}

TEST(Docs, PlayerGuidesQuoteOnlyTheProgramsTexts) {
  struct Guide {
    const char* path;
    const char* lang;
    // Views rather than single characters, because the Russian quotation marks take more than one
    // byte in UTF-8.
    std::string_view open, close;
  };
  const Guide guides[] = {{"docs/player-guide.en.md", "en", "\"", "\""},
                          {"docs/player-guide.ru.md", "ru", "«", "»"},
                          {"README.md", "en", "\"", "\""}};
  // Read once, before the loop, as the three pages are checked against the same sources.
  const std::string sources = programSources();
  for (const Guide& g : guides) {
    SCOPED_TRACE(g.path);
    const std::set<std::string> quoted = quotedTexts(readDoc(g.path), g.open, g.close);
    // Without any quoted text the loop below would pass without checking anything.
    EXPECT_FALSE(quoted.empty());
    // The text must stand in the sources as one unbroken run: a message split over two string
    // literals, or put together from parts at run time, is not found and cannot be quoted whole.
    for (const std::string& text : quoted)
      EXPECT_NE(sources.find(text), std::string::npos) << "not a program text: " << text;
    // The README may quote as few texts as it likes; showing the whole menu and the labels is
    // asked of the two guides.
    if (std::string_view(g.path) == "README.md") continue;

    // The guide names every choice the language prompt and the action menu offer,
    // and every label, as this language shows them.
    App app = englishApp({rowResult("security.secure-boot", kWarn, "Disabled")});
    app.lang = g.lang;
    std::vector<std::string> expected;
    {
      test::ConsoleCapture capture;
      // The prompt and the menu read from this one reader in turn, so the two calls must keep
      // their order: 2 answers the prompt and 0 leaves the menu.
      app.reader = std::make_shared<LineReader>(LineReader::fromText("2\n0\n"));
      chooseLanguage(app);
      actionMenu(app);
      expected = choiceLines(capture.text());
    }
    // The single warning among the results gives the menu a problem to open; with no problem
    // listed it would have fewer choices and this count would not hold.
    ASSERT_EQ(expected.size(), 5u) << "the prompt's two choices and the menu's three";
    for (const Status s : {kOK, kWarn, kError, kInfo}) {
      expected.push_back(statusLabel(app, s));
      expected.push_back(shortStatus(app, s));
    }
    for (const std::string& text : expected) EXPECT_TRUE(quoted.contains(text)) << "the guide does not show " << text;
  }
}

}  // namespace
}  // namespace kv

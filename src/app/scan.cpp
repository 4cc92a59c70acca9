#include "app/scan.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "app/scan_queue.h"
#include "checks/checks.h"
#include "console/console.h"
#include "powershell/call_gate.h"
#include "powershell/shared_calls.h"
#include "run/app.h"

namespace kv {
namespace {

// PowerShell's start is processor-bound: as many workers as the processor has
// hardware threads, at least 2 and at most 4 (more starts at once make calls miss
// their limits and repeat alone).
constexpr std::size_t kMinWorkers = 2;
constexpr std::size_t kMaxWorkers = 4;

// KV_SCAN_ONE_WORKER=1 runs the rows one at a time in catalogue order, on the
// calling thread; KV_SCAN_WORKERS=2..4 sets the number of workers whatever the
// processor. They exist for the benchmark and the tests, which compare the ways;
// they are no options of the program.
bool oneWorker() {
  const char* v = std::getenv("KV_SCAN_ONE_WORKER");
  return v != nullptr && std::string_view(v) == "1";
}

std::size_t scanWorkers() {
  const char* v = std::getenv("KV_SCAN_WORKERS");
  if (v != nullptr && v[0] >= '2' && v[0] <= '4' && v[1] == '\0') return static_cast<std::size_t>(v[0] - '0');
  return scanWorkersFor(std::thread::hardware_concurrency());
}

// The rows' results as the workers finish them; the main thread takes them in order.
struct ScanRun {
  explicit ScanRun(const App& a) : app(a), queue(makeScanQueue(a.checks)), results(a.checks.size()) {}
  const App& app;
  std::mutex mutex;
  std::condition_variable finished;
  ScanQueue queue;
  std::vector<std::optional<CheckResult>> results;
  // The support facts are one more job for the workers, taken by the first that
  // finds no row left to take, so they count against the same number of
  // PowerShell processes at once as the rows.
  bool supportTaken = false;
  SupportFacts support;
};

void work(ScanRun& run) {
  std::unique_lock<std::mutex> lock(run.mutex);
  while (const std::optional<std::size_t> row = takeRow(run.queue)) {
    lock.unlock();
    CheckResult result = run.app.checks[*row].Run(run.app);
    lock.lock();
    run.results[*row] = std::move(result);
    finishRow(run.queue, *row);
    run.finished.notify_all();
  }
  if (run.supportTaken) return;
  run.supportTaken = true;
  lock.unlock();
  SupportFacts support = readSupportFacts(run.app);
  lock.lock();
  run.support = std::move(support);
}

// What the support facts tell about a row: a legacy BIOS boot settles a Secure Boot
// row that could not tell.
void useSupportFacts(App& app) {
  for (CheckResult& r : app.results) {
    if (r.ID == "security.secure-boot") settleSecureBootByFirmware(r, app.support.firmware, app);
  }
}

// The row's title in the run's language, printed as its progress text.
std::string announce(const App& app, std::size_t row) {
  const CheckSpec& spec = app.checks[row];
  std::string title = app.t(spec.TitleRu, spec.TitleEn);
  // The progress text stays on screen while the check runs.
  consolePrintf("[%02d/%02d] %-38s ", static_cast<int>(row + 1), app.checks.size(), title);
  return title;
}

void record(App& app, std::size_t row, CheckResult result, std::string title) {
  const CheckSpec& spec = app.checks[row];
  result.ID = std::string(spec.ID);
  result.Title = std::move(title);
  result.Category = app.t(spec.CategoryRu, spec.CategoryEn);
  app.results.push_back(result);
  consolePrintln(statusLabel(app, result.Status));
}

void scanOneAtATime(App& app) {
  for (std::size_t row = 0; row < app.checks.size(); ++row) {
    std::string title = announce(app, row);
    record(app, row, app.checks[row].Run(app), std::move(title));
  }
}

// The rows' results, side by side on the workers (or one at a time), then the
// support facts and what they settle.
void scanRows(App& app) {
  if (oneWorker()) {
    scanOneAtATime(app);
    app.support = readSupportFacts(app);
    useSupportFacts(app);
    return;
  }

  // The checks only read the App's language, elevation flag and shared calls, which
  // do not change while they run; this thread alone prints and appends to app.results.
  ScanRun run(app);
  std::vector<std::thread> workers;
  const std::size_t count = scanWorkers();
  for (std::size_t i = 0; i < count; ++i) {
    try {
      workers.emplace_back(work, std::ref(run));
    } catch (const std::system_error&) {
      break;  // fewer workers; none at all: one at a time below
    }
  }
  if (workers.empty()) {
    scanOneAtATime(app);
    app.support = readSupportFacts(app);
    useSupportFacts(app);
    return;
  }

  for (std::size_t row = 0; row < app.checks.size(); ++row) {
    std::string title = announce(app, row);
    std::unique_lock<std::mutex> lock(run.mutex);
    run.finished.wait(lock, [&] { return run.results[row].has_value(); });
    CheckResult result = std::move(*run.results[row]);
    lock.unlock();
    record(app, row, std::move(result), std::move(title));
  }
  for (std::thread& w : workers) w.join();
  app.support = std::move(run.support);
  useSupportFacts(app);
}

}  // namespace

std::size_t scanWorkersFor(unsigned hardwareThreads) {
  return std::clamp<std::size_t>(hardwareThreads, kMinWorkers, kMaxWorkers);
}

std::string statusLabel(const App& app, Status status) {
  if (status == kOK) return app.color(statusColour(status), app.t("[ OK ]", "[ OK ]"));
  if (status == kWarn) return app.color(statusColour(status), app.t("[ ПРОВЕРИТЬ ]", "[ CHECK ]"));
  if (status == kError) return app.color(statusColour(status), app.t("[ ОШИБКА ]", "[ ERROR ]"));
  return app.color(statusColour(status), app.t("[ ИНФО ]", "[ INFO ]"));
}

void scan(App& app) {
  // The catalogue is checked when it is compiled; rows a test hands in are checked
  // here, before a row without a function could be called.
  if (const RowsProblem problem = rowsProblem(app.checks); !problem.empty()) {
    std::fprintf(stderr, "check rows are inconsistent at row %zu: %.*s\n", problem.row + 1,
                 static_cast<int>(problem.what.size()), problem.what.data());
    std::abort();
  }
  consolePrintln(app.color("31;1", app.t("ПОЛНАЯ ПРОВЕРКА", "FULL SCAN")));
  consolePrintf(app.t("Проверок: %d. Подождите, это может занять несколько секунд.\n\n",
                      "Checks: %d. Please wait, this may take a few seconds.\n\n"),
                app.checks.size());
  forgetHangEvidence();
  // Rows that ask for a shared answer (runPowerShellShared) get one call per scan.
  SharedCalls shared;
  app.sharedCalls = &shared;
  scanRows(app);
  app.sharedCalls = nullptr;
}

}  // namespace kv

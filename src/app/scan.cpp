#include "app/app.h"
#include "console/console.h"

namespace kv {

std::string statusLabel(const App& app, std::string_view status) {
  if (status == "OK") return app.color("32;1", app.t("[ OK ]", "[ OK ]"));
  if (status == "WARN") return app.color("33;1", app.t("[ ПРОВЕРИТЬ ]", "[ CHECK ]"));
  if (status == "ERROR") return app.color("31;1", app.t("[ ОШИБКА ]", "[ ERROR ]"));
  return app.color("36;1", app.t("[ ИНФО ]", "[ INFO ]"));
}

void scan(App& app) {
  consolePrintln(app.color("31;1", app.t("ПОЛНАЯ ПРОВЕРКА", "FULL SCAN")));
  consolePrintf(app.t("Проверок: %d. Подождите, это может занять несколько секунд.\n\n",
                      "Checks: %d. Please wait, this may take a few seconds.\n\n"),
                catalogue.size());
  int n = 0;
  for (const CheckSpec& row : catalogue) {
    ++n;
    const std::string title = app.t(row.TitleRu, row.TitleEn);
    // The progress text stays on screen while the check runs.
    consolePrintf("[%02d/%02d] %-38s ", n, catalogue.size(), title);
    CheckResult result = row.Run(app);
    result.ID = std::string(row.ID);
    result.Title = title;
    result.Category = app.t(row.CategoryRu, row.CategoryEn);
    app.results.push_back(result);
    consolePrintln(statusLabel(app, result.Status));
  }
}

}  // namespace kv

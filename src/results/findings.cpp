// The findings: worked out once right after the scan, from its results alone.
#include "results/readiness.h"
#include "results/results.h"

namespace kv {

Findings buildFindings(const App& app) {
  Findings f;
  f.facts = factsOf(app.results);
  f.tpm20 = tpm20Reading(app, f.facts);
  f.problems = problemItems(app);
  f.readiness = readinessVerdicts(app, f.facts, f.tpm20);
  linkProblems(app, f.readiness, f.problems);
  f.pasteLine = buildPasteLine(app, f.facts, f.problems);
  return f;
}

}  // namespace kv

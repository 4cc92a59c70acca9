// What Windows PowerShell 5.1 prints for each script on a simulated machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profile.h"
#include "scripts.h"

namespace kv::simpc {

struct Answer {
  std::string out;  // standard output, line ends included
  std::string err;  // standard error
  int exitCode = 0;
  bool refused = false;   // a script the program must never send here; no fault applies
  bool errFirst = false;  // err is written before out (an error record, then the answer)
};

// Writes an answer's two streams in the order the answer says.
template <class WriteOut, class WriteErr>
void writeAnswer(const Answer& a, WriteOut writeOut, WriteErr writeErr) {
  if (a.errFirst) writeErr(a.err);
  writeOut(a.out);
  if (!a.errFirst) writeErr(a.err);
}

// The request behind a script (the text after the prefix), or nothing when the
// script is not one the program sends.
std::optional<Request> recogniseScript(std::string_view script);

// Every fixed id (those without a name part, and "services-registry", whose names
// stay out of its id); fault keys are checked against these and the "feature:",
// "anticheat:" and "overlay:" forms.
const std::vector<std::string_view>& fixedScriptIds();

// The machine's own answer to a recognised script, faults not applied.
Answer answerScript(const Profile& profile, const Request& request);

// ConvertTo-Json -Compress of one Select-Object record, as Windows PowerShell 5.1
// writes it (members in order, <>&' escaped as \u003c and the like).
std::string toPowerShellJson(const Record& record);

}  // namespace kv::simpc

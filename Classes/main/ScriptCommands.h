#pragma once
// The app's own headless script commands, beside the headless host's language. They wait for
// things that happen in real time outside the virtual clock; while they wait, only the
// main-thread queue runs (no frame is stepped), so virtual time, and everything drawn from
// it, stays reproducible.

#include <functional>
#include <string>

namespace engine {
class HeadlessHost;
}

namespace script {

/// The app's commands, one per line, for `trel --help`.
const char* appCommandsHelp();

/// Runs the script file at `path` line by line: host commands go to the host (with their own
/// line numbers), the app's commands are run here; `quit` ends it, and so does `appLeft`
/// answering true after a line (the app was left: the run ends after that line's frames).
/// 0 on success; a failed command or an unreadable file prints "script PATH:LINE: ..." on
/// stderr and answers 1 (the host's own failures answer what the host answers).
int runScript(engine::HeadlessHost& host, const std::string& path,
              const std::function<bool()>& appLeft);

}  // namespace script

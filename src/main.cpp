#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/terminal_host.h"
#include "shell/program_state.h"
#include "shell/startup.h"
#include "shell/emergency_copies.h"

int main(int argc, char** argv) {
    TerminalHost host;
    SetActiveHost(&host);
    // A closed terminal or a kill must not lose unsaved work.
    SetTerminationHook(WriteEmergencyCopy);
    SetCrashHook(WriteCrashCopy);
    PrepareCrashCopy();
    ResetProgramState();
    RunTracvox(std::vector<std::string>(argv + 1, argv + argc));
}

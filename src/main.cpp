#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host.h"
#include "platform/terminal_host.h"
#include "shell/emergency_copies.h"
#include "shell/program_state.h"
#include "shell/startup.h"

namespace {

// Whatever the signal interrupted, its temporary file goes first: the copy
// may need the room, and nothing would remove it later.
void EndWithCopy() {
    ResetFiles();
    WriteEmergencyCopy();
}

void CrashWithCopy() {
    RemoveTemporaryFilesFromHandler();
    WriteCrashCopy();
}

}  // namespace

int main(int argc, char** argv) {
    TerminalHost host;
    SetActiveHost(&host);
    // A closed terminal or a kill must not lose unsaved work.
    SetTerminationHook(EndWithCopy);
    SetCrashHook(CrashWithCopy);
    PrepareCrashCopy();
    ResetProgramState();
    RunTracvox(std::vector<std::string>(argv + 1, argv + argc));
}

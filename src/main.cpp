#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/terminal_host.h"
#include "shell/program_state.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    TerminalHost host;
    SetActiveHost(&host);
    ResetProgramState();
    RunTracvox(std::vector<std::string>(argv + 1, argv + argc));
}

// The windowed program: the crash report first, then the command line.
#include <iostream>

#include "platform/crash_report.hpp"
#include "ui/program_entry.hpp"

int main(int argc, char** argv) {
    // Installed before the arguments are examined, so a crash in modeFor or in either run finds
    // the handler in place.
    velmok::platform::installCrashHandler();
    using velmok::ui::program_entry::Mode;
    switch (velmok::ui::program_entry::modeFor(argc, argv)) {
        case Mode::Smoke:
            return velmok::ui::program_entry::runSmoke();
        case Mode::Usage:
            std::cerr << velmok::ui::program_entry::kUsage << std::endl;
            return 2;
        case Mode::Interactive:
            // Leaves the switch for the final return, so the function also returns a run's result
            // here.
            break;
    }
    return velmok::ui::program_entry::runInteractive();
}

/*
 * Prepares the heap and the bus variable, then runs the launcher.
 */
#include "Launcher.h"
#include "ProcessHeap/ProcessHeap.h"

int main(int argc, char** argv) {
    ProcessHeap::SetUp();
    KeepToTheSessionBus();
    return LauncherMain(argc, argv);
}

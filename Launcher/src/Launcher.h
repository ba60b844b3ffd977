#pragma once
// Start-up steps and exit actions of the launcher.

#include <QString>
#include <string>

class QPluginLoader;

struct CmdLineOptions {
    int upgradeResult = 1;
    std::string runArgument;
};

// Action codes that the main-window plug-in's Run returns.
enum LauncherAction {
    ActionRestart = 1,
    ActionInstaller = 2,
    ActionRunThenUpgrade = 3,
    ActionKillSelf = 4,
};

// The plug-in file inside the solutions folder.
extern const char* const kMainPluginFile;

bool parseCommandLine(CmdLineOptions* options);
// "-h", "-help" or "--help" among the arguments: the client is not started.
bool WantsHelp(int argc, char** argv);
// The options, one a line.
QString HelpText();
// Puts <app>/Solutions/ in front of DYLD_LIBRARY_PATH and LD_LIBRARY_PATH.
bool SetLibrarySearchPath();
// The new value of a search path variable: folder, then ":" and the old value
// only when there is one (an empty entry would add the current folder).
QByteArray PrependSearchPath(const QByteArray& folder, const QByteArray& previous);
// Loads the main-window plug-in and runs the client; -1 when it cannot be
// loaded or does not implement the run interface.
int LoadMainPlugin(QPluginLoader* loader, std::string argument);
// Copies a tree into dstDir and removes the source once every entry was
// copied; after a failure both trees are as they were before the call.
bool copyDirUpgrade(const QString& srcDir, const QString& dstDir);
// What a start does before anything runs from the application folder: an
// upgrade copy stopped half-way (the process killed, the power cut) into the
// folder (the installer's) or into its Upgrade/ (copyDirUpgrade's) is undone.
// false (logged) when one could not be undone; one that cannot be for want
// of its backup folder is told to the user too, once (a notice the main
// window shows).
bool UndoStoppedCopies(const QString& appDir);
// The installer in the packet folder: the first (by name) executable regular
// file whose suffix is exactly "exe" and that lies inside the folder. Empty
// when there is none.
QString FindInstaller(const QString& packetDir);
// Starts the installer of the packet folder detached (argument list, no
// shell); false with a warning when none was found or it did not start.
bool StartInstaller(const QString& packetDir);

// From here on SIGTERM and SIGINT end the client through its normal exit
// (the event loop quits, the pages close and write what they hold) instead
// of ending the process where it stands. Needs the application object;
// false when the signals cannot be caught.
bool QuitOnTerminationSignals();

// No session bus is started for the client, which would outlive it: where
// the environment names no session bus (DBUS_SESSION_BUS_ADDRESS) and none
// runs where D-Bus looks for the user's own ($XDG_RUNTIME_DIR/bus), the
// variable is set to "disabled:", so that neither Qt (its accessibility
// bridge, its theme) nor anything the client starts (the device web page's
// helper) launches one (dbus-launch and a dbus-daemon). A session's bus, and
// a reader's accessibility bus on it, stay as they are. Made in main, while
// the process is alone, before anything reads the environment: a
// process-wide setting that every program the client starts inherits.
void KeepToTheSessionBus();

// The whole launcher: start-up, the run, and the exit action. Returns the
// process exit code.
int LauncherMain(int argc, char** argv);

// The client's entry for starting with the desktop session: an XDG autostart
// file "Wardex-Lite.desktop" in "$XDG_CONFIG_HOME/autostart" (by default
// "~/.config/autostart").
#pragma once

#include <QString>

namespace AutoStartEntry {

QString FilePath();
// On: writes the entry that starts this program; off: removes it. false
// (with a log line) when that failed.
bool Update(bool on);

}  // namespace AutoStartEntry

// Steps that more than one settings page takes in the same way.
#pragma once

#include <QString>

#include <functional>

class QCheckBox;
class QEvent;
class QMutex;
class QWidget;

namespace SettingsHelpers {

// The language file of a language id ("Cn" for 2, else "En") and the file
// the client reads.
QString LanguageFileSource(int languageId);
QString LanguageFileTarget();
// Puts the language file of the id in place. The new file is written beside
// the target and renamed over it, so a failed copy leaves the previous one;
// a missing source changes nothing.
void SwitchLanguageFile(int languageId);

// Whether a folder may be taken: at once when this user can write there,
// else only when the user confirms the page's question (title, text).
bool AcceptFolder(QWidget* parent, const QString& folder, const QString& title, const QString& question);

// The page's question whether the devices are to take the computer's time;
// true when confirmed.
using AskDeviceTime = std::function<bool()>;
// The devices take the computer's time now, once confirmed.
void CheckDeviceTimeNow(const AskDeviceTime& ask, QMutex& mutex);
// A left-button press on the automatic time check box: checking it asks
// first, unchecking does not; the press is always consumed (true). false
// for every other event.
bool FilterAutoCheckPress(QCheckBox* box, QEvent* event, const AskDeviceTime& ask);

}  // namespace SettingsHelpers

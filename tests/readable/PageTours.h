// What the tours of every page share: the main window run on a site that
// has had alarms, at midday in a zone of its own, in a given skin; bounded
// waits; the windows a page opens; the device trees driven as a person's
// clicks drive them; the alarm centre brought to the front.
#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <string>

class QAbstractButton;
class QGraphicsItem;
class QJsonObject;
class QObject;
class QSingleMainDlg;
class QStandardItem;
class QWidget;

namespace Groundwork {
class CustomItemViewWidget;
}
namespace KWDXComponent {
class GroupTreeCtrl;
}

namespace Tours {

void Settle();
bool WaitFor(const std::function<bool()>& condition);
QSet<QWidget*> ShownWindows();
// Closes the window as its close control would (a panel then gives its page
// back its buttons), else rejects or closes it; nothing when it is closed.
void CloseWindow(QWidget* window);
// Runs open, which shows a window, modal (returning once the window is
// closed) or not (returning with it on show), and says whether it did its
// part; inside gets that window, which is closed after. Whether a window
// opened; none is waited for when open says it did nothing. One that does
// not open fails the case within kbqttest::WhenShown's bound, naming what
// (the step), with the windows then open closed.
bool WithWindowOpenedBy(const QString& what, const std::function<bool()>& open,
                        const std::function<void(QWidget*)>& inside);
// The same for an open that always does its part: a window that does not
// open fails the case.
void WithOpenedWindow(const QString& what, const std::function<void()>& open,
                      const std::function<void(QWidget*)>& inside);

// The device trees are driven through their control, as their pages see a
// person's clicks: the control inside a part of a page, the first node it
// shows under a name, and a click on a node (the node chosen, then the
// control's click signal; with tick, its check box ticked first, as a click
// on the box does).
KWDXComponent::GroupTreeCtrl* TreeIn(QWidget* part);
QStandardItem* ShownNode(KWDXComponent::GroupTreeCtrl* tree, const QString& text);
void ClickNode(KWDXComponent::GroupTreeCtrl* tree, QStandardItem* item, bool tick = false);

// The alarm centre's page brought to the front, its event list and the
// list's owner; nulls when the page is missing.
struct AlarmCentre {
    QWidget* page = nullptr;
    Groundwork::CustomItemViewWidget* view = nullptr;
    QObject* list = nullptr;
};
AlarmCentre ShowAlarmCentre(QSingleMainDlg* window);

// The settings dialog opened as Settings > System Config opens it, framed
// in the main window; null (and a failure) when it cannot be.
QWidget* OpenSettings(QSingleMainDlg* window);

// Each device of the site on the device-configuration page, chosen in the
// device chooser as a person chooses it: shown gets the page's name
// ("Device Config: " and the device's), the page and its header. A device
// without configuration pages shows its web page instead.
void ForEachDevicePage(QSingleMainDlg* window,
                       const std::function<void(const QString& name, QWidget* page, QWidget* header)>& shown);
// Each operation panel the device header offers, opened by its button and
// handed to inside (with the button's name), then closed.
void ForEachPanel(QWidget* header, const std::function<void(const char* button, QWidget* panel)>& inside);
// Each button of the device header that opens an operation panel, shown and
// enabled (once the last panel has gone), with its name.
void ForEachPanelButton(QWidget* header, const std::function<void(const char* name, QAbstractButton*)>& each);

// The main window of a fresh application folder in the skin, on the test's
// site with the TV-wall solution, alarms of the days before and a stored
// TV-wall scheme, no message box shown (each answers 0) and no alarm raised
// by the site on its own; the body gets the window once it is up and closes
// it. The run's zone is one where it is midday; the body is told the local
// hour to expect. Fails the case (gtest) on a set-up that goes wrong.
struct PageRun {
    // Changes the site before it is loaded.
    std::function<void(QJsonObject&)> editSite;
    // The device web pages' program in the folder: a device web page shows
    // the program's window.
    bool webPages = false;
};
void RunPages(const char* skin, const std::function<void(QSingleMainDlg*, int hour)>& body,
              const PageRun& run = PageRun());
int LocalHour();

}  // namespace Tours

// The Simulation menu's device chooser and the site's network outage, inside
// the host's run (BigSite.cpp lists the figures).
#pragma once

#include <QModelIndex>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QAbstractItemView;
class QWidget;

namespace bigsite {

// A tree's index of the device of that name; invalid when the tree does not
// show it.
using DeviceFinder = std::function<QModelIndex(QAbstractItemView*, const QString&)>;

// A device tree's view, and the name its figures go by.
struct NamedView {
    QString name;
    QAbstractItemView* view = nullptr;
};

// The chooser's first opening and its search's worst key, then the outage of
// the whole site and its end, each as many times as a figure has samples:
// the main thread's time of the click, the time until every tree that shows
// the last device told shows the change, and the main thread's longest stall
// meanwhile. texts: typed into the chooser's search, char by char, each
// then cleared. A figure fails when what it names did not happen: the
// chooser not shown with the site's devices, a key not in its search box,
// the switch not turned, no tree showing the last device, or a watched
// tree's row of it gone.
void MeasureDeviceChooser(QWidget* window, const QString& label, int samples, const QStringList& texts,
                          const std::vector<NamedView>& trees, const DeviceFinder& find);

// Every other device of the site, up to 1,000, removed at once, the device
// chooser kept (closed, as a user leaves it): the main thread's processor
// time until the client is idle again, and its longest stall meanwhile.
// Both fail where a removal was refused or the chooser does not then list
// exactly the devices left. Last: the site stays without them.
void MeasureRemovals(QWidget* window, const QString& label);

}  // namespace bigsite

#pragma once
// A row of split buttons (window counts); a press emits SignalSplit. The
// button of the layout shown is checked ("btnSplit<count>", checked by the
// bar's owner as it shows a layout, and by a press), the others not.

#include <QList>
#include <QWidget>

#include "KWDXComponent_export.h"

class KWDXCOMPONENT_EXPORT SplitToolBar : public QWidget {
    Q_OBJECT
public:
    explicit SplitToolBar(QWidget* parent = nullptr);
    // One button per count, in the order given.
    void ShowSplit(const QList<int>& counts);
    // This bar offers no custom split.
    void HideCustom() {}

signals:
    void SignalSplit(int count);
};

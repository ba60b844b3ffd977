#pragma once
// A row of split buttons (window counts); a press emits SignalSplit.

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

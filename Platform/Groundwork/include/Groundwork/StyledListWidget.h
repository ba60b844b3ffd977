#pragma once
// The skinned list of filter popups: a list widget whose look comes from the
// style sheet, without a focus frame.

#include <QListWidget>

#include "Groundwork_export.h"

class GROUNDWORK_EXPORT StyledListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit StyledListWidget(QWidget* parent = nullptr);
    ~StyledListWidget() override;
};

// A settings page of the face attributes the client shows. The dialog does
// not build it.
#pragma once

#include <QWidget>

#include <array>
#include <utility>

#include "Groundwork/QSystem.h"
#include "SystemConfig/ISystemConfigIO.h"

class QCheckBox;
namespace Ui {
class QSystemFaceRecognition;
}

class QSystemFaceRecognition : public QWidget, public ISystemConfigIO {
    Q_OBJECT
    Q_INTERFACES(ISystemConfigIO)
public:
    explicit QSystemFaceRecognition(QWidget* parent = nullptr);
    ~QSystemFaceRecognition() override;

    bool Save() override;
    void Load() override;
    void Reset() override;
    // Always true: the page always counts as changed.
    bool CheckIfModified() override;

private:
    // The boxes with a flag of their own, in the flags' order; the race box
    // ("R") has none.
    using Box = std::pair<QCheckBox*, bool QSystemData::*>;
    std::array<Box, 6> Boxes() const;

    Ui::QSystemFaceRecognition* ui;
};

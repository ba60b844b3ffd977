// The "Alarm Output" tab. Until the output editor is built it shows a notice
// and gives back, unchanged, the outputs it was loaded with.
#pragma once

#include <QList>
#include <QWidget>

#include "Groundwork/AlarmRecords.h"

namespace Ui {
class QAlarmOutEditor;
}

class QAlarmOutEditor : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmOutEditor(QWidget* parent = nullptr);
    ~QAlarmOutEditor() override;

    void UpdateData(const QList<AlarmOutInfo>& outputs) { m_outputs = outputs; }
    // Returns 0.
    int GetData(QList<AlarmOutInfo>& outputs) const {
        outputs = m_outputs;
        return 0;
    }

private:
    Ui::QAlarmOutEditor* m_pUi;
    QList<AlarmOutInfo> m_outputs;
};

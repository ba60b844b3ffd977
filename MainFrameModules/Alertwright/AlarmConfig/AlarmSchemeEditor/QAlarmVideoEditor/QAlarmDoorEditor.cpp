#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmDoorEditor.h"

#include "ui_QAlarmDoorEditor.h"

QAlarmDoorEditor::QAlarmDoorEditor(QWidget* parent) : QWidget(parent), m_pUi(new Ui::QAlarmDoorEditor) {
    m_pUi->setupUi(this);
}

QAlarmDoorEditor::~QAlarmDoorEditor() { delete m_pUi; }

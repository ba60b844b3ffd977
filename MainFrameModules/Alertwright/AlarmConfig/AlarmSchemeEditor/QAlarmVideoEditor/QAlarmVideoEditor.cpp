#include "AlarmConfig/AlarmSchemeEditor/QAlarmVideoEditor/QAlarmVideoEditor.h"

#include "ui_QAlarmVideoEditor.h"

QAlarmVideoEditor::QAlarmVideoEditor(QWidget* parent) : QWidget(parent), m_pUi(new Ui::QAlarmVideoEditor) {
    m_pUi->setupUi(this);
}

QAlarmVideoEditor::~QAlarmVideoEditor() { delete m_pUi; }

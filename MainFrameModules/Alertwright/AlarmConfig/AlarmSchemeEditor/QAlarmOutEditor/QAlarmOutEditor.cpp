#include "AlarmConfig/AlarmSchemeEditor/QAlarmOutEditor/QAlarmOutEditor.h"

#include "ui_QAlarmOutEditor.h"

QAlarmOutEditor::QAlarmOutEditor(QWidget* parent) : QWidget(parent), m_pUi(new Ui::QAlarmOutEditor) {
    m_pUi->setupUi(this);
}

QAlarmOutEditor::~QAlarmOutEditor() { delete m_pUi; }

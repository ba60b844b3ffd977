/*
 * Wraps a line edit with a browse button as one row that picks a folder or a file. The setters for
 * title, filter and default path only store their values; UpdateParas() hands them to the line
 * edit, so it has to be called after them.
 */
#include "SystemConfig/CompUI/QSystemFileEditor.h"

#include <QAccessible>
#include <QFileDialog>

#include "Bellwork/KBLineEditEx.h"
#include "ui_QSystemFileEditor.h"

QSystemFileEditor::QSystemFileEditor(QWidget* parent) : QWidget(parent), ui(new Ui::QSystemFileEditor) {
    ui->setupUi(this);
    // Matches the initial PathMode of m_nMode; the two have to change together, as the ChangeTo
    // methods do.
    ui->edtPath->SetDialogType(Bellkit::KBLineEditWithDirButton::SelectDirectory);
}

QSystemFileEditor::~QSystemFileEditor() { delete ui; }

void QSystemFileEditor::ChangeToPathMode() {
    m_nMode = PathMode;
    ui->edtPath->SetDialogType(Bellkit::KBLineEditWithDirButton::SelectDirectory);
}

void QSystemFileEditor::ChangeToFileMode() {
    m_nMode = FileMode;
    ui->edtPath->SetDialogType(Bellkit::KBLineEditWithDirButton::OpenFile);
}

void QSystemFileEditor::SetData(QString text) {
    if (text != ui->edtPath->text()) ui->edtPath->setText(text);
}

void QSystemFileEditor::SetDialogTitle(QString title) { m_strDialogTitle = title; }

void QSystemFileEditor::SetFilter(QString filter) { m_strFilter = filter; }

void QSystemFileEditor::SetDefaultPath(QString path) { m_strDefaultPath = path; }

void QSystemFileEditor::UpdateParas() {
    // The start folder is the text at the time of this call, so a later change of text needs
    // another call.
    if (m_nMode == PathMode)
        ui->edtPath->SetSelectDirectory(m_strDialogTitle, ui->edtPath->text(), QFileDialog::ShowDirsOnly);
    if (m_nMode == FileMode) ui->edtPath->SetOpenFile(m_strDialogTitle, m_strDefaultPath, m_strFilter);
}

Bellkit::KBLineEditWithDirButton* QSystemFileEditor::GetLineEdit() const { return ui->edtPath; }

QString QSystemFileEditor::GetFile() const { return ui->edtPath->text(); }

// The line edit is what takes the focus: a reader names it as the row is
// named, by a name of its own or by the label whose buddy the row is.
void QSystemFileEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Read on each show, as the name or label may be set after construction.
    if (QAccessibleInterface* row = QAccessible::queryAccessibleInterface(this))
        ui->edtPath->setAccessibleName(row->text(QAccessible::Name));
}

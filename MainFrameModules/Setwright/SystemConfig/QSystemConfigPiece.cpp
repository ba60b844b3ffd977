/*
 * Puts the generated form's header label and layout behind a few calls, so that one settings page
 * can be slotted in under a title and stays there once set.
 */
#include "SystemConfig/QSystemConfigPiece.h"

#include "ui_QSystemConfigPiece.h"

QSystemConfigPiece::QSystemConfigPiece(QWidget* parent) : QWidget(parent), ui(new Ui::QSystemConfigPiece) {
    ui->setupUi(this);
}

QSystemConfigPiece::~QSystemConfigPiece() { delete ui; }

void QSystemConfigPiece::SetHeader(const QString& header) { ui->lblHeader->setText(header); }

QString QSystemConfigPiece::GetHeader() const { return ui->lblHeader->text(); }

void QSystemConfigPiece::SetSubWidget(QWidget* page) {
    if (!page || m_pSubWidget) return;
    m_pSubWidget = page;
    ui->layout->addWidget(page);
}

#include "SystemConfig/QSystemConfigPiece.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

void Ui_QSystemConfigPiece::setupUi(QWidget* form) {
    form->setObjectName(QStringLiteral("QSystemConfigPiece"));
    form->resize(362, 168);
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    form->setWindowTitle(QStringLiteral("Form"));
    auto* vertical = new QVBoxLayout(form);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(10);
    vertical->setContentsMargins(0, 0, 0, 0);

    auto* headerRow = new QHBoxLayout();
    headerRow->setObjectName(QStringLiteral("horizontalLayout"));
    lblHeader = new QLabel(form);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    lblHeader->setText(QStringLiteral("Header"));
    frame = new QFrame(form);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(1);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    headerRow->addWidget(lblHeader);
    headerRow->addWidget(frame);
    vertical->addLayout(headerRow);

    layout = new QHBoxLayout();
    layout->setObjectName(QStringLiteral("layout"));
    layout->setSpacing(0);
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));
    wndWindow = new QWidget(form);
    wndWindow->setObjectName(QStringLiteral("wndWindow"));
    wndWindow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(wndWindow);
    vertical->addLayout(layout);
}

QSystemConfigPiece::QSystemConfigPiece(QWidget* parent) : QWidget(parent), ui(new Ui_QSystemConfigPiece) {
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

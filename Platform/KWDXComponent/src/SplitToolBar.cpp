#include "KWDXComponent/SplitToolBar.h"

#include <QHBoxLayout>
#include <QPushButton>

SplitToolBar::SplitToolBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
}

void SplitToolBar::ShowSplit(const QList<int>& counts) {
    for (QPushButton* old : findChildren<QPushButton*>()) delete old;
    for (int count : counts) {
        auto* button = new QPushButton(QString::number(count), this);
        button->setObjectName(QStringLiteral("btnSplit%1").arg(count));
        button->setAutoDefault(false);
        button->setAccessibleName(count == 1 ? tr("1 window") : tr("%1 windows").arg(count));
        button->setFixedSize(28, 26);
        connect(button, &QPushButton::clicked, this, [this, count] { emit SignalSplit(count); });
        layout()->addWidget(button);
    }
}

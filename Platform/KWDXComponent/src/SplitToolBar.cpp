#include "KWDXComponent/SplitToolBar.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

// A split button: checked while its layout is the one shown (a reader hears
// a press as its state change); pressed when checked, it stays so.
class SplitButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void nextCheckState() override { setChecked(true); }
};

}  // namespace

SplitToolBar::SplitToolBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
}

void SplitToolBar::ShowSplit(const QList<int>& counts) {
    for (QPushButton* old : findChildren<QPushButton*>()) delete old;
    for (int count : counts) {
        auto* button = new SplitButton(QString::number(count), this);
        button->setObjectName(QStringLiteral("btnSplit%1").arg(count));
        button->setAutoDefault(false);
        button->setCheckable(true);
        // One checked at a time (not an exclusive group, whose Tab would
        // pass over all but the checked one and whose arrows would choose).
        connect(button, &QPushButton::toggled, this, [this, button](bool on) {
            if (!on) return;
            for (QPushButton* other : findChildren<QPushButton*>())
                if (other != button) other->setChecked(false);
        });
        button->setAccessibleName(count == 1 ? tr("1 window") : tr("%1 windows").arg(count));
        button->setFixedSize(28, 26);
        connect(button, &QPushButton::clicked, this, [this, count] { emit SignalSplit(count); });
        layout()->addWidget(button);
    }
}

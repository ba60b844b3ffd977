/*
 * Builds a page that shows the module's identifier above a short note. The layout and both labels
 * are children of the page and go with it.
 */
#include "CModulePlaceholderPage.h"

#include <QLabel>
#include <QVBoxLayout>

namespace KB_UI_PLUGIN {

CModulePlaceholderPage::CModulePlaceholderPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral(KB_UI_PLUGIN_ID));
    setWindowTitle(QStringLiteral(KB_UI_PLUGIN_ID));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QStringLiteral(KB_UI_PLUGIN_ID), this);
    name->setObjectName(QStringLiteral("ModuleName"));
    name->setAlignment(Qt::AlignCenter);
    // The label's font can't be edited in place, so a copy is doubled, say from 9 to 18 points,
    // and set back.
    QFont font = name->font();
    font.setPointSize(font.pointSize() * 2);
    name->setFont(font);
    layout->addWidget(name);
    auto* note = new QLabel(tr("This module's page is not built yet."), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
}

CModulePlaceholderPage::~CModulePlaceholderPage() = default;

}  // namespace KB_UI_PLUGIN

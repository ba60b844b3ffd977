/*
 * Maps check boxes to the face attribute flags of the QSystem store. Save and Load both walk the
 * pairs from Boxes, so a box is written to the same flag it is read from.
 */
#include "SystemConfig/QSystemFaceRecognition.h"

#include "KBGui/KBWidgets.h"
#include "ui_QSystemFaceRecognition.h"

QSystemFaceRecognition::QSystemFaceRecognition(QWidget* parent)
    : QWidget(parent), ui(new Ui::QSystemFaceRecognition) {
    ui->setupUi(this);
}

QSystemFaceRecognition::~QSystemFaceRecognition() { delete ui; }

// Each pair joins a box to a pointer to its flag member, applied to the store with ->*. A further
// attribute needs a pair here and a larger array size.
std::array<QSystemFaceRecognition::Box, 6> QSystemFaceRecognition::Boxes() const {
    return {{{ui->chkAge, &QSystemData::m_bFaceAttrAge},
             {ui->chkSex, &QSystemData::m_bFaceAttrGender},
             {ui->chkExpress, &QSystemData::m_bFaceAttrExpression},
             {ui->chkGlass, &QSystemData::m_bFaceAttrGlasses},
             {ui->chkMask, &QSystemData::m_bFaceAttrMask},
             {ui->chkBeard, &QSystemData::m_bFaceAttrBeard}}};
}

bool QSystemFaceRecognition::Save() {
    QSystem* store = QSystem::GetInstance();
    for (const Box& box : Boxes()) store->*box.second = box.first->isChecked();
    return true;
}

void QSystemFaceRecognition::Load() {
    const QSystem* store = QSystem::GetInstance();
    for (const Box& box : Boxes()) box.first->setChecked(store->*box.second);
}

void QSystemFaceRecognition::Reset() {
    for (const Box& box : Boxes()) box.first->setChecked(true);
    // Set apart from the loop because this box is not among the pairs.
    ui->chkRace->setChecked(true);
}

bool QSystemFaceRecognition::CheckIfModified() { return true; }

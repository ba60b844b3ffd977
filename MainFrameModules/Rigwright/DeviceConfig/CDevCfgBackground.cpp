#include "DeviceConfig/CDevCfgBackground.h"

#include <QEvent>

#include "Bellwork/CommonFun.h"
#include "ui_CDevCfgBackground.h"

namespace Rigwright {

namespace {
// The sheet lives with the access-control module's pictures.
const char* const kSheetFolder = "Rosterly/ACSCommon";
// The skin folder of the application folder, which the sheet's paths name.
const char* const kAppSkinFolder = "Skin";
}  // namespace

CDevCfgBackground::CDevCfgBackground(QWidget* parent) : QWidget(parent), ui(new Ui::CDevCfgBackground) {
    ui->setupUi(this);
    if (parent != nullptr) {
        parent->installEventFilter(this);
    }
    setObjectName(QStringLiteral("CDevCfgBackground"));
    QString sheet;
    if (DCM::loadStyleSheet(DCM::GetSkinPath(QString::fromLatin1(kSheetFolder), objectName() + ".qss"),
                            sheet)) {
        setStyleSheet(RewriteSkinFolder(sheet));
    }
}

CDevCfgBackground::~CDevCfgBackground() {
    delete ui;
    ui = nullptr;
}

QString CDevCfgBackground::RewriteSkinFolder(QString styleSheet) {
    return styleSheet.replace(QStringLiteral("skin"), QString::fromLatin1(kAppSkinFolder),
                              Qt::CaseInsensitive);
}

bool CDevCfgBackground::eventFilter(QObject* watched, QEvent* event) {
    QWidget* owner = parentWidget();
    if (watched == owner && event->type() == QEvent::Resize) {
        // In the parent's own coordinates: the parent's position (on the
        // screen, for the floating panel) would push the frame off it.
        setGeometry(0, 0, owner->width() - 1, owner->height() - 1);
    }
    return QWidget::eventFilter(watched, event);
}

void CDevCfgBackground::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

}  // namespace Rigwright

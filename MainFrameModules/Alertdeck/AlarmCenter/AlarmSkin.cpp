/*
 * Turns the current skin's name into file paths, style sheets, colours and button pictures for the
 * alarm pages. The skin is asked for again on each call, so a later call follows a changed skin,
 * while what was already applied to a widget stays until it is applied again. Only the button
 * pictures are cached.
 */
#include "AlarmCenter/AlarmSkin.h"

#include <QHash>
#include <QPixmap>
#include <QWidget>

#include "Bellwork/CommonFun.h"
#include "KBGui/KBSkin.h"

namespace Alertdeck {

namespace {
const char kModule[] = "Alertdeck";
}  // namespace

bool ApplyAlarmStyleSheet(QWidget* widget) {
    QString sheet;
    // The file is found by the widget's object name, which must therefore be set before this call.
    const QString path = Bellkit::CommonFun::GetSkinPath(QLatin1String(kModule),
                                                         widget->objectName() + QStringLiteral(".qss"));
    if (!Bellkit::CommonFun::loadStyleSheet(path, sheet)) return false;
    widget->setStyleSheet(sheet);
    return true;
}

QString AlarmSkinFile(const QString& file) {
    return QStringLiteral("./Skin/%1/Alertdeck/%2").arg(KBGUI::GetSkinVersion(), file);
}

bool IsLightSkin(Qt::CaseSensitivity sensitivity) {
    return KBGUI::GetSkinVersion().contains(QLatin1String("White"), sensitivity);
}

AlarmItemColours ItemColoursForSkin() {
    // Each text stands out from its background by at least 4.5:1: the detail
    // is a mid grey on white, the type name white on its band in both sets.
    if (IsLightSkin())
        return {QColor(0xff, 0xff, 0xff), QColor(0xe4, 0xe7, 0xec), QColor(0xe4, 0xe7, 0xec), QColor(0, 0, 0),
                QColor(0x64, 0x6b, 0x75), QColor(0xff, 0xff, 0xff), QColor(0x59, 0x72, 0x91)};
    return {QColor(0x23, 0x26, 0x29), QColor(0x3f, 0x43, 0x48), QColor(0x2e, 0x32, 0x36),
            QColor(0xff, 0xff, 0xff), QColor(0xf0, 0xf8, 0xff), QColor(0xff, 0xff, 0xff),
            QColor(0x59, 0x72, 0x91)};
}

QString ItemViewStyleSheet() {
    return IsLightSkin() ? QStringLiteral("QWidget {background-color: #ffffff; }")
                         : QStringLiteral("QWidget {background-color: #2e3236; }");
}

void SetUpItemView(Groundwork::CustomItemViewWidget* view) { view->setStyleSheet(ItemViewStyleSheet()); }

QVector<CustomItemBtn> EventItemButtons(bool selectShown, bool checked) {
    // Read once per file: every page hands the view 18 items a second.
    static QHash<QString, QPixmap> cache;
    // The path contains the skin's name, so another skin gets entries of its own. A picture that
    // cannot be read is cached as a null pixmap and not tried again.
    auto picture = [](const char* file) {
        const QString path = AlarmSkinFile(QLatin1String(file));
        auto it = cache.constFind(path);
        if (it != cache.constEnd()) return it.value();
        QPixmap read(path);
        // The aspect ratio is kept, so 24 x 24 is the limit: a 48 x 24 picture becomes 24 x 12.
        if (!read.isNull()) read = read.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        cache.insert(path, read);
        return read;
    };
    CustomItemBtn select;
    select.id = 0;
    select.pictures = {picture("unselect-n.png"), picture("select-n.png")};
    select.shown = selectShown;
    select.checkable = true;
    // The index follows the order of pictures above: 0 is unticked, 1 is ticked.
    select.pictureIndex = checked ? 1 : 0;
    CustomItemBtn handle;
    handle.id = 1;
    handle.pictures = {picture("handle-n.png"), picture("handle-h.png"), picture("handle-p.png"),
                       picture("handle-d.png")};
    return {select, handle};
}

}  // namespace Alertdeck

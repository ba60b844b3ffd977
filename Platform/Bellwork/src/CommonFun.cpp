/*
 * Builds style sheet paths relative to the working directory and applies the sheets found there to
 * widgets, with DCM functions that forward to the same code.
 */
#include "Bellwork/CommonFun.h"

#include <QFile>
#include <QWidget>

#include "KBGui/KBSkin.h"

namespace Bellkit {

QString CommonFun::GetSkinPath(const QString& module, const QString& file) {
    // The three values are put in by one arg call, so a "%1" inside a module or file name is not
    // replaced in turn.
    return QStringLiteral("./Skin/%1/%2/%3").arg(KBGUI::GetSkinVersion(), module, file);
}

QString CommonFun::GetSkinPathEx(const QString& folder, const QString& file) {
    return QStringLiteral("./Skin/%1/%2").arg(folder, file);
}

bool CommonFun::loadStyleSheet(const QString& path, QString& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Written only once the file is open, so a missing file leaves the caller's text as it was.
    out = QString::fromUtf8(file.readAll());
    return file.error() == QFileDevice::NoError;
}

bool CommonFun::SetStyleSheet(QWidget* widget, const QString& file, const QString& module) {
    QString sheet;
    // On a null widget no file is read, and on a failed load the widget keeps its present sheet.
    if (!widget || !loadStyleSheet(GetSkinPath(module, file), sheet)) return false;
    widget->setStyleSheet(sheet);
    return true;
}

bool CommonFun::SetStyleSheetEx(QWidget* widget, const QString& file, const QString& folder) {
    QString sheet;
    if (!widget || !loadStyleSheet(GetSkinPathEx(folder, file), sheet)) return false;
    widget->setStyleSheet(sheet);
    return true;
}

}  // namespace Bellkit

namespace DCM {

QString GetSkinPath(const QString& module, const QString& file) {
    return Bellkit::CommonFun::GetSkinPath(module, file);
}

bool loadStyleSheet(const QString& path, QString& out) {
    return Bellkit::CommonFun::loadStyleSheet(path, out);
}

}  // namespace DCM

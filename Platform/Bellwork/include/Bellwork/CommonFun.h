// Skin paths and style-sheet loading shared by the module pages.
#pragma once

#include <QString>

#include "Bellwork_export.h"

class QWidget;

namespace Bellkit {

class BELLWORK_EXPORT CommonFun {
public:
    // "./Skin/<current skin>/<module>/<file>", relative to the application
    // folder (the current folder).
    static QString GetSkinPath(const QString& module, const QString& file);
    // "./Skin/<folder>/<file>": for files that do not change with the skin
    // ("theme1/...").
    static QString GetSkinPathEx(const QString& folder, const QString& file);
    // The file's text into out; false when it is missing or unreadable (out
    // is then left as it was).
    static bool loadStyleSheet(const QString& path, QString& out);
    // Loads <module>/<file> of the current skin and applies it to the
    // widget; on failure the widget's style stays unchanged.
    static bool SetStyleSheet(QWidget* widget, const QString& file, const QString& module);
    static bool SetStyleSheetEx(QWidget* widget, const QString& file, const QString& folder);

    CommonFun() = delete;
};

}  // namespace Bellkit

namespace DCM {
BELLWORK_EXPORT QString GetSkinPath(const QString& module, const QString& file);
BELLWORK_EXPORT bool loadStyleSheet(const QString& path, QString& out);
}  // namespace DCM

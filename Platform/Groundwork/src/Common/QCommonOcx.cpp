// QCommon's browser-control registration, as Linux has it.
#include <QDir>
#include <QFileInfo>

#include "Groundwork/QCommon.h"

namespace {

// The helper program that stands in for the registered control.
const char kHelperProgram[] = "Pagelet";

bool HelperIn(const QString& folder) {
    const QFileInfo helper(QDir(folder).absoluteFilePath(QLatin1String(kHelperProgram)));
    return helper.isFile() && helper.isExecutable();
}

}  // namespace

bool QCommon::RegistOcx(const QString& path) { return HelperIn(QFileInfo(path).absolutePath()); }

bool QCommon::IsRegistOcx(const QString&) { return HelperIn(QDir::currentPath()); }

bool QCommon::UnRegistOcx(const QString& path) { return RegistOcx(path); }

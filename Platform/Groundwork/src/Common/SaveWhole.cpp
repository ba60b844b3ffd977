#include "SaveWhole.h"

#include <QFile>
#include <QFileInfo>

namespace Groundwork {

std::string FileName(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool SaveWhole(const QString& path, const QByteArray& bytes, QString& why, MakeFolder folder, int mode) {
    std::string cause;
    if ((folder == MakeFolder::No ||
         StoredFile::MakeFolders(FileName(QFileInfo(path).absolutePath()), &cause)) &&
        StoredFile::Replace(FileName(path), bytes.constData(), static_cast<size_t>(bytes.size()), mode,
                            &cause))
        return true;
    why = QString::fromLocal8Bit(cause.c_str());
    return false;
}

}  // namespace Groundwork

/*
 * Directs the shared DPrintLog to a file named after the day, in the Log folder of the working
 * directory, and closes it again. Init throws when the folder or the file cannot be had; a filled
 * m_strFilePath marks the log as open.
 */
#include "Groundwork/CDebugLog.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "kbl/DPrintLog.h"

CDebugLog* CDebugLog::Instance() {
    static CDebugLog s_log;
    return &s_log;
}

void CDebugLog::Init() {
    const QString dirPath = QDir::current().absoluteFilePath(QStringLiteral("Log"));
    if (!QDir().mkpath(dirPath)) throw std::runtime_error("cannot create the log folder");
    // The day is taken only here, so a process that runs past midnight keeps its file.
    const QString file = dirPath + QStringLiteral("/WardexLite_") +
                         QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
    if (!kbl::DPrintLog::instance()->SetLogFile(QFile::encodeName(file).toStdString()))
        throw std::runtime_error("cannot open the log file");
    m_strFilePath = file;
}

void CDebugLog::UnInit() {
    if (m_strFilePath.isEmpty()) return;
    kbl::DPrintLog::instance()->CloseLogFile();
    m_strFilePath.clear();
}

bool CDebugLog::IsInit() const { return !m_strFilePath.isEmpty(); }

QString CDebugLog::FilePath() const { return m_strFilePath; }

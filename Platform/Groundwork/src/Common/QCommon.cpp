/*
 * Gathers small Qt helpers that keep no state: posting a module message, fitting and measuring
 * text, measuring header sections and testing a device type. The header helpers build on each
 * other: HeaderTitleMargins asks HeaderLabelRect for the label of a made-up wide section and takes
 * the difference. Texts broken by BreakInTwo can be measured with TextWidth, which goes line by
 * line.
 */
#include "Groundwork/QCommon.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QObject>
#include <QStyle>
#include <QStyleOptionHeader>

#include "KBPluginAPI/ModuleMessageEvent.h"

// Returns before the message is handled: the event loop of the receiver's thread delivers the
// event and Qt deletes it, so it must come from new.
void QCommon::QtSendMessage(QObject* receiver, qint64 code, qint64 arg1, qint64 arg2, qint64 arg3) {
    if (!receiver) return;
    QCoreApplication::postEvent(receiver, new ModuleMessageEvent(code, arg1, arg2, arg3));
}

// True means that out was shortened and differs from text; out is set either way.
bool QCommon::GetSuitableText(const QFontMetrics& metrics, int width, const QString& text, QString& out) {
    if (metrics.horizontalAdvance(text) <= width) {
        out = text;
        return false;
    }
    out = metrics.elidedText(text, Qt::ElideRight, qMax(0, width));
    return out != text;
}

// Replaces the blank nearest the middle, the earlier one on a tie. "ab cd ef" has its middle at 4
// and blanks at 2 and 5, so it breaks after "cd". Without a blank the text comes back unchanged.
QString QCommon::BreakInTwo(const QString& text) {
    int blank = -1;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char(' ') &&
            (blank < 0 || qAbs(i - text.size() / 2) < qAbs(blank - text.size() / 2)))
            blank = i;
    }
    QString broken = text;
    if (blank >= 0) broken[blank] = QLatin1Char('\n');
    return broken;
}

int QCommon::TextWidth(const QFontMetrics& metrics, const QString& text) {
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = qMax(width, metrics.horizontalAdvance(line));
    return width;
}

QRect QCommon::HeaderLabelRect(const QHeaderView* header, int section, const QRect& rect) {
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = header->orientation();
    if (header->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    option.rect = rect;
    option.section = section;
    option.textAlignment = header->defaultAlignment();
    if (header->model() != nullptr)
        option.text = header->model()->headerData(section, header->orientation()).toString();
    // The header's own mapping: an ascending order shows the mark pointing down.
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
        option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder
                                   ? QStyleOptionHeader::SortDown
                                   : QStyleOptionHeader::SortUp;
    return header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
}

int QCommon::HeaderTitleMargins(const QHeaderView* header, int section) {
    // A section wide enough that the label's rectangle is not clamped.
    constexpr int kProbe = 1000;
    // What the style keeps back from the label is the margin: a label 980 wide in the 1000 probe
    // gives 20.
    return kProbe - HeaderLabelRect(header, section, QRect(0, 0, kProbe, header->height())).width();
}

bool QCommon::SupportDevCfg(int deviceType) {
    switch (deviceType) {
        case 2:
        case 10:
        case 13:
        case 16:
        case 23:
            return true;
        default:
            return false;
    }
}

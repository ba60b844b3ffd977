// QCommon::HeaderLabelRect against what a header draws. The log tables size
// their columns by it and the page test measures header titles with it, so a
// fault in it would hide in both: here a table's header under each skin's
// sheet for the log tables is drawn with its titles and without, and the
// pixels that differ (the titles' ink) lie inside the rectangle the helper
// gives, where the alignment puts a title in it, to the pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "Groundwork/QCommon.h"

namespace {

// Antialiasing may shade a pixel more or less at a glyph's edge.
constexpr int kTolerance = 1;
constexpr int kSections = 3;
constexpr int kSectionWidth = 170;
const char* const kTitles[kSections] = {"Alarm Type", "Device Name", "Occurrence Time"};

QString SkinSheet(const QString& skin) {
    QFile file(qEnvironmentVariable("KB_SOURCE_DIR") +
               QStringLiteral("/MainFrameModules/Quarry/Skin/%1/Quarry/QLogSearchMainDlg.qss").arg(skin));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The pixels of rect that differ between the two images; empty when none.
QRect Differing(const QImage& a, const QImage& b, const QRect& rect) {
    QRect ink;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// The pixels of rect that an image painted on a clear ground covers.
QRect Painted(const QImage& image, const QRect& rect) {
    QRect ink;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

QString Text(const QRect& r) {
    return QStringLiteral("%1..%2 x %3..%4").arg(r.left()).arg(r.right()).arg(r.top()).arg(r.bottom());
}

struct Layout {
    const char* name;
    Qt::Alignment alignment;
    // The section that shows the sort mark, or -1.
    int sorted;
};

const Layout kLayouts[] = {
    {"left", Qt::AlignLeft | Qt::AlignVCenter, -1},
    {"centred", Qt::AlignCenter, -1},
    {"right", Qt::AlignRight | Qt::AlignVCenter, -1},
    // The mark takes room at a side of the section: the title keeps clear
    // of it.
    {"right, sorted", Qt::AlignRight | Qt::AlignVCenter, 1},
    {"left, sorted", Qt::AlignLeft | Qt::AlignVCenter, 0},
};

class HeaderLabelRect : public ::testing::TestWithParam<const char*> {};

TEST_P(HeaderLabelRect, TheTitlesInkLiesWhereTheHelpersRectanglePutsIt) {
    const QString sheet = SkinSheet(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(sheet.contains(QLatin1String("QHeaderView::section")))
        << "no header rule in the skin's sheet";
    QStringList wrong;
    for (const Layout& layout : kLayouts) {
        QWidget page;
        page.setStyleSheet(sheet);
        auto* table = new QTableView(&page);
        auto* box = new QVBoxLayout(&page);
        box->addWidget(table);
        QStandardItemModel model(2, kSections);
        for (int s = 0; s < kSections; ++s)
            model.setHeaderData(s, Qt::Horizontal, QString::fromLatin1(kTitles[s]));
        table->setModel(&model);
        QHeaderView* header = table->horizontalHeader();
        header->setDefaultAlignment(layout.alignment);
        header->setSortIndicatorShown(layout.sorted >= 0);
        if (layout.sorted >= 0) header->setSortIndicator(layout.sorted, Qt::AscendingOrder);
        for (int s = 0; s < kSections; ++s) header->resizeSection(s, kSectionWidth);
        page.resize(kSections * kSectionWidth + 80, 200);
        page.show();
        QApplication::processEvents();
        // The header keeps its height once its titles are gone.
        header->setFixedHeight(header->height());
        QWidget* port = header->viewport();
        const QImage titled = port->grab().toImage();
        QList<QRect> labels;
        for (int s = 0; s < kSections; ++s) {
            const QRect section(header->sectionViewportPosition(s), 0, header->sectionSize(s),
                                port->height());
            labels << QCommon::HeaderLabelRect(header, s, section);
        }
        for (int s = 0; s < kSections; ++s) model.setHeaderData(s, Qt::Horizontal, QString());
        QApplication::processEvents();
        const QImage blank = port->grab().toImage();
        ASSERT_EQ(titled.size(), blank.size());

        for (int s = 0; s < kSections; ++s) {
            const QString title = QString::fromLatin1(kTitles[s]);
            const QRect section(header->sectionViewportPosition(s), 0, header->sectionSize(s),
                                port->height());
            const QRect ink = Differing(titled, blank, section);
            const QRect label = labels[s];
            // The title drawn as the style draws it into a label's
            // rectangle, into the helper's.
            QImage alone(titled.size(), QImage::Format_ARGB32_Premultiplied);
            alone.fill(Qt::transparent);
            {
                QPainter painter(&alone);
                painter.setFont(header->font());
                painter.setPen(Qt::black);
                painter.drawText(label, int(layout.alignment), title);
            }
            const QRect expected = Painted(alone, section);
            const bool inside = label.contains(ink);
            const bool placed = std::abs(ink.left() - expected.left()) <= kTolerance &&
                                std::abs(ink.right() - expected.right()) <= kTolerance &&
                                std::abs(ink.top() - expected.top()) <= kTolerance &&
                                std::abs(ink.bottom() - expected.bottom()) <= kTolerance;
            if (ink.isEmpty() || !inside || !placed) {
                wrong << QStringLiteral("%1, \"%2\": ink %3, label %4, glyphs expected at %5")
                             .arg(QString::fromLatin1(layout.name), title, Text(ink), Text(label),
                                  Text(expected));
            }
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Skins, HeaderLabelRect, ::testing::Values("DustyBlue", "White"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace

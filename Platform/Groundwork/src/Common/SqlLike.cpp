/*
 * Turns a keyword into a "contains" pattern: 50%_a becomes %50\%\_a%, and an empty keyword gives
 * %%, which matches any text.
 */
#include "Common/SqlLike.h"

namespace Groundwork {

QString LikePattern(const QString& keyword) {
    QString escaped;
    escaped.reserve(keyword.size() + 2);
    escaped += QLatin1Char('%');
    for (const QChar c : keyword) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    escaped += QLatin1Char('%');
    return escaped;
}

}  // namespace Groundwork

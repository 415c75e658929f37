#pragma once
// LIKE reads the same on both back ends only when it names its escape character: PostgreSQL
// takes "\" as the escape unless told otherwise, SQLite has none. So every LIKE of the program is
// written "... like <pattern> escape '\'", and a text from a user or from a row enters a pattern
// through likeText(), which makes each of its "\" a plain character. "%" and "_" in the text keep
// their wildcard meaning, as the search boxes have always given them.
#include <QString>

namespace ravik {

inline QString likeText(const QString& text)
{
    QString t = text;
    return t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

} // namespace ravik

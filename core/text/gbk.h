#pragma once
// GBK (code page 936), the encoding of every file the system exchanges. Convert at the
// boundary; lengths that decide behaviour count GBK bytes (ASCII 1, a Chinese character 2).
#include <QByteArray>
#include <QString>

namespace ravik {

// A character GBK cannot hold becomes "?".
QByteArray toGbk(const QString& text);
// A byte sequence that is not GBK becomes U+FFFD, one per bad byte.
QString fromGbk(const QByteArray& bytes);
// The number of bytes of the text's GBK form.
int gbkLength(const QString& text);
// The GBK form cut to at most maxBytes, never in the middle of a character.
QByteArray gbkLeft(const QString& text, int maxBytes);

} // namespace ravik

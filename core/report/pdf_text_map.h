#pragma once
// Keeps the text of our PDF files searchable. CJK fonts such as Noto/Source Han draw a
// radical (U+2F64 ⽤) and the ideograph it looks like (U+7528 用) with one glyph, and Qt's PDF
// writer names each glyph by the lowest code point that uses it, so copied or extracted text
// would read "⽤⽔" for "用水". After a PDF is written, the glyph-to-text maps are corrected
// in place to the ideographs, keeping every byte offset of the file.
#include <QString>

class QFont;

namespace ravik::report {

// The CJK families put behind each template font, so Chinese text takes the simplified forms
// whatever the template's own font (宋体 is not found on this platform).
QStringList cjkFallbackFamilies(const QString& templateFamily);

// Rewrites the ToUnicode maps of a PDF written by Qt; false when the file could not be
// read or written. Files without such maps are left as they are.
bool repairPdfTextMap(const QString& path);

} // namespace ravik::report

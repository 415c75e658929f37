#pragma once
// Pinyin initials of Chinese text in GBK: the customer's pinyin code SWDJH is the upper-cased
// initials of its name, and the customer search finds customers by it.
#include <QByteArray>
#include <QString>

namespace ravik {

// The letters of one double-byte GBK character (lower case): the first only, or up to three
// when the character has readings with other initials. A code without a table comes back as it is;
// an unassigned code of a table gives " ".
QByteArray PinyinOfChar(char lead, char trail, bool firstLetterOnly);

// Each double-byte character replaced by its first initial, single bytes kept; a lead byte at
// the very end is kept.
QByteArray PinyinInitials(const QByteArray& gbk);
// The same for a text, converted to GBK and back.
QString PinyinInitials(const QString& text);

// The pinyin code SWDJH of a customer name: its initials upper-cased, the first 20 kept when
// a long name gives more than the column holds (registration and modification alike).
QString PinyinCode(const QString& name);

} // namespace ravik

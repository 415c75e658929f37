#pragma once
// What a stored figure is, known by its column's name, and the text a clerk reads for it on a
// screen or a sheet: amounts of money with two decimals ("436.50", "0.00"), prices with at least
// two ("2.50", "2.345"), volumes and readings with the decimals they hold ("145.5", "146"),
// counts and numeric codes whole ("654"). Every grid and sheet without a pattern of its own goes through here, so a
// column shows alike wherever it appears.
#include <QString>
#include <QStringView>

namespace ravik {

enum class Figure { Money, Price, Volume, Count };

// The kind of a column by its name (without regard to case). A name not known as a price, a
// volume or a count is money: every other floating column of the database holds an amount.
Figure figureOfColumn(QStringView column);

QString figureText(Figure figure, double value);
// figureText(figureOfColumn(column), value).
QString columnFigureText(QStringView column, double value);

} // namespace ravik

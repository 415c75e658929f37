#include "core/ui/query_table.h"

#include "core/text/number_format.h"
#include "core/ui/busy_work.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <algorithm>

namespace ravik {

QString displayText(const QVariant& v)
{
    // A floating value shows the decimals it has: a sum of doubles shows no float noise
    // ("2505.72", not "2505.7200000000003").
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return v.isNull() ? QString() : formatPlain(v.toDouble());
    // Dates come back as timestamps from the server and as texts from the embedded file. A text
    // is shown from its own digits: making a local date-time of it was most of the time a long
    // list spent.
    static const QRegularExpression stamp(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[ T](\\d{2}:\\d{2}:\\d{2})(\\.\\d+)?$"));
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString();
        const QRegularExpressionMatch m = stamp.match(text);
        if (!m.hasMatch())
            return text;
        const bool midnight = m.capturedView(2) == QLatin1String("00:00:00")
            && std::all_of(m.capturedView(3).begin(), m.capturedView(3).end(), [](QChar c) { return c == u'.' || c == u'0'; });
        return midnight ? m.captured(1) : m.captured(1) + QLatin1Char(' ') + m.captured(2);
    }
    const bool isStamp = v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
    if (!isStamp)
        return v.toString();
    const QDateTime at = Db::toDateTime(v);
    return at.time() == QTime(0, 0) ? at.toString(QStringLiteral("yyyy-MM-dd")) : at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void fillTable(QTableWidget* table, Db& db, const QString& sql, const Binds& binds, const QStringList& headers)
{
    QSqlQuery q = db.query(sql, binds);
    table->clearContents();
    table->setRowCount(0);
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    int row = 0;
    while (q.next()) {
        BusyWork::pulse();
        table->insertRow(row);
        for (int c = 0; c < headers.size(); ++c) {
            const QVariant v = q.value(c);
            QString text;
            text = displayText(v);
            auto* item = new QTableWidgetItem(text);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            table->setItem(row, c, item);
        }
        ++row;
    }
}

} // namespace ravik

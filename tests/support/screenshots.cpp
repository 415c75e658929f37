#include "tests/support/screenshots.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace ravik::test {

void keepScreenshot(QWidget& w, const QString& file)
{
    const QImage image = w.grab().toImage();
    EXPECT_FALSE(image.isNull()) << file.toStdString();
    if (const QString dir = qEnvironmentVariable("RAVIK_SCREENSHOTS"); !dir.isEmpty())
        image.save(QDir(dir).filePath(file));
}

} // namespace ravik::test

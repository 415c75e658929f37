#include "core/platform/program_folder.h"
#include "core/util/user_error.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace ravik;

// A fresh program folder has none of the folders the program writes into: each is made on first
// use, an existing one is found whatever its letter case, and a file in the way is a clear refusal.
TEST(WritableFolder, MakesMissingFoldersAndFindsExistingOnesInAnyCase)
{
    test::ScopedProgramFolder folder;
    EXPECT_EQ(writableFolder("txt"), folder.file("txt"));
    EXPECT_TRUE(QFileInfo(folder.file("txt")).isDir());

    QDir().mkpath(folder.file("DBF"));
    EXPECT_EQ(writableFolder("dbf\\"), folder.file("DBF"));

    const QString removable = folder.file("outside/removable/");
    EXPECT_EQ(writableFolder(removable), folder.file("outside/removable"));
    EXPECT_TRUE(QFileInfo(removable).isDir());

    QFile blocker(folder.file("fk"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        writableFolder("fk/sub");
        FAIL() << "a file standing where the folder goes must refuse";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "不能建立文件夹：" + folder.file("fk/sub"));
    }
}

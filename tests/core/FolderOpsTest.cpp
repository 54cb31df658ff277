/*
 * Tests the folder helpers used on the program's work folders. ClearFolder empties only the files
 * of a folder. PrepareTempFolder creates or empties the home's Temp folder. CountFiles and
 * ListFiles take a glob, and ListFiles also takes exclusion patterns. Every test works inside a
 * throwaway TestHome.
 */
#include "TestHome.h"

#include "FolderOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::TestHome;

namespace {

TEST(FolderOps, ClearFolderRemovesReadOnlyFilesAndKeepsSubFolders) {
    TestHome home;
    home.writeFile("Temp/a.txt", "a");
    home.writeFile("Temp/ro.txt", "r");
    home.writeFile("Temp/sub/keep.txt", "k");
    // The file is made read-only, so the clearing must get past the lack of write permission to
    // remove it.
    QFile::setPermissions(home.home().temp() + "/ro.txt", QFile::ReadOwner);
    // Files are removed, including the read-only one, while the subfolder and its content remain.
    EXPECT_TRUE(ClearFolder(home.home().temp()));
    EXPECT_EQ(QDir(home.home().temp()).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(QFileInfo::exists(home.home().temp() + "/sub/keep.txt"));
    // A folder that does not exist gives false rather than counting as already empty.
    EXPECT_FALSE(ClearFolder(home.home().temp() + "/missing"));
}

TEST(FolderOps, PrepareTempFolderCreatesOrEmpties) {
    TestHome home;
    // The first call creates Temp, and the second empties it after a file was added.
    EXPECT_TRUE(PrepareTempFolder(home.home()));
    EXPECT_TRUE(QFileInfo(home.home().temp()).isDir());
    home.writeFile("Temp/x.txt", "x");
    EXPECT_TRUE(PrepareTempFolder(home.home()));
    EXPECT_EQ(CountFiles(home.home().temp() + "/*"), 0);
}

TEST(FolderOps, ListFilesHonoursNamesAndPrefixExclusions) {
    TestHome home;
    for (const char* name : {"CadContrib.txt", "LstSel.txt", "temporario_teste.txt",
                             "temporario_teste.sch", "Escrit.sch"})
        home.writeFile(QStringLiteral("Temp/") + name, "x");
    const QString temp = home.home().temp();
    // Three of the five names end in .txt.
    EXPECT_EQ(CountFiles(temp + "/*.txt"), 3);
    // "lstsel.txt" excludes LstSel.txt despite the different case, and "temporario_teste*"
    // excludes both of its files. Results come back as full paths.
    EXPECT_EQ(ListFiles(temp + "/*", {"temporario_teste*", "lstsel.txt"}),
              QStringList({temp + "/CadContrib.txt", temp + "/Escrit.sch"}));
}

}  // namespace

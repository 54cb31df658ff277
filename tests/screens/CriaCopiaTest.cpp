/*
 * Checks the captions and presets of the backup and restore dialogs, and how each enables its
 * action button as the path text changes. SetUp writes a backup at the root and another in a
 * folder whose name holds a space, so spaced and quoted paths can be tried against real files.
 */
#include "TestHome.h"

#include "CriaCopia.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::TestHome;

namespace {

// in() reports a missing child as a test failure but still returns null.
class BackupForms : public ::testing::Test {
protected:
    void SetUp() override {
        session = home.session();
        ASSERT_TRUE(session->start());
        home.writeFile("copia.bkp", "x");
        QDir().mkpath(home.root() + "/com espaço");
        home.writeFile("com espaço/copia velha.bkp", "x");
    }
    template <typename T>
    T* in(QWidget* w, const char* name) {
        T* found = w->findChild<T*>(QLatin1String(name));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros compile only in functions
        // returning void.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    TestHome home;
    std::unique_ptr<Session> session;
};

// Export is enabled only while the trimmed text names an existing directory.
TEST_F(BackupForms, ExportIsEnabledOnlyForAnExistingFolder) {
    TfmCriaCopia form(*session);
    EXPECT_EQ(form.windowTitle(), "VARDO - Criar Cópia de Segurança");
    auto* folder = in<QLineEdit>(&form, "deDestino");
    auto* exportar = in<QPushButton>(&form, "bbExportar");
    EXPECT_EQ(exportar->text(), "&Exportar");
    EXPECT_EQ(in<QPushButton>(&form, "bbCancelar")->text(), "&Cancelar");
    EXPECT_TRUE(exportar->isDefault());
    // Preset to Copias/, which the form creates.
    EXPECT_EQ(QDir::fromNativeSeparators(folder->text()), home.home().copias());
    EXPECT_TRUE(QFileInfo(home.home().copias()).isDir());
    EXPECT_TRUE(exportar->isEnabled());

    const struct {
        QString text;
        bool enabled;
    } cases[] = {
        {"", false},
        {"   ", false},
        {home.root() + "/nao-existe", false},
        {home.root() + "/copia.bkp", false},  // a file is no folder
        {"  " + home.root() + "  ", true},
        {home.root() + "/com espaço", true},
    };
    for (const auto& c : cases) {
        folder->setText(c.text);
        EXPECT_EQ(exportar->isEnabled(), c.enabled) << c.text.toStdString();
    }
}

// Import is enabled only for an existing file, once outer spaces and surrounding double quotes are
// stripped.
TEST_F(BackupForms, ImportIsEnabledOnlyForAnExistingFileAlsoInDoubleQuotes) {
    TfmRestCopia form(*session);
    EXPECT_EQ(form.windowTitle(), "VARDO - Restauração de cópia de segurança");
    auto* file = in<QLineEdit>(&form, "feOrigem");
    auto* importar = in<QPushButton>(&form, "bbImportar");
    EXPECT_EQ(importar->text(), "&Importar");
    EXPECT_EQ(in<QPushButton>(&form, "BitBtn1")->text(), "&Sair");
    EXPECT_TRUE(importar->isDefault());
    // Preset to the Copias/ folder: no file is named yet.
    EXPECT_EQ(QDir::fromNativeSeparators(file->text()), home.home().copias());
    // The preset names a folder, so import starts disabled.
    EXPECT_FALSE(importar->isEnabled());

    const QString spaced = home.root() + "/com espaço/copia velha.bkp";
    const struct {
        QString text;
        bool enabled;
    } cases[] = {
        {"", false},
        {"\"\"", false},
        {home.root() + "/nada.bkp", false},
        {home.root(), false},  // a folder is no file
        {home.root() + "/copia.bkp", true},
        {"\"" + spaced + "\"", true},
        {"  \"" + spaced + "\"  ", true},
        {"\"" + home.root() + "/nada.bkp\"", false},
    };
    for (const auto& c : cases) {
        file->setText(c.text);
        EXPECT_EQ(importar->isEnabled(), c.enabled) << c.text.toStdString();
    }
}

}  // namespace

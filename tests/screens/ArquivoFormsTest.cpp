/*
 * Tests the declarant export form: a registration is searched, and export is enabled only when the
 * declarant is found and the output file's folder exists. Clicking export then writes the file and
 * accepts the form. Messages go through `home.ui()`, which records them.
 */
#include "TestHome.h"

#include "ArquivoForms.h"
#include "Session.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// A missing child fails the current test but still returns nullptr.
template <typename T>
T* In(QWidget* w, const char* name) {
    T* found = w->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(DclExportForm, ExportIsEnabledOnceADeclarantIsFoundAndTheFolderExists) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    Insert(session->db(), "CadContrib",
           {{"ctrInscMun", 123420}, {"ctrNome", "Loja Um"}, {"ctrCNPJCPF", "11222333000181"}});

    TfmDclExport form(*session);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("VARDO - Exportação de Contribuintes"));
    auto* busca = In<QLineEdit>(&form, "edtLocalizaInscricao");
    auto* localizar = In<QPushButton>(&form, "btnLocalizar");
    auto* grade = In<QTableWidget>(&form, "dbgdContrib");
    auto* arquivo = In<QLineEdit>(&form, "feExport");
    auto* exportar = In<QPushButton>(&form, "bbExportar");
    EXPECT_FALSE(exportar->isEnabled());

    // The path is wrapped in quotes, which the form is expected to drop, so the file is written at
    // the bare path.
    const QString good = "\"" + home.root() + "/contrib.dcl\"";  // quotes are dropped
    // An empty or unknown registration warns. A found declarant with an empty path, or a path
    // inside a missing folder, stays disabled silently.
    const struct {
        const char* busca;
        QString arquivo;
        bool enabled;
        const char* mensagem;  // of the search, or nullptr
    } cases[] = {
        {"", good, false, "Informe a inscrição do contribuinte que deseja exportar"},
        {"999", good, false, "Inscrição não cadastrada"},
        {"123420", "", false, nullptr},
        {"123420", home.root() + "/nada/x.dcl", false, nullptr},
        {"123420", good, true, nullptr},
    };
    for (const auto& c : cases) {
        // Only messages added after this count are compared, so each case sees just what its own
        // click said.
        const auto before = home.ui().entries().size();
        busca->setText(QString::fromUtf8(c.busca));
        arquivo->setText(c.arquivo);
        localizar->click();
        EXPECT_EQ(exportar->isEnabled(), c.enabled) << c.busca << " " << c.arquivo.toStdString();
        const QStringList said = home.ui().texts().mid(int(before));
        EXPECT_EQ(said, c.mensagem ? QStringList{QString::fromUtf8(c.mensagem)} : QStringList{});
    }
    // After the repeated searches the grid holds one row: 123420 is shown as "001234-2-0" and the
    // CNPJ is formatted.
    ASSERT_EQ(grade->rowCount(), 1);
    EXPECT_EQ(grade->item(0, 0)->text(), "001234-2-0");
    EXPECT_EQ(grade->item(0, 1)->text(), "11222333/0001-81");

    // Two confirmation prompts are queued to be answered no; the export still completes and
    // accepts the form.
    home.ui().answerConfirm(false);
    home.ui().answerConfirm(false);
    exportar->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(QFileInfo(home.root() + "/contrib.dcl").isFile());
    EXPECT_TRUE(
        home.ui().texts("inform").contains(QString::fromUtf8("Exportação completada sem erros.")));
}

}  // namespace

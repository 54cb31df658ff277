/*
 * Tests the data-import form in two ways: a table-driven check of when "Importar" is enabled, and
 * a full run that loads a two-line services file into a seeded declaration. The fixture opens a
 * session on a fresh test home. Widgets are found by object name, and confirmations are answered
 * ahead of time through the home's ui.
 */
#include "TestHome.h"

#include "ImpDados.h"
#include "Session.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

class ImportForm : public ::testing::Test {
protected:
    void SetUp() override {
        session = home.session();
        ASSERT_TRUE(session->start());
    }
    template <typename T>
    T* in(QWidget* w, const char* name) {
        // Records a failure naming the missing widget and still returns the pointer, which is null
        // when the widget is absent.
        T* found = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    TestHome home;
    std::unique_ptr<Session> session;
};

TEST_F(ImportForm, ImportIsEnabledWhileATickedBoxHasAFileName) {
    TfmImpDados form(*session);
    EXPECT_EQ(form.windowTitle(), "VARDO - Importação de Dados");
    auto* importar = in<QPushButton>(&form, "bbImportar");
    auto* emitidos = in<QCheckBox>(&form, "cbEmitidos");
    auto* tomados = in<QCheckBox>(&form, "cbTomados");
    auto* nomeEmitidos = in<QLineEdit>(&form, "fnedEmitidos");
    auto* nomeTomados = in<QLineEdit>(&form, "fnedTomados");
    EXPECT_FALSE(importar->isEnabled());
    // The name field follows its box, so an unticked box leaves it disabled.
    EXPECT_FALSE(nomeEmitidos->isEnabled());  // a box takes a name only while ticked

    const struct {
        bool emitidos, tomados;
        const char *nomeEmitidos, *nomeTomados;
        bool enabled;
    } cases[] = {
        {true, false, "", "", false},
        {true, false, "   ", "", false},
        {true, false, "a.txt", "", true},
        {false, false, "a.txt", "", false},  // a name behind an unticked box counts for nothing
        {false, true, "a.txt", "", false},
        {false, true, "", "b.txt", true},
    };
    // Each case sets both boxes and both names anew, so no state carries over from the previous
    // case.
    for (const auto& c : cases) {
        emitidos->setChecked(c.emitidos);
        tomados->setChecked(c.tomados);
        nomeEmitidos->setText(QString::fromUtf8(c.nomeEmitidos));
        nomeTomados->setText(QString::fromUtf8(c.nomeTomados));
        // Streaming both names identifies which case failed.
        EXPECT_EQ(importar->isEnabled(), c.enabled) << c.nomeEmitidos << "|" << c.nomeTomados;
    }
}

TEST_F(ImportForm, ARunStoresTheGoodLinesAndOffersTheErrorList) {
    // Seeds the declarant, an open 202401 declaration and an Escrit row with the same keys as the
    // file's lines.
    Insert(session->db(), "CadContrib", {{"ctrInscMun", 123420}, {"ctrSaldoComp", 0.0}});
    Insert(session->db(), "DclMensal",
           {{"ctrInscMun", 123420},
            {"dcmCompet", 202401},
            {"dcmSeq", 0},
            {"dcmSituacao", "A"},
            {"dcmEntregue", "F"}});
    Insert(session->db(), "Escrit",
           {{"ctrInscMun", 123420},
            {"dcmCompet", 202401},
            {"dcmSeq", 0},
            {"escTipoEsc", 1},
            {"escNumSubDecl", 0},
            {"escSituacao", "A"}});
    // The two lines differ in some fields, and the second has one field fewer; only one row ends
    // up stored, so the other is the error the run reports.
    home.writeFile("sp.txt",
                   "00123420<202401<1<0<P<N<20240115<99<<5<1000,00<5<0<<<<<<0<0<\r\n"
                   "00123420<202401<1<0<P<N<20240115<99<<6<1000,00<5<0<<<<<<0<\r\n");
    TfmImpDados form(*session);
    in<QCheckBox>(&form, "cbEmitidos")->setChecked(true);
    // The path is wrapped in double quotes, and the run still finds the file.
    in<QLineEdit>(&form, "fnedEmitidos")->setText("\"" + home.root() + "/sp.txt\"");
    // Clicks every button with no object name whose text is "<".
    for (QObject* o : form.findChildren<QObject*>())
        if (o->objectName().isEmpty() && qobject_cast<QAbstractButton*>(o) &&
            static_cast<QAbstractButton*>(o)->text() == "<")
            static_cast<QAbstractButton*>(o)->click();
    home.ui().answerConfirm(true);  // OK to the warning on electronic invoices
    in<QPushButton>(&form, "bbImportar")->click();

    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(session->db().count("select count(*) from ServPrest"), 1);
    const QStringList questions = home.ui().texts("confirm");
    // The first question is the electronic-invoice warning answered above; the second offers to
    // save the error list.
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[1].toStdString(),
              "Carga do arquivo serviços prestados com erro; deseja salvar a lista de erros ?");
    // A run with errors shows no success message and leaves no ArqErrosTemp.txt in the home root.
    EXPECT_FALSE(home.ui().texts("inform").contains("Importação concluída com sucesso."));
    EXPECT_FALSE(QFile::exists(home.root() + "/ArqErrosTemp.txt"));
    // After the run, the emitidos box is left unticked.
    EXPECT_FALSE(in<QCheckBox>(&form, "cbEmitidos")->isChecked());
}

}  // namespace

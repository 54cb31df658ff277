#include "TestHome.h"

#include "Rejection.h"
#include "io/DeclarantFile.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::TestHome;

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// A declarant that every rule accepts, one field a line (lines 1 to 10).
const char* const kDeclarant =
    "ctrInscMun=00123420\n"
    "ctrNome=Sociedade Um\n"
    "ctrCNPJCPF=11.222.333/0001-81\n"
    "ctrEndRua=Rua A\n"
    "ctrEndNum=10\n"
    "ctrEndCEP=90000-000\n"
    "ctrEndFone=(51)3333-4444\n"
    "ctrEndEMail=um@exemplo.com.br\n"
    "ctrEscRecBruta=V\n"
    "ctrEscRegEsp=V\n";

class DeclarantFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = home.session();
        ASSERT_TRUE(session->start());
    }
    Database& db() { return session->db(); }
    QString path() const { return home.home().path("declarante.txt"); }
    // Adds the declarant of the file; the refusal's message, or empty.
    QString add(const QByteArray& bytes) {
        home.writeFile("declarante.txt", bytes);
        return vardo::test::RefusalMessage([&] { AddDeclarantFromFile(db(), ui, path()); });
    }
    QString atLine(int line, const QString& message) const {
        return U("Arquivo %1, linha %2: %3").arg(path()).arg(line).arg(message);
    }
    // Everything the register tables hold, to show a refusal left nothing.
    int registerRows() {
        return db()
            .scalar(
                "select (select count(*) from CadContrib) + (select count(*) from QuadSoc) + "
                "(select count(*) from CtaServ) + (select count(*) from ContResp)")
            .toInt();
    }

    TestHome home;
    std::unique_ptr<Session> session;
    RecordingInteraction ui;
};

TEST_F(DeclarantFileTest, RefusalsNameTheirLinesAndLeaveNothingBehind) {
    const QByteArray partner =
        "QuadSoc.1.qscCNPJCPF=98765432100\nQuadSoc.1.qscNome=A\n"
        "QuadSoc.1.qscPartic=60\nQuadSoc.1.qscForm=Contador\n";
    struct Case {
        QByteArray file;
        QString message;
    } cases[] = {
        // A key given twice is refused, not "the last one wins".
        {QByteArray(kDeclarant) + "ctrInscMun=10000224\n",
         atLine(11, U("campo repetido: ctrInscMun (já informado na linha 1)"))},
        {QByteArray(kDeclarant) + partner + "QuadSoc.1.qscPartic=40\n",
         atLine(15, U("campo repetido: QuadSoc.1.qscPartic (já informado na linha 13)"))},
        {QByteArray(kDeclarant) + "CTRNOME=Outro\n",
         atLine(11, U("campo repetido: CTRNOME (já informado na linha 2)"))},
        // A detail row refused by its rules is named by its first line.
        {QByteArray(kDeclarant) + partner + "QuadSoc.2.qscCNPJCPF=11111111111\n" +
             "QuadSoc.2.qscNome=B\n",
         atLine(15, U("CNPJ/CPF inválido"))},
        {QByteArray(kDeclarant) + "CtaServ.1.ctaCod=1.01\nCtaServ.1.ctaDesc=Tarifas\n" +
             "CtaServ.7.ctaCod=1.02\nCtaServ.1.ctaAliq=5\n" + "CtaServ.7.ctaDesc=Juros\n",
         atLine(13, U("Campo \"Alíquota\" não foi informado"))},
        // A refused field is named by its own line.
        {QByteArray(kDeclarant) + "ctrEndUF=RSX\n",
         atLine(11, U("\"RSX\" não é uma UF válida: informe a sigla de uma das 27 unidades da "
                      "federação (AC a TO)."))},
        {QByteArray(kDeclarant) + "ctrEndUF=XX\n",
         atLine(11, U("\"XX\" não é uma UF válida: informe a sigla de uma das 27 unidades da "
                      "federação (AC a TO)."))},
        // The CEP is its eight digits, not whatever digits the text holds.
        {QByteArray(kDeclarant).replace("90000-000", "9000A-000"),
         atLine(6, U("CEP inválido: informe os 8 dígitos do CEP (99999-999)."))},
        {QByteArray(kDeclarant).replace("90000-000", "9000-000"),
         atLine(6, U("CEP inválido: informe os 8 dígitos do CEP (99999-999)."))},
        // Rates and participations are typed without a sign, as in their grids.
        {QByteArray(kDeclarant) + "CtaServ.1.ctaCod=1.01\nCtaServ.1.ctaDesc=Tarifas\n" +
             "CtaServ.1.ctaAliq=-5\n",
         atLine(13, U("O campo Alíquota não aceita o sinal \"-\"."))},
        {QByteArray(kDeclarant) + QByteArray(partner).replace("=60", "=-60"),
         atLine(13, U("O campo Participação (%) não aceita o sinal \"-\"."))},
        // The declarant's own numbers too, as its form's edits keep the sign out.
        {QByteArray(kDeclarant).replace("ctrEndNum=10", "ctrEndNum=-10"),
         atLine(5, U("O campo Número não aceita o sinal \"-\"."))},
        {QByteArray(kDeclarant).replace("=11.222", "=+11.222"),
         atLine(3, U("O campo CNPJ / CPF não aceita o sinal \"+\"."))},
        {QByteArray(kDeclarant) + "ctrMesConstME=13\n",
         atLine(11, U("Mês de constituição inválido: informe um mês de 1 a 12."))},
        {QByteArray(kDeclarant) + "ctrAreaFis=-120\n",
         atLine(11, U("Área física inválida: informe a área em metros quadrados, de 0 a "
                      "1.000.000.000."))},
        {QByteArray(kDeclarant) + "ctrAreaFis=5.000.000.000,00\n",
         atLine(11, U("Área física inválida: informe a área em metros quadrados, de 0 a "
                      "1.000.000.000."))},
        {QByteArray(kDeclarant) + partner + "QuadSoc.1.qscOrgao=CONSELHO REGIONAL\n",
         atLine(15, U("O campo Órgão (Sigla) aceita no máximo 10 caracteres."))},
        {QByteArray(kDeclarant).replace("Sociedade Um", "Ana\x01Maria"),
         atLine(2, U("O campo Nome Empresarial / Nome contém um caractere de controle não "
                     "permitido."))},
        {QByteArray(kDeclarant)
             .replace("Sociedade Um",
                      "\xc5\x81\xc3\xb3"
                      "d\xc5\xba Ltda"),
         atLine(2, U("O campo Nome Empresarial / Nome não aceita o caractere \"Ł\", que não pode "
                     "ser enviado à Prefeitura."))},
        // The registration number is never cut down to eight characters.
        {QByteArray("ctrInscMun=100002241\n") + (kDeclarant + 20),
         atLine(1, U("'100002241' não é um valor válido"))},
        {QByteArray("ctrInscMun=10000224xyz\n") + (kDeclarant + 20),
         atLine(1, U("'10000224xyz' não é um valor válido"))},
        {QByteArray("ctrInscMun=10000224 or 1=1\n") + (kDeclarant + 20),
         atLine(1, U("'10000224 or 1=1' não é um valor válido"))},
        // A line far longer than any value is refused before it is read whole.
        {QByteArray(kDeclarant)
             .replace("ctrNome=Sociedade Um", "ctrNome=" + QByteArray(1 << 22, 'A')),
         atLine(2, U("O campo Nome Empresarial / Nome aceita no máximo 60 caracteres."))},
        {QByteArray(kDeclarant) + "QuadSoc.1.qscPartic=" + QByteArray(5000, '1') + "\n",
         atLine(11, U("linha longa demais (mais de 4096 caracteres)"))},
        // UTF-8 on one line and something else on a later one.
        {QByteArray(kDeclarant) +
             "QuadSoc.1.qscNome=S\xc3\xb3"
             "cio\n# coment\xe1rio\n" +
             "QuadSoc.1.qscForm=T\xe9"
             "cnico\n",
         atLine(12, U("o texto não é UTF-8, mas outras linhas do arquivo são; grave o arquivo "
                      "inteiro em UTF-8 ou em Windows-1252"))},
        // A declarant without any kind of bookkeeping could never open a declaration.
        {QByteArray(kDeclarant).replace("ctrEscRecBruta=V\nctrEscRegEsp=V\n", ""),
         U("É necessário informar o(s) tipo(s) de escrituração que serão utilizados.")},
        {QByteArray(kDeclarant) + "linha sem sinal de igual\n",
         atLine(11, U("esperado campo=valor"))},
        {QByteArray(kDeclarant) + "QuadSoc.1.ctrInscMun=1\n",
         atLine(11, U("campo desconhecido: QuadSoc.1.ctrInscMun"))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(add(c.file), c.message) << c.file.left(200).toStdString();
        EXPECT_EQ(registerRows(), 0);
    }
}

// What the checks above refuse has its accepted forms: a state in either
// case, a month, an area, a rate.
TEST_F(DeclarantFileTest, TheAddressAndFiguresOfTheDeclarantAreStoredAsTyped) {
    ASSERT_EQ(add(QByteArray(kDeclarant).replace("90000-000", "91234567") +
                  "ctrEndUF=sc\nctrMesConstME=12\nctrAreaFis=1.250,50\n"
                  "CtaServ.1.ctaCod=1.01\nCtaServ.1.ctaDesc=Tarifas\nCtaServ.1.ctaAliq=2,5\n"),
              "");
    EXPECT_EQ(Column(db(),
                     "select ctrEndCEP || ' ' || ctrEndUF || ' ' || ctrMesConstME || ' ' || "
                     "ctrAreaFis from CadContrib"),
              QStringList({"91234567 SC 12 1250.5"}));
    EXPECT_EQ(Column(db(), "select ctaAliq from CtaServ"), QStringList({"2.5"}));
}

TEST_F(DeclarantFileTest, LineEndingsAndEncodingsAreRead) {
    const QByteArray utf8 =
        QByteArray(kDeclarant).replace("Sociedade Um", "Associa\xc3\xa7\xc3\xa3o") +
        "QuadSoc.1.qscCNPJCPF=98765432100\nQuadSoc.1.qscNome=S\xc3\xb3"
        "cio\n"
        "QuadSoc.1.qscPartic=60\nQuadSoc.1.qscForm=Contador\n";
    QByteArray cr = utf8;
    cr.replace('\n', '\r');
    QByteArray crlf = utf8;
    crlf.replace("\n", "\r\n");
    // The same text in Windows-1252, with a byte that is no UTF-8 at all.
    QByteArray cp1252 = utf8;
    cp1252.replace("\xc3\xa7\xc3\xa3", "\xe7\xe3").replace("\xc3\xb3", "\xf3");
    const QByteArray bom = "\xef\xbb\xbf" + utf8;
    for (const QByteArray& file : {utf8, cr, crlf, cp1252, bom}) {
        ASSERT_EQ(add(file), "") << file.toStdString();
        EXPECT_EQ(Column(db(), "select ctrNome from CadContrib"), QStringList({U("Associação")}));
        EXPECT_EQ(Column(db(), "select qscNome from QuadSoc"), QStringList({U("Sócio")}));
        db().exec("delete from QuadSoc");
        db().exec("delete from CadContrib");
    }
    // A CR LF split by the reader's blocks still ends one line, not two.
    QByteArray padded = "#" + QByteArray((1 << 16) - 2, ' ') + "\r\n" + kDeclarant;
    EXPECT_EQ(add(padded + "ctrEndUF=RSX\n"),
              atLine(12, U("\"RSX\" não é uma UF válida: informe a sigla de uma das 27 "
                           "unidades da federação (AC a TO).")));
}

TEST_F(DeclarantFileTest, EveryAccountOfAChartIsRegisteredInOneGo) {
    QByteArray file = kDeclarant;
    for (int i = 1; i <= 300; ++i)
        file += QStringLiteral(
                    "CtaServ.%1.ctaCod=7.%1\nCtaServ.%1.ctaDesc=Conta %1\n"
                    "CtaServ.%1.ctaAliq=2,5\n")
                    .arg(i)
                    .toUtf8();
    file += "CtaServ.301.ctaCod=7.299\nCtaServ.301.ctaDesc=Repetida\nCtaServ.301.ctaAliq=2\n";
    EXPECT_EQ(add(file), atLine(911, U("Conta já cadastrada no Plano de Contas")));
    EXPECT_EQ(registerRows(), 0);
    file.chop(QByteArray(
                  "CtaServ.301.ctaCod=7.299\nCtaServ.301.ctaDesc=Repetida\nCtaServ.301.ctaAliq=2\n")
                  .size());
    ASSERT_EQ(add(file), "");
    EXPECT_EQ(db().scalar("select count(*) || '/' || sum(ctaAliq) from CtaServ").toString(),
              "300/750.0");
}

}  // namespace

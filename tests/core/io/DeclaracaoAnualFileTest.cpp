/*
 * Tests that applying a text file of "Table.field=value" lines to the 2023 annual declaration
 * stores the declaration's fields and the monthly amounts, and that a bad line or a closed
 * declaration is refused. Each refusal names the file and the line, and the stored state stays
 * unchanged. SetUp pins the clock, inserts one contributor and creates the declaration whose key
 * every test uses. aplica writes the file and captures the refusal message, and estado reads back
 * every column the file could touch so a refusal can be compared against it. The suite is
 * instantiated once per database engine.
 */
#include "EngineFixture.h"

#include "Clock.h"
#include "Interaction.h"
#include "Rejection.h"
#include "declaration/DeclaracaoAnual.h"
#include "io/DeclaracaoAnualFile.h"
#include "rules/DclAnualRules.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::EngineFixture;
using vardo::test::Insert;
using vardo::test::OnEachEngine;

namespace {

// Municipal registration used both for the contributor row and for creating the declaration key.
constexpr int kInsc = 123420;

QString U(const char* s) {
    return QString::fromUtf8(s);
}

class DeclaracaoAnualFileTest : public OnEachEngine<EngineFixture> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // When the base fixture has stopped the test, nothing further may be set up.
        if (stopped()) return;
        // Pinned so anything read from Clock is the same on every run; TearDown clears it with an
        // empty QDateTime.
        Clock::setFixed(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        Insert(db(), "CadContrib",
               {{"ctrInscMun", kInsc},
                {"ctrCNPJCPF", "11222333000181"},
                {"ctrNome", "Oficina Alfa"},
                {"ctrTemPlCtas", "F"}});
        // An empty optional means the declaration could not be created, and ASSERT ends SetUp
        // there.
        const auto k = CriaDeclaracaoAnual(db(), ui, kInsc, 2023);
        ASSERT_TRUE(k.has_value());
        key = *k;
    }
    void TearDown() override {
        Clock::setFixed({});
        EngineFixture::TearDown();
    }
    QString path() const { return home.home().path("anual.txt"); }
    // Types the file into the declaration; the refusal's message, or empty.
    QString aplica(const char* text) {
        home.writeFile("anual.txt", QByteArray(text));
        return vardo::test::RefusalMessage(
            [&] { AplicaArquivoDeclaracaoAnual(db(), ui, key, path()); });
    }
    // Expected refusal text, e.g. atLine(3, "x") gives "Arquivo <path>, linha 3: x".
    QString atLine(int line, const QString& message) const {
        return U("Arquivo %1, linha %2: %3").arg(path()).arg(line).arg(message);
    }
    // Everything the file could have changed, to show a refusal left nothing.
    QStringList estado() {
        // coalesce keeps a NULL column from turning the whole SQL concatenation into NULL, so
        // untouched and changed rows still differ.
        return Column(db(),
                      QStringLiteral("select coalesce(dcaCidSedeMatriz, '-') || dcaSituacao || "
                                     "coalesce(dcaEmpInativa, '-') || dcaExerc from DclAnual")) +
               Column(db(), QStringLiteral("select iefMes || ':' || coalesce(iefValServ, -1) || "
                                           "coalesce(iefValCom, -1) from InfEcoFin order by "
                                           "iefMes")) +
               Column(db(), QStringLiteral("select count(*) from CadContribAnual"));
    }

    DeclaracaoAnualKey key;
    RecordingInteraction ui;
};

TEST_P(DeclaracaoAnualFileTest, StoresTheFieldsAndMonthsAsTyped) {
    const QString refusal = aplica(
        "# months may come before the declaration's own fields\n"
        "InfEcoFin.3.iefValServ=1.234,567\n"
        "InfEcoFin.3.iefValOut=0,5\n"
        "InfEcoFin.12.iefValCom=10\n"
        "DclAnual.dcaFinalidade=1\n"
        "DclAnual.dcaEnquadContr=2\n"
        "DclAnual.dcaBaseCalc=1\n"
        "DclAnual.dcaPerIni=01/01/2023\n"
        "DclAnual.dcaPerFin=31/12/2023\n"
        "DclAnual.dcaValCapSoc=50.000,00\n"
        "DclAnual.dcaNumEmpFin=7\n"
        "DclAnual.dcaUFSedeMatriz=RS\n"
        "DclAnual.dcaEmpInativa=F\n"
        "DclAnual.dcaExerc=2025\n");
    ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    auto valor = [&](const char* sql) { return db().scalar(QString::fromUtf8(sql)); };
    // Every plain field is joined into one row, so a single comparison checks all seven.
    EXPECT_EQ(Column(db(), QStringLiteral("select dcaFinalidade || ' ' || dcaEnquadContr || ' ' || "
                                          "dcaBaseCalc || ' ' || dcaNumEmpFin || ' ' || "
                                          "dcaUFSedeMatriz || ' ' || dcaEmpInativa || ' ' || "
                                          "dcaExerc from DclAnual")),
              QStringList{"1 2 1 7 RS F 2025"});
    EXPECT_EQ(valor("select dcaValCapSoc from DclAnual").toDouble(), 50000.0);
    EXPECT_EQ(valor("select dcaPerIni from DclAnual").toDate(), QDate(2023, 1, 1));
    EXPECT_EQ(valor("select dcaPerFin from DclAnual").toDate(), QDate(2023, 12, 31));
    // Amounts are cut to cents, as the window cuts them.
    EXPECT_EQ(valor("select iefValServ from InfEcoFin where iefMes = 3").toDouble(), 1234.56);
    EXPECT_EQ(valor("select iefValOut from InfEcoFin where iefMes = 3").toDouble(), 0.5);
    EXPECT_EQ(valor("select iefValCom from InfEcoFin where iefMes = 12").toDouble(), 10.0);
    // Only months 3 and 12 received amounts, so exactly two month rows carry any value.
    EXPECT_EQ(valor("select count(*) from InfEcoFin where iefValServ is not null or iefValCom is "
                    "not null or iefValOut is not null")
                  .toInt(),
              2);
    // Opened as the page opens it: the register's snapshot was taken.
    EXPECT_EQ(Column(db(), QStringLiteral("select ctrNome from CadContribAnual")),
              QStringList{"Oficina Alfa"});
}

TEST_P(DeclaracaoAnualFileTest, RefusesWithItsLineAndStoresNothing) {
    struct Case {
        const char* badLine;  // line 3, after two good lines
        int line;
        QString message;
    };
    const Case cases[] = {
        {"DclAnual.dcaSituacao=P", 3, U("campo desconhecido: DclAnual.dcaSituacao")},
        {"DclAnual.dcaAnoBase=2024", 3, U("campo desconhecido: DclAnual.dcaAnoBase")},
        {"InfEcoFin.1.iefMes=2", 3, U("campo desconhecido: InfEcoFin.1.iefMes")},
        {"InfEcoFin.13.iefValServ=1", 3, U("mês inválido (de 1 a 12): 13")},
        {"InfEcoFin.0.iefValServ=1", 3, U("mês inválido (de 1 a 12): 0")},
        {"InfEcoFin.2.iefValServ=", 3, U("Serviços não foi informado")},
        {"InfEcoFin.2.iefValCom=-5", 3, U("O campo Comércio não aceita o sinal \"-\".")},
        {"DclAnual.dcaValCapSoc=+5", 3, U("O campo Capital social não aceita o sinal \"+\".")},
        {"DclAnual.dcaPerIni=01/01/2022", 3, U(kPeriodoForaDoAno)},
        {"DclAnual.dcaPerIni=31/12/2023\nDclAnual.dcaPerFin=01/01/2023", 4, U(kPeriodoInvertido)},
        {"DclAnual.dcaPerFin=31/02/2023", 3, U(kDataNaoValida)},
        {"DclAnual.dcaExerc=2002", 3, U(kAnoIncorreto)},
        // The declaration's own row goes first, so an inactive company's
        // months are refused wherever the file puts the box.
        {"DclAnual.dcaEmpInativa=V", 2,
         U("A empresa esteve inativa durante todo o período: as receitas não são informadas.")},
    };
    // Taken once; each case must leave exactly this state behind.
    const QStringList antes = estado();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.badLine);
        const QByteArray text = QByteArray(
                                    "DclAnual.dcaCidSedeMatriz=Quelmar\n"
                                    "InfEcoFin.1.iefValServ=10,00\n") +
                                c.badLine + "\n";
        home.writeFile("anual.txt", text);
        EXPECT_EQ(vardo::test::RefusalMessage([&] {
                      AplicaArquivoDeclaracaoAnual(db(), ui, key, path());
                  }).toStdString(),
                  atLine(c.line, c.message).toStdString());
        EXPECT_EQ(estado(), antes);
    }
}

TEST_P(DeclaracaoAnualFileTest, AClosedDeclarationTakesNothing) {
    // Situation 'P' closes the declaration.
    db().exec(QStringLiteral("update DclAnual set dcaSituacao = 'P'"));
    EXPECT_EQ(aplica("\nDclAnual.dcaCidSedeMatriz=Quelmar\n").toStdString(),
              atLine(2, U("Somente uma declaração anual aberta pode ser alterada.")).toStdString());
    EXPECT_EQ(aplica("InfEcoFin.5.iefValFin=1\n").toStdString(),
              atLine(1, U("Somente uma declaração anual aberta pode ser alterada.")).toStdString());
    // Neither refused file stored the city.
    EXPECT_TRUE(Column(db(), QStringLiteral("select dcaCidSedeMatriz from DclAnual "
                                            "where dcaCidSedeMatriz is not null"))
                    .isEmpty());
}

VARDO_ON_EACH_ENGINE(DeclaracaoAnualFileTest);

}  // namespace

/*
 * Tests the tax compensation rules: which periods and documents of a sent bookkeeping may be
 * compensated in an open one, how IncluiCompensacao stores or refuses a request, and how
 * ExcluiCompensacoes deletes compensations. The fixture fixes the clock and creates a sent
 * November 2023 bookkeeping with five invoices, plus an open January 2024 one. stored() reads back
 * the reason and the amount of each CompImp row in sequence order. Each CompensacoesSql test runs
 * once per database engine. A PedidoCompensacao carries chosen documents, a justification with its
 * corrections, or a note typed by hand.
 */
#include "CalcFixture.h"

#include "Clock.h"
#include "Interaction.h"
#include "rules/CompImpRules.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

#include <optional>
#include <vector>

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::OnEachEngine;
using vardo::test::RefusalMessage;

namespace {

// The message expected wherever a case gives nullptr: the corrected tax came out above the
// declared one.
const QString kNegativo = QStringLiteral(
    "O valor a compensar não pode ser negativo. \nA compensação de impostos pode ser utilizada "
    "somente para o impostos que foram pagos a mais, e nunca o inverso.");

// A declarant whose November 2023 was sent with one invoice of 1.000,00 at
// 5 % (tax 50,00), a cancelled one, one of reduced base and one taxed
// elsewhere, and whose January 2024 is open.
class Compensacoes : public CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        // When the base fixture has stopped, nothing further is created.
        if (stopped()) return;
        // The fixed date makes the period checks measure against February 2024.
        Clock::setFixed(QDateTime(QDate(2024, 2, 10), QTime(10, 0)));
        enviada = bookkeeping(1, 0, 202311, 0, "E");
        // Each invoice starts as 1000 at 5 % with a tax of 50, and extra overrides any of these
        // fields.
        auto nota = [&](int numero, QVariantMap extra = {}) {
            QVariantMap v{{"svpDtDoc", QDate(2023, 11, 5)},
                          {"svpEspDoc", 1},
                          {"svpSerDoc", "A"},
                          {"svpNumDoc", QString::number(numero)},
                          {"svpValServ", 1000.0},
                          {"svpImpAliq", 5.0},
                          {"svpImpValor", 50.0}};
            v.insert(extra);
            service(enviada, v);
        };
        nota(1);
        nota(2, {{"svpDocCanc", "S"}});
        nota(3, {{"svpRedBaseCalc", 20.0}});
        nota(4, {{"svpTipoReg", "M"}});
        // The fifth invoice is 200 with a tax of 10; together with the first, it is the only one
        // offered.
        nota(5, {{"svpValServ", 200.0}, {"svpImpValor", 10.0}});
        aberta = bookkeeping(1, 0, 202401, 0, "A");
    }
    void TearDown() override {
        Clock::setFixed({});
        CalcFixture::TearDown();
    }

    // Looks up an invoice by number among those offered for 202311; a missing number fails the
    // test and returns an empty document.
    DocumentoCompensavel documento(int numero) {
        for (const DocumentoCompensavel& d : DocumentosCompensaveis(db(), aberta, 202311))
            if (d.numero == QString::number(numero)) return d;
        ADD_FAILURE() << "no document " << numero;
        return {};
    }
    // The tests expect the number of compensations stored, one per document.
    int inclui(const PedidoCompensacao& p, const BookkeepingKey& k) {
        return IncluiCompensacao(db(), ui, k, p);
    }
    QString refusal(const PedidoCompensacao& p) {
        return RefusalMessage([&] { inclui(p, aberta); });
    }
    // The stored compensations of the open bookkeeping: reason and amount.
    std::vector<std::pair<int, double>> stored() {
        // Limited to the open bookkeeping through its condition().
        QSqlQuery q = db().exec(QStringLiteral("select cmpMotivo, cmpImpComp from CompImp where ") +
                                aberta.condition() + QStringLiteral(" order by cmpSeqDoc"));
        std::vector<std::pair<int, double>> out;
        while (q.next()) out.push_back({q.value(0).toInt(), q.value(1).toDouble()});
        return out;
    }

    BookkeepingKey enviada;
    BookkeepingKey aberta;
    RecordingInteraction ui;
};

class CompensacoesSql : public OnEachEngine<Compensacoes> {};
VARDO_ON_EACH_ENGINE(CompensacoesSql);

TEST_P(CompensacoesSql, TheListsOfferOnlyWhatMayBeCompensated) {
    bookkeeping(1, 0, 202310, 0, "F");
    bookkeeping(1, 0, 202309, 0, "A");  // still open: nothing to correct there yet
    bookkeeping(2, 0, 202308, 0, "E");  // another type
    // 202310 (F) is offered; 202309, still open, and 202308, of another type, are not. The newest
    // period comes first.
    EXPECT_EQ(CompetenciasCompensaveis(db(), aberta), (std::vector<int>{202311, 202310}));
    QStringList numeros;
    for (const DocumentoCompensavel& d : DocumentosCompensaveis(db(), aberta, 202311))
        numeros << d.numero;
    // Not the cancelled one, not one of reduced base, not one taxed elsewhere.
    EXPECT_EQ(numeros.join(' ').toStdString(), "1 5");
}

TEST_P(CompensacoesSql, ACancelledDocumentIsCompensatedOnce) {
    PedidoCompensacao p;
    p.documentos = {documento(1)};
    ASSERT_EQ(inclui(p, aberta), 1);
    // Reason 1 with the whole tax of 50.
    EXPECT_EQ(stored(), (std::vector<std::pair<int, double>>{{1, 50.0}}));
    // Twice in the same declaration would give the tax back twice.
    EXPECT_EQ(refusal(p).toStdString(), "Documento já compensado.");
    // Another declaration may claim it while the first is not sent...
    const BookkeepingKey outra = bookkeeping(1, 0, 202402, 0, "A");
    // The first claim belongs to 202401, which is still open, so 202402 may claim the same
    // document.
    EXPECT_EQ(inclui(p, outra), 1);
    // ...and no longer once it is.
    db().exec(QStringLiteral("update DclMensal set dcmSituacao = 'E' where dcmCompet = 202401"));
    const BookkeepingKey terceira = bookkeeping(1, 0, 202403, 0, "A");
    EXPECT_EQ(RefusalMessage([&] { inclui(p, terceira); }).toStdString(),
              "Documento já compensado.");
}

TEST_P(CompensacoesSql, RateAndValueCorrections) {
    const struct {
        std::optional<double> aliquota, valor;
        double aComp;  // -1: refused with the message
        const char* message;
    } cases[] = {
        {2.0, std::nullopt, 30, ""},
        {6.0, std::nullopt, -1, nullptr},  // -10: the negative-value message
        {std::nullopt, 800.0, 10, ""},
        {2.0, 800.0, 34, ""},
        {std::nullopt, std::nullopt, -1, "A justificativa esta incorreta."},
        {0.0, std::nullopt, -1, "Alíquota inválida."},
        {std::nullopt, -5.0, -1, "Valor inválido."},
    };
    // Worked on invoice 1 (1000 at 5 %, tax 50): rate 2 gives 20 due, so 30 is compensated; rate 6
    // gives 60, so -10 is refused; value 800 gives 40, so 10; both together give 16, so 34.
    for (const auto& c : cases) {
        // Each case starts with no compensations.
        db().exec(QStringLiteral("delete from CompImp"));
        PedidoCompensacao p;
        p.justificativa = Justificativa::ErroAliquotaValor;
        p.aliquotaCorreta = c.aliquota;
        p.valorCorreto = c.valor;
        p.documentos = {documento(1)};
        if (c.aComp >= 0) {
            ASSERT_EQ(inclui(p, aberta), 1);
            // Reason 2 marks the rate-and-value justification.
            EXPECT_EQ(stored(), (std::vector<std::pair<int, double>>{{2, c.aComp}}));
            QSqlQuery q =
                db().exec(QStringLiteral("select cmpAliqCorreta, cmpValCorreto from CompImp"));
            ASSERT_TRUE(q.next());
            // What was not corrected is stored as it was declared.
            EXPECT_DOUBLE_EQ(q.value(0).toDouble(), c.aliquota.value_or(5.0));
            EXPECT_DOUBLE_EQ(q.value(1).toDouble(), c.valor.value_or(1000.0));
        } else {
            // A nullptr message stands for the negative-value refusal.
            EXPECT_EQ(refusal(p), c.message ? QString::fromUtf8(c.message) : kNegativo);
            EXPECT_TRUE(stored().empty());
        }
    }
}

TEST_P(CompensacoesSql, ARefusalKeepsTheDocumentsStoredBeforeIt) {
    PedidoCompensacao p;
    p.justificativa = Justificativa::ErroAliquotaValor;
    p.aliquotaCorreta = 4.0;
    // 50 - 40 = 10 for the first; 10 - 8 = 2 for the second; then the first
    // again, already compensated.
    p.documentos = {documento(1), documento(5), documento(1)};
    EXPECT_EQ(refusal(p).toStdString(), "Documento já compensado.");
    // 10 and 2 stay stored even though the third document was refused.
    EXPECT_EQ(stored(), (std::vector<std::pair<int, double>>{{2, 10.0}, {2, 2.0}}));
}

TEST_P(CompensacoesSql, OtherJustifications) {
    const struct {
        int motivo, mes, ano;
        double pago, devido;
        const char* message;  // empty: accepted
        double aComp;
    } cases[] = {
        {4, 6, 2023, 120, 100, "", 20},
        {4, 6, 2023, 100, 120, nullptr, 0},
        {4, 6, 2023, 0, 0, "O imposto devido e o imposto pago devem ser diferentes de zero.", 0},
        {0, 6, 2023, 120, 100, "Nenhuma justificativa foi selecionada.", 0},
        {4, 0, 2023, 120, 100, "A Competência selecionada não é válida.", 0},
        {4, 6, 1999, 120, 100, "Data digitada inválida. Verifique.", 0},
        {4, 3, 2024, 120, 100,
         "A competência selecionada não pode ser maior que a ultima competência.", 0},
        {15, 2, 2006, 120, 0, "Competência inválida para o programa Pró-Esporte.", 0},
        {15, 1, 2024, 120, 0, "Competência inválida para o programa Pró-Esporte.", 0},
        // Nothing is due under Pró-Esporte, whatever was typed.
        {15, 3, 2006, 120, 30, "", 120},
    };
    // Reason 4 compensates paid minus due, so 120 and 100 give 20; reversed, they give -20, which
    // is refused.
    for (const auto& c : cases) {
        db().exec(QStringLiteral("delete from CompImp"));
        PedidoCompensacao p;
        p.justificativa = Justificativa::OutrasJustificativas;
        p.motivo = c.motivo;
        p.mes = c.mes;
        p.ano = c.ano;
        p.impostoPago = c.pago;
        p.impostoDevido = c.devido;
        // A justification that is not document-based leaves the document list out of the
        // calculation.
        p.documentos = {documento(1)};  // left aside by another justification
        // nullptr expects the negative-value message, and an empty string expects acceptance.
        if (c.message && !*c.message) {
            ASSERT_EQ(inclui(p, aberta), 1) << c.motivo << " " << c.ano;
            EXPECT_EQ(stored(), (std::vector<std::pair<int, double>>{{c.motivo, c.aComp}}));
            // The original period is stored as ano*100+mes, so June 2023 becomes 202306.
            EXPECT_EQ(db().scalar(QStringLiteral("select cmpCompetOrig from CompImp")).toInt(),
                      c.ano * 100 + c.mes);
        } else {
            EXPECT_EQ(refusal(p), c.message ? QString::fromUtf8(c.message) : kNegativo)
                << c.motivo << " " << c.ano << c.mes;
            EXPECT_TRUE(stored().empty());
        }
    }
}

TEST_P(CompensacoesSql, ADocumentTypedByHand) {
    // A valid note dated May 2023, earlier than the first declared period, 202311.
    const NotaManual boa{.data = QDate(2023, 5, 10),
                         .especie = 1,
                         .serie = " a1 ",
                         .numero = "12",
                         .valor = 500.0,
                         .aliquota = 5.0,
                         .imposto = 25.0};
    // Copies the valid note and applies one change, so each case differs from it in a single
    // field.
    auto with = [&](auto change) {
        NotaManual n = boa;
        change(n);
        return n;
    };
    const struct {
        NotaManual nota;
        const char* message;  // empty: accepted
    } cases[] = {
        {boa, ""},
        // Kind 99 needs neither series nor number.
        {with([](NotaManual& n) {
             n.especie = 99;
             n.serie = {};
             n.numero = {};
         }),
         ""},
        {with([](NotaManual& n) { n.data = QDate(2023, 11, 1); }),
         "A inclusão manual de notas só é permitida para competência anterior à primeira "
         "competência declarada no sistema."},
        {with([](NotaManual& n) { n.data = QDate(2017, 12, 31); }),
         "Data digitada inválida. Verifique."},
        {with([](NotaManual& n) { n.data = {}; }), "Data do documento não foi informado"},
        {with([](NotaManual& n) { n.serie = {}; }), "Série do documento não foi informado"},
        {with([](NotaManual& n) { n.imposto = {}; }), "Valor do Imposto não foi informado"},
        {with([](NotaManual& n) { n.imposto = 600.0; }),
         "O valor informado não pode ser maior que o imposto."},
    };
    for (const auto& c : cases) {
        db().exec(QStringLiteral("delete from CompImp"));
        PedidoCompensacao p;
        p.manual = c.nota;
        if (!*c.message) {
            ASSERT_EQ(inclui(p, aberta), 1);
            QSqlQuery q = db().exec(QStringLiteral(
                "select cmpMotivo, cmpImpComp, cmpCompetOrig, cmpSerie from CompImp"));
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toInt(), 1);
            EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 25.0);
            // The stored period follows the note's date.
            EXPECT_EQ(q.value(2).toInt(), 202305);
            // The series " a1 " is stored trimmed and upper-cased, and it is read back trimmed.
            EXPECT_EQ(q.value(3).toString().trimmed().toStdString(),
                      c.nota.serie.isNull() ? "" : "A1");
        } else {
            EXPECT_EQ(refusal(p).toStdString(), c.message);
            EXPECT_TRUE(stored().empty());
        }
    }
}

TEST_P(CompensacoesSql, DeletingReopensAPreparedDeclaration) {
    PedidoCompensacao p;
    p.documentos = {documento(1), documento(5)};
    // Invoices 1 and 5 give 50 and 10.
    ASSERT_EQ(inclui(p, aberta), 2);
    // Moves the open declaration and its bookkeeping to P before the delete.
    db().exec(QStringLiteral("update DclMensal set dcmSituacao = 'P' where dcmCompet = 202401"));
    db().exec(QStringLiteral("update Escrit set escSituacao = 'P' where dcmCompet = 202401"));
    const int first = db().scalar(QStringLiteral("select min(cmpSeqDoc) from CompImp")).toInt();
    // Deleting the lower sequence removes the 50, leaves the 10 from invoice 5, and returns the
    // declaration to A.
    ExcluiCompensacoes(db(), ui, aberta, {first});
    EXPECT_EQ(stored(), (std::vector<std::pair<int, double>>{{1, 10.0}}));
    EXPECT_EQ(
        db().scalar(QStringLiteral("select dcmSituacao from DclMensal where dcmCompet = 202401"))
            .toString()
            .toStdString(),
        "A");
    // A sent declaration keeps its compensations.
    EXPECT_FALSE(RefusalMessage([&] { ExcluiCompensacoes(db(), ui, enviada, {1}); }).isEmpty());
}

}  // namespace

TEST(MotivosDeCompensacao, TheListFollowsTheBookkeepingType) {
    const std::vector<int> tipo1 = MotivosOferecidos(1);
    // Bookkeeping type 1 offers 11 reasons, and its ninth is 13.
    ASSERT_EQ(tipo1.size(), 11u);
    EXPECT_EQ(tipo1[8], 13);  // the ninth entry, with no "Erro na escrituração da nota"
    EXPECT_EQ(MotivosOferecidos(2).size(), 12u);
    // Type 15 ends with reason 16, while reason 15 is the Pró-Esporte programme.
    EXPECT_EQ(MotivosOferecidos(15).back(), 16);
    EXPECT_EQ(TextoMotivo(15).toStdString(), "Programa Pró-Esporte");
}

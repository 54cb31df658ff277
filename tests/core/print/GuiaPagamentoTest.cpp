/*
 * Tests LoadVoucher, which builds a payment voucher for a sent declaration. It draws on the
 * GuiaPag amount, the declarant's registration data and a stored receipt, plus the SELIC table
 * when the payment is two months late. The fixture registers one declarant. sent() adds a sent
 * DclMensal row, its GuiaPag row and, unless told otherwise, its Recibo row, and selic() adds a
 * month's accumulated rate. Each call passes the declaration key and today's date and gets back a
 * status, a message and the voucher fields checked here.
 */
#include "EngineFixture.h"

#include "print/GuiaPagamento.h"
#include "print/ValorDevido.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Insert;
using vardo::test::OnEachEngine;

namespace {

// A declarant whose declaration has been sent: its voucher row and its receipt.
class Voucher : public OnEachEngine<vardo::test::EngineFixture> {
protected:
    static constexpr int kInsc = 123420;

    void SetUp() override {
        EngineFixture::SetUp();
        if (stopped()) return;
        // With ctrAtivServ 2 the activity comes from ctrAtivEco2; once it is null, the last test
        // gets ctrDescAtiv4 instead.
        Insert(db(), "CadContrib",
               {{"ctrInscMun", kInsc},
                {"ctrNome", "Oficina Rio Claro Ltda"},
                {"ctrEndRua", "Rua das Flores"},
                {"ctrEndNum", "120"},
                {"ctrEndCompl", "sala 3"},
                {"ctrAtivServ", 2},
                {"ctrAtivEco2", "4520-0/01"},
                {"ctrDescAtiv4", "Consertos"}});
    }
    // A sent declaration with its voucher row; `recibo` false leaves it without receipt.
    void sent(int compet, int seq, double impTot, bool recibo = true) {
        Insert(db(), "DclMensal",
               {{"ctrInscMun", kInsc},
                {"dcmCompet", compet},
                {"dcmSeq", seq},
                {"dcmSituacao", "E"},
                {"dcmEntregue", "T"}});
        // gpgDtVenc holds 2000-01-01, yet vouchers show due dates from the competence. The
        // late-charge test changes only gpgImpTot, and the amount due follows it.
        Insert(db(), "GuiaPag",
               {{"ctrInscMun", kInsc},
                {"dcmCompet", compet},
                {"dcmSeq", seq},
                {"escTipoEsc", 0},
                {"escNumSubDecl", 0},
                {"gpgImpressa", "F"},
                {"gpgRecBruta", 24691.2},
                {"gpgAliq", 0.0},
                {"gpgValImp", impTot},
                {"gpgImpTot", impTot},
                {"gpgDtVenc", QDateTime(QDate(2000, 1, 1), QTime())}});
        if (recibo)
            Insert(db(), "Recibo",
                   {{"ctrInscMun", kInsc},
                    {"rcbTipo", "M"},
                    {"rcbCompet", compet},
                    {"rcbDclSeq", seq}});
    }
    void selic(int ano, int mes, double acum) {
        Insert(db(), "SELIC",
               {{"slcAno", ano}, {"slcMes", mes}, {"slcValMes", 1.0}, {"slcValAcum", acum}});
    }
};

TEST_P(Voucher, TheWorkedExample) {
    sent(202403, 0, 1234.56);
    // Today is before the due date, so nothing is added and pay-until equals the due date; the
    // codes are those of the CodigoBarras worked example.
    const VoucherResult r = LoadVoucher(db(), {kInsc, 202403, 0}, QDate(2024, 4, 5));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    const GuiaPagamento& g = r.guia;
    EXPECT_EQ(g.CodArrecadacao, QStringLiteral("325500001234233"));
    EXPECT_EQ(g.CodBarras, QStringLiteral("81690000012345634332024041004303255000012342"));
    EXPECT_EQ(g.LinhaDigitavel(),
              QStringLiteral("816900000125 345634332026 404100430325 550000123426"));
    EXPECT_EQ(g.DataFimMes, QDate(2024, 4, 10));
    EXPECT_EQ(g.DtVenc, QDate(2024, 4, 10));
    EXPECT_DOUBLE_EQ(g.ValComJuro, 1234.56);
    EXPECT_DOUBLE_EQ(g.ImpTot, 1234.56);
    EXPECT_DOUBLE_EQ(g.RecBruta, 24691.2);
    EXPECT_EQ(g.ValSemJuro, QStringLiteral("ATÉ 10/04/2024: R$ 1.234,56"));
    EXPECT_EQ(g.DescGuiaPag, QStringLiteral("COMPETÊNCIA: MAR/2024    VENCIMENTO: 10/04/2024"));
    EXPECT_EQ(g.NomeContrib, QStringLiteral("Oficina Rio Claro Ltda"));
    EXPECT_EQ(g.Endereco, QStringLiteral("Rua das Flores"));
    // Number and complement are joined with a space.
    EXPECT_EQ(g.Complemento, QStringLiteral("120 sala 3"));
    EXPECT_EQ(g.Atividade, QStringLiteral("4520-0/01"));
    EXPECT_EQ(g.Complementar, QString());
    EXPECT_EQ(g.ValorRotulo, QStringLiteral("1.234,56"));
}

TEST_P(Voucher, LateChargesAndPayUntilDates) {
    // On the due date nothing is added. After it, up to the month's last business day, 2 % is
    // added: 1234.56 × 1.02 = 1259.2512 → 1259.25. In the next month the charge is 11 %: 1234.56 ×
    // 1.11 = 1370.3616 → 1370.36. Amounts are cut to the cent, so 0.99 × 1.11 = 1.0989 gives 1.09,
    // not 1.10, while 100 × 1.11 stays 111.00. Once late, the description drops the due date.
    struct Case {
        const char* what;
        double impTot;
        QDate today;
        double due;
        QDate until;
        const char* desc;
    };
    // Competence 202403 is due on Wednesday 10/04/2024; April's last business
    // day is Tuesday 30/04; 31/05/2024 is a Friday; 30/06/2024 a Sunday.
    const Case cases[] = {
        {"on the due date",
         1234.56,
         {2024, 4, 10},
         1234.56,
         {2024, 4, 10},
         "COMPETÊNCIA: MAR/2024    VENCIMENTO: 10/04/2024"},
        {"the day after, 2 %",
         1234.56,
         {2024, 4, 11},
         1259.25,
         {2024, 4, 30},
         "COMPETÊNCIA: MAR/2024"},
        {"the month's last business day, 2 %",
         1234.56,
         {2024, 4, 30},
         1259.25,
         {2024, 4, 30},
         "COMPETÊNCIA: MAR/2024"},
        {"the following month, 11 %",
         1234.56,
         {2024, 5, 2},
         1370.36,
         {2024, 5, 31},
         "COMPETÊNCIA: MAR/2024"},
        {"truncated, not rounded",
         0.99,
         {2024, 5, 31},
         1.09,
         {2024, 5, 31},
         "COMPETÊNCIA: MAR/2024"},
        {"an exact amount stays exact",
         100.0,
         {2024, 5, 15},
         111.0,
         {2024, 5, 31},
         "COMPETÊNCIA: MAR/2024"},
    };
    // One GuiaPag row serves every case, and each case rewrites its amount before loading.
    sent(202403, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec(QStringLiteral("update GuiaPag set gpgImpTot = ?"), {c.impTot});
        // The SELIC table is empty: none of these cases reads it.
        const VoucherResult r = LoadVoucher(db(), {kInsc, 202403, 0}, c.today);
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        EXPECT_DOUBLE_EQ(r.guia.ValComJuro, c.due);
        EXPECT_EQ(r.guia.DataFimMes, c.until);
        EXPECT_EQ(r.guia.DtVenc, QDate(2024, 4, 10));
        EXPECT_EQ(r.guia.DescGuiaPag, QString::fromUtf8(c.desc));
        // The barcode carries the pay-until date and the charged amount in cents, not the due date
        // or the original amount.
        EXPECT_EQ(r.guia.CodBarras.mid(19, 8), c.until.toString(QStringLiteral("yyyyMMdd")));
        EXPECT_EQ(r.guia.CodBarras.mid(4, 11).toLongLong(), qRound64(c.due * 100));
    }
}

TEST_P(Voucher, TwoMonthsLateAddsTheSelicInterestOrRefuses) {
    sent(202403, 0, 1234.56);
    selic(2024, 4, 99.70);
    // 10/06/2024: the month before is May, which is still missing.
    VoucherResult r = LoadVoucher(db(), {kInsc, 202403, 0}, QDate(2024, 6, 10));
    EXPECT_EQ(r.status, VoucherResult::Status::SelicDesatualizada);
    EXPECT_EQ(r.message,
              QString::fromUtf8(
                  "Uma ou mais das guias selecionadas está(ão) atrasada(s), sendo necessário "
                  "incluir multa e juros, mas sua tabela SELIC está desatualizada e é necessário "
                  "atualizá-la antes de imprimir estas guias de pagamento. Entretanto, se algumas "
                  "guias estiverem em dia, é possível imprimi-las, protelando a impressão das "
                  "guias em atraso para depois da atualização da tabela SELIC. Deseja imprimir as "
                  "guias que estão em dia ?"));

    // The 0.80 is May's 100.50 less April's 99.70. Pay-until is Friday 28/06, since 29 and 30 fall
    // on the weekend.
    selic(2024, 5, 100.50);
    r = LoadVoucher(db(), {kInsc, 202403, 0}, QDate(2024, 6, 10));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    // 1234.56 + (0.80 + 11) % of it = 1380.238...
    EXPECT_DOUBLE_EQ(r.guia.ValComJuro, 1380.23);
    EXPECT_EQ(r.guia.DataFimMes, QDate(2024, 6, 28));
    EXPECT_EQ(r.guia.ValSemJuro, QStringLiteral("ATÉ 28/06/2024: R$ 1.380,23"));
}

TEST_P(Voucher, AfterTheLastBusinessDayButStillInTheDueMonthCountsAsTheNextMonth) {
    // 202407 is due on Monday 12/08/2024; Saturday 31/08 follows the last
    // business day, Friday 30/08. Nothing can be paid before September.
    sent(202407, 0, 100.0);
    const VoucherResult r = LoadVoucher(db(), {kInsc, 202407, 0}, QDate(2024, 8, 31));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    // This is 100 plus 11 %, as in the month after the due month; pay-until moves to September's
    // last business day.
    EXPECT_DOUBLE_EQ(r.guia.ValComJuro, 111.0);
    EXPECT_EQ(r.guia.DataFimMes, QDate(2024, 9, 30));
}

TEST_P(Voucher, DecemberIsFollowedByJanuary) {
    // 202411 is due on 10/12/2024; 31/12 is never a business day, so 30/12 is the last.
    sent(202411, 0, 100.0);
    // On the last day of the year, one day after the last business day, pay-until is already
    // 31/01/2025.
    VoucherResult r = LoadVoucher(db(), {kInsc, 202411, 0}, QDate(2024, 12, 31));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.guia.DataFimMes, QDate(2025, 1, 31));
    r = LoadVoucher(db(), {kInsc, 202411, 0}, QDate(2025, 1, 20));
    ASSERT_TRUE(r.ok());
    EXPECT_DOUBLE_EQ(r.guia.ValComJuro, 111.0);
    EXPECT_EQ(r.guia.DataFimMes, QDate(2025, 1, 31));
    // 3 February is two months past the due month and the SELIC table is empty, so the voucher is
    // refused as out of date.
    r = LoadVoucher(db(), {kInsc, 202411, 0}, QDate(2025, 2, 3));
    EXPECT_EQ(r.status, VoucherResult::Status::SelicDesatualizada);
}

TEST_P(Voucher, OnlyADeclarationWithAReceiptHasAVoucher) {
    // Without a receipt the declaration has no voucher, and a competence with no rows at all is
    // refused the same way. Storing the receipt later makes both checks pass.
    sent(202403, 0, 10.0, false);
    EXPECT_FALSE(GuiaDisponivel(db(), {kInsc, 202403, 0}));
    VoucherResult r = LoadVoucher(db(), {kInsc, 202403, 0}, QDate(2024, 4, 5));
    EXPECT_EQ(r.status, VoucherResult::Status::NaoDisponivel);
    EXPECT_EQ(r.message, QStringLiteral("Guia de Pagamento não disponível."));
    EXPECT_EQ(LoadVoucher(db(), {kInsc, 202402, 0}, QDate(2024, 4, 5)).status,
              VoucherResult::Status::NaoDisponivel);
    Insert(db(), "Recibo",
           {{"ctrInscMun", kInsc}, {"rcbTipo", "M"}, {"rcbCompet", 202403}, {"rcbDclSeq", 0}});
    EXPECT_TRUE(GuiaDisponivel(db(), {kInsc, 202403, 0}));
    EXPECT_TRUE(LoadVoucher(db(), {kInsc, 202403, 0}, QDate(2024, 4, 5)).ok());
}

TEST_P(Voucher, SequenceKindActivityAndTheLimitsOfTheCodes) {
    // Sequences 5 and 21 load normally; sequence 100, competence 200212 and the amount 21474836.48
    // exceed the code's limits.
    sent(202403, 5, 10.0);
    sent(202403, 21, 10.0);
    sent(202403, 100, 10.0);
    sent(200212, 0, 10.0);
    sent(202404, 0, 21474836.48);
    // With no activity kind set, Atividade falls back to ctrDescAtiv4.
    db().exec(QStringLiteral("update CadContrib set ctrAtivServ = null"));

    VoucherResult r = LoadVoucher(db(), {kInsc, 202403, 5}, QDate(2024, 4, 5));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.guia.Complementar, QStringLiteral("- COMPLEMENTAR"));
    EXPECT_EQ(r.guia.Atividade, QStringLiteral("Consertos"));
    EXPECT_EQ(r.guia.CodArrecadacao.mid(4, 2), QStringLiteral("05"));
    r = LoadVoucher(db(), {kInsc, 202403, 21}, QDate(2024, 4, 5));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.guia.Complementar, QStringLiteral("- RETIFICADORA"));

    for (const DeclarationKey& k :
         {DeclarationKey{kInsc, 202403, 100}, DeclarationKey{kInsc, 200212, 0},
          DeclarationKey{kInsc, 202404, 0}}) {
        // 5 January 2003 comes before every due date here, so nothing is late and only the limits
        // can refuse.
        r = LoadVoucher(db(), k, QDate(2003, 1, 5));
        EXPECT_EQ(r.status, VoucherResult::Status::Recusada) << k.compet << " " << k.seq;
        EXPECT_TRUE(r.message.startsWith(QStringLiteral("O valor a pagar")) ||
                    r.message.startsWith(QStringLiteral("Não é possível emitir guia")))
            << r.message.toStdString();
    }
    // One cent less fits.
    db().exec(
        QStringLiteral("update GuiaPag set gpgImpTot = 21474836.47 where dcmCompet = 202404"));
    r = LoadVoucher(db(), {kInsc, 202404, 0}, QDate(2024, 5, 2));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    // 2147483647 cents fills all 11 places of the amount field.
    EXPECT_EQ(r.guia.CodBarras.mid(4, 11), QStringLiteral("02147483647"));
}

// Instantiates the Voucher tests over the engines.
VARDO_ON_EACH_ENGINE(Voucher);

}  // namespace

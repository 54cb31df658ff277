/*
 * Tests estimate requests per activity type. Confirming the question creates a PedEst row and its
 * InfRegEst and ValRegEst lines. ValRegEstRules and PedEstRules, attached to a Dataset, then
 * refuse edits, compute totals and mark the request with pdeAlt 'V' when a row is posted. Each
 * engine runs the tests on a single declarant inserted in SetUp.
 */
#include "EngineFixture.h"

#include "Interaction.h"
#include "Session.h"
#include "db/Dataset.h"
#include "declaration/PedidoEstimativa.h"
#include "rules/PedEstRules.h"
#include "rules/ValRegEstRules.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::EngineFixture;
using vardo::test::Insert;
using vardo::test::OnEachEngine;

namespace {

// Inscription of the one declarant every test works on.
constexpr int kInsc = 123420;

class PedidoEstimativa : public OnEachEngine<EngineFixture> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        if (stopped()) return;
        Insert(db(), "CadContrib", {{"ctrInscMun", kInsc}});
    }
    // Queues the answer to the confirmation before choosing, so the question gets this reply.
    bool escolhe(int tipoAtiv, bool resposta) {
        ui.answerConfirm(resposta);
        return EscolheAtividadeRegEst(db(), ui, session->lists(), kInsc, tipoAtiv);
    }
    QStringList rows(const char* sql) { return Column(db(), QString::fromUtf8(sql)); }
    QString pdeAlt(int tipoAtiv) {
        return db()
            .scalar(
                QStringLiteral("select pdeAlt from PedEst where pdeTipoAtiv = %1").arg(tipoAtiv))
            .toString();
    }
    RecordingInteraction ui;
};
VARDO_ON_EACH_ENGINE(PedidoEstimativa);

TEST_P(PedidoEstimativa, NoAtThePerguntaLeavesNoRequest) {
    // Answering No returns false, asks exactly once and writes nothing to the three tables.
    EXPECT_FALSE(escolhe(1, false));
    ASSERT_EQ(ui.texts("confirm").size(), 1);
    EXPECT_EQ(ui.texts("confirm").first().toStdString(),
              "Caso confirme esta solicitação, será gerado um pedido de estimativa ou revisão de "
              "estimativa para o tipo de atividade selecionado.\r\n\n\rPara enviar esta "
              "solicitação à Prefeitura, acesse \"Declaração\"-\"Enviar Declaração à "
              "Prefeitura\". \rConfirma o pedido ?");
    for (const char* t : {"PedEst", "InfRegEst", "ValRegEst"})
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from %1").arg(t)).toInt(), 0) << t;
}

TEST_P(PedidoEstimativa, YesCreatesTheRequestWithTheActivitysLines) {
    ASSERT_TRUE(escolhe(1, true));
    EXPECT_EQ(pdeAlt(1).toStdString(), "V");
    EXPECT_EQ(rows("select ireSeq || ':' || ireDesc || ':' || coalesce(ireValor, '-') from "
                   "InfRegEst where pdeTipoAtiv = 1 order by ireSeq"),
              QStringList({"1:Área total (m2):-", "2:Número de boxes:-"}));
    EXPECT_EQ(rows("select vreSeq || ':' || vreTipoReg || ':' || vreDesc from ValRegEst order "
                   "by vreSeq"),
              QStringList({"1:N:Mensal", "2:N:Turno", "3:N:Hora", "4:N:Lavagem"}));
    // A request that exists is shown without asking again.
    EXPECT_TRUE(EscolheAtividadeRegEst(db(), ui, session->lists(), kInsc, 1));
    // Asking again for a request that exists returns true without a second confirmation.
    EXPECT_EQ(ui.texts("confirm").size(), 1);
    // Activity 1 has a header of four entries; activity 4 has none.
    EXPECT_EQ(CabecalhoRegEst(session->lists(), 1).size(), 4);
    EXPECT_TRUE(CabecalhoRegEst(session->lists(), 4).isEmpty());
}

// A price line's total is quantity × price when the row is posted, whole
// numbers for the taxi-sharing activity; the motel's total is typed.
TEST_P(PedidoEstimativa, RowTotals) {
    struct Case {
        int tipoAtiv;
        const char *quant, *unit, *total;  // total: typed, or nullptr
        double expected;
    } cases[] = {
        {1, "10", "2,50", nullptr, 25.0},
        {2, "3", "33,333", nullptr, 99.99},  // cents cut, never rounded
        {3, "4", "10,00", "123,45", 123.45},
        {8, "3", "2,9", nullptr, 6.0},
    };
    // Each case reopens the table for its activity and posts the first row.
    for (const Case& c : cases) {
        ASSERT_TRUE(escolhe(c.tipoAtiv, true));
        Dataset ds(db(), QStringLiteral("ValRegEst"));
        ValRegEstRules rules(kInsc, c.tipoAtiv, TipoRegEst::Tabela);
        rules.attach(ds);
        ds.open();
        ASSERT_GT(ds.rowCount(), 0);
        // Cleared before posting, so the 'V' checked below comes from the post itself.
        db().exec(QStringLiteral("update PedEst set pdeAlt = 'F'"));
        ds.setCurrent(0);
        ds.setText(QStringLiteral("vreQuant"), QString::fromUtf8(c.quant));
        ds.setText(QStringLiteral("vreValUnit"), QString::fromUtf8(c.unit));
        if (c.total) ds.setText(QStringLiteral("vreValTot"), QString::fromUtf8(c.total));
        ds.post();
        // 10 × 2,50 gives 25. 3 × 33,333 gives 99.999, cut to 99.99. Activity 3 keeps the typed
        // 123,45. Activity 8 gives 6, which is 3 × 2 with the unit's fraction dropped.
        EXPECT_DOUBLE_EQ(ds.value(QStringLiteral("vreValTot")).toDouble(), c.expected)
            << c.tipoAtiv;
        EXPECT_EQ(pdeAlt(c.tipoAtiv).toStdString(), "V") << c.tipoAtiv;
    }
}

TEST_P(PedidoEstimativa, WhatTheTableRefuses) {
    ASSERT_TRUE(escolhe(1, true));
    Dataset ds(db(), QStringLiteral("ValRegEst"));
    ValRegEstRules rules(kInsc, 1, TipoRegEst::Tabela);
    rules.attach(ds);
    ds.open();
    ds.setCurrent(0);
    // A negative quantity, a typed total on activity 1 and a changed description are each refused.
    EXPECT_THROW(ds.setText(QStringLiteral("vreQuant"), QStringLiteral("-1")), Rejection);
    EXPECT_THROW(ds.setText(QStringLiteral("vreValTot"), QStringLiteral("5,00")), Rejection);
    EXPECT_THROW(ds.setText(QStringLiteral("vreDesc"), QStringLiteral("Outro")), Rejection);
    ds.cancel();
    // Activity 1 takes no new rows, so its four lines stay.
    EXPECT_THROW(ds.append(), Rejection);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from ValRegEst")).toInt(), 4);

    // The taxi-sharing lines add rows, numbered after the greatest.
    ASSERT_TRUE(escolhe(8, true));
    // Activity 8 accepts appends; the new row is numbered 2 after the existing 1.
    Dataset taxi(db(), QStringLiteral("ValRegEst"));
    ValRegEstRules taxiRules(kInsc, 8, TipoRegEst::Tabela);
    taxiRules.attach(taxi);
    taxi.open();
    taxi.append();
    taxi.setText(QStringLiteral("vreDesc"), QStringLiteral("Linha Centro"));
    taxi.post();
    EXPECT_EQ(rows("select vreSeq || ':' || vreTipoReg || ':' || vreDesc from ValRegEst where "
                   "pdeTipoAtiv = 8 order by vreSeq"),
              QStringList({"1:N:Outros", "2:N:Linha Centro"}));
}

TEST_P(PedidoEstimativa, RemittanceQuestionOkOrCancel) {
    ASSERT_TRUE(escolhe(5, true));
    // Cancel leaves pdeAlt 'F' and Ok sets it to 'V', checked on the same request.
    for (bool ok : {false, true}) {
        ui.answerConfirm(ok);
        PerguntaRemessaPedido(db(), ui, kInsc, 5);
        EXPECT_EQ(pdeAlt(5).toStdString(), ok ? "V" : "F");
    }
    const auto& last = ui.entries().back();
    EXPECT_EQ(last.text.toStdString(),
              "Deseja adicionar este Pedido de Estimativa na Remessa de Declarações para que "
              "ele possa ser enviado a prefeitura ?");
    // The last question offers Ok and Cancel, not Yes and No.
    EXPECT_EQ(last.buttons, Interaction::Buttons::OkCancel);

    // Typing the revenue marks it again, and the tax follows the Config rate.
    Dataset ped(db(), QStringLiteral("PedEst"));
    // Editing the revenue through PedEstRules marks the request again after pdeAlt was cleared.
    PedEstRules rules(kInsc, 5);
    rules.attach(ped);
    ped.open();
    db().exec(QStringLiteral("update PedEst set pdeAlt = 'F'"));
    ped.setText(QStringLiteral("pdeValRecEst"), QStringLiteral("12345,67"));
    ped.post();
    EXPECT_EQ(pdeAlt(5).toStdString(), "V");
    // With the configured rate, 12345.67 of revenue gives a tax of 617.28.
    EXPECT_DOUBLE_EQ(ImpostoPedidoEstimativa(db(), 12345.67), 617.28);
}

TEST_P(PedidoEstimativa, DeletionRemovesTheRequestAndItsLinesOnlyOnYes) {
    ASSERT_TRUE(escolhe(1, true));
    ASSERT_TRUE(escolhe(2, true));
    // With no answer queued, the deletion is refused and both activities keep their lines.
    EXPECT_FALSE(ExcluiPedidoEstimativa(db(), ui, kInsc, 1));
    EXPECT_EQ(rows("select distinct pdeTipoAtiv from ValRegEst order by 1"),
              QStringList({"1", "2"}));
    ui.answerConfirm(true);
    // On Yes only activity 1 is removed, from all three tables, while activity 2 stays.
    EXPECT_TRUE(ExcluiPedidoEstimativa(db(), ui, kInsc, 1));
    EXPECT_EQ(ui.texts("confirm").last().toStdString(),
              "Atenção! Se você excluir seu pedido de estimativa, todas as informações "
              "referentes a este pedido serão apagadas, sendo necessário digitá-las novamente "
              "se você quiser recuperá-las.\r\n\nConfirma a exclusão do pedido de estimativa "
              "atual?");
    for (const char* t : {"PedEst", "InfRegEst", "ValRegEst"})
        EXPECT_EQ(Column(db(), QStringLiteral("select distinct pdeTipoAtiv from %1").arg(t)),
                  QStringList({"2"}))
            << t;
}

}  // namespace

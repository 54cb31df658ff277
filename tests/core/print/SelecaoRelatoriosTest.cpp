/*
 * Tests the loaders behind print selection: the receipt list, the monthly and annual declaration
 * lists with their situation filters, receipt data for chosen keys, and annual declaration data.
 * Each test runs once per database engine through OnEachEngine and VARDO_ON_EACH_ENGINE. SetUp
 * adds two contributors, and recibo() and anual() add rows for either one, so each check also
 * shows that the rows of kOutro stay out. Lists are compared as pipe-joined strings of their text
 * accessors, so order and every printed text are checked at once.
 */
#include "EngineFixture.h"

#include "db/Database.h"
#include "print/DadosDeclaracaoAnual.h"
#include "print/DadosRecibo.h"
#include "print/SelecaoRelatorios.h"

#include <QDateTime>

#include <map>

using namespace vardo;
using vardo::test::Insert;
using vardo::test::OnEachEngine;

namespace {

// Two declarants; the lists and the report data keep to the one asked for.
class PrintData : public OnEachEngine<vardo::test::EngineFixture> {
protected:
    // The declarant every loader is asked about.
    static constexpr int kInsc = 123420;
    // A second declarant whose rows must never appear in kInsc's results.
    static constexpr int kOutro = 500011;

    void SetUp() override {
        EngineFixture::SetUp();
        // Nothing is inserted when the base fixture has stopped.
        if (stopped()) return;
        Insert(db(), "CadContrib", {{"ctrInscMun", kInsc}, {"ctrNome", "Oficina Rio Claro"}});
        Insert(db(), "CadContrib", {{"ctrInscMun", kOutro}, {"ctrNome", "Outra"}});
    }
    void recibo(int insc, const char* tipo, int compet, int seq, QVariantMap extra = {}) {
        // QMap::insert with a map overwrites shared keys, so the key fields given here always win
        // over same-named entries in extra.
        extra.insert(
            {{"ctrInscMun", insc}, {"rcbTipo", tipo}, {"rcbCompet", compet}, {"rcbDclSeq", seq}});
        Insert(db(), "Recibo", extra);
    }
    void anual(int insc, int ano, int seq, const char* sit, QVariant finalidade,
               QVariantMap extra = {}) {
        extra.insert({{"ctrInscMun", insc},
                      {"dcaAnoBase", ano},
                      {"dcaSeq", seq},
                      {"dcaSituacao", sit},
                      {"dcaEntregue", "F"},
                      {"dcaFinalidade", finalidade}});
        Insert(db(), "DclAnual", extra);
    }
};
VARDO_ON_EACH_ENGINE(PrintData);

TEST_P(PrintData, ReceiptListTextsAndOrder) {
    // Finalidade 2 on the 2023 annual declaration makes the annual receipt's type read "Baixa".
    anual(kInsc, 2023, 0, "F", 2);
    // Only this receipt has a name and a reception time, so it alone fills the name and remessa
    // columns; the others show them empty.
    recibo(kInsc, "M", 202407, 0,
           {{"rcbNome", "Oficina Rio Claro"},
            {"rcbDtHrRec", QDateTime(QDate(2024, 8, 5), QTime(14, 7, 9))}});
    recibo(kInsc, "M", 202407, 21, {});
    recibo(kInsc, "M", 202406, 3, {});
    recibo(kInsc, "P", 202405, 0, {});
    recibo(kInsc, "A", 2023, 0, {});
    // The other declarant's receipt, absent from the expected list.
    recibo(kOutro, "M", 202407, 0, {});
    QStringList shown;
    for (const LinhaRecibo& l : LoadRecibosImpressao(db(), kInsc))
        shown << QStringList{l.declaracaoTexto(), l.nome, l.competenciaTexto(), l.remessaTexto(),
                             l.tipoTexto()}
                     .join('|');
    // Expected order for this data: monthly receipts by competence and sequence descending, then
    // the estimate, then the annual one; sequence 0 reads "Normal", 3 "Complementar" and 21
    // "Retificadora".
    EXPECT_EQ(shown, QStringList({"Mensal||Jul/2024||Retificadora",
                                  "Mensal|Oficina Rio Claro|Jul/2024|05/08/2024 14:07:09|Normal",
                                  "Mensal||Jun/2024||Complementar", "Ped. Est.||Mai/2024||Normal",
                                  "Anual||2023||Baixa"}));
}

TEST_P(PrintData, DeclarationListsFollowTheFilter) {
    const struct {
        int compet, seq;
        const char* sit;
    } mensais[] = {
        {202401, 0, "A"}, {202402, 0, "F"}, {202403, 0, "E"}, {202403, 21, "P"}, {202404, 0, "R"}};
    for (const auto& m : mensais)
        Insert(db(), "DclMensal",
               {{"ctrInscMun", kInsc},
                {"dcmCompet", m.compet},
                {"dcmSeq", m.seq},
                {"dcmSituacao", m.sit},
                {"dcmEntregue", "F"}});
    // Same competence and situation as a kInsc row but for kOutro, so a filter that leaked across
    // declarants would show it.
    Insert(db(), "DclMensal",
           {{"ctrInscMun", kOutro}, {"dcmCompet", 202403}, {"dcmSeq", 0}, {"dcmSituacao", "E"}});
    const auto mensal = [&](const QString& filtro) {
        QStringList out;
        for (const LinhaDclMensal& l : LoadDclMensaisImpressao(db(), kInsc, filtro))
            out << QStringList{l.nome, l.competenciaTexto(), l.tipoTexto(), l.situacaoTexto()}.join(
                '|');
        return out;
    };
    const std::vector<std::pair<QString, QStringList>> casos{
        {"Abertas", {"Oficina Rio Claro|Jan/2024|Normal|Aberta"}},
        {"Fechadas", {"Oficina Rio Claro|Fev/2024|Normal|Fechada"}},
        {"Enviadas", {"Oficina Rio Claro|Mar/2024|Normal|Enviada"}},
        {"Preparadas", {"Oficina Rio Claro|Mar/2024|Retificadora|Preparada"}},
        {"Retificadas", {"Oficina Rio Claro|Abr/2024|Normal|Retificada"}},
        {"Todas",
         {"Oficina Rio Claro|Abr/2024|Normal|Retificada",
          "Oficina Rio Claro|Mar/2024|Retificadora|Preparada",
          "Oficina Rio Claro|Mar/2024|Normal|Enviada", "Oficina Rio Claro|Fev/2024|Normal|Fechada",
          "Oficina Rio Claro|Jan/2024|Normal|Aberta"}}};
    // The filter list has exactly these five entries in this order, each selecting only its own
    // situation, while "Todas" returns all of kInsc's rows by competence and then sequence
    // descending.
    ASSERT_EQ(FiltrosDclMensal().size(), casos.size());
    for (size_t i = 0; i < casos.size(); ++i) {
        EXPECT_EQ(FiltrosDclMensal()[i].texto, casos[i].first);
        EXPECT_EQ(mensal(FiltrosDclMensal()[i].situacao), casos[i].second)
            << casos[i].first.toStdString();
    }

    // Annual rows: 2022 and 2023/0 closed with finalidade 1, 2023/1 open with finalidade 3, 2024
    // open with no finalidade, plus one open row for kOutro.
    anual(kInsc, 2022, 0, "F", 1);
    anual(kInsc, 2023, 0, "F", 1);
    anual(kInsc, 2023, 1, "A", 3);
    anual(kInsc, 2024, 0, "A", QVariant());
    anual(kOutro, 2023, 0, "A", 1);
    const auto anuais = [&](const QString& filtro) {
        QStringList out;
        for (const LinhaDclAnual& l : LoadDclAnuaisImpressao(db(), kInsc, filtro))
            out << QStringList{QString::number(l.chave.anoBase), QString::number(l.chave.seq),
                               l.tipoTexto(), l.situacaoTexto()}
                       .join('|');
        return out;
    };
    ASSERT_EQ(FiltrosDclAnual().size(), 3u);
    EXPECT_EQ(FiltrosDclAnual()[0].texto, "Abertas");
    EXPECT_EQ(anuais(FiltrosDclAnual()[0].situacao),
              QStringList({"2024|0||Aberta", "2023|1|Retificadora|Aberta"}));
    EXPECT_EQ(FiltrosDclAnual()[1].texto, "Fechadas");
    EXPECT_EQ(anuais(FiltrosDclAnual()[1].situacao),
              QStringList({"2023|0|Normal|Fechada", "2022|0|Normal|Fechada"}));
    EXPECT_EQ(FiltrosDclAnual()[2].texto, "Todas");
    // "Todas" gives the four kInsc rows; kOutro's open 2023 row is not counted.
    EXPECT_EQ(anuais(FiltrosDclAnual()[2].situacao).size(), 4);
}

// Every field of the receipt rows, for each kind of receipt, in the order chosen.
TEST_P(PrintData, ReceiptDataOfTheChosenReceipts) {
    // Annual declarations read by the annual receipts: 2023/1 with finalidade 3 and 2022/0 with
    // none.
    anual(kInsc, 2023, 1, "F", 3);
    anual(kInsc, 2022, 0, "F", QVariant());
    // Only this receipt has values, dates and texts; the others check the defaults for unset
    // columns.
    recibo(kInsc, "M", 202407, 0,
           {{"rcbValRecBruta", 1234567.891},
            {"rcbValImp", 0.5},
            {"rcbAut", "AUT-1"},
            {"rcbNome", "Oficina Rio Claro"},
            {"rcbEndRua", "Rua das Flores 120"},
            {"rcbEndComplem", "sala 3 Centro"},
            {"rcbDtVenc", QDateTime(QDate(2024, 8, 10), QTime())},
            {"rcbDtHrRec", QDateTime(QDate(2024, 8, 5), QTime(14, 7, 9))}});
    recibo(kInsc, "M", 202407, 20, {});
    recibo(kInsc, "M", 202407, 21, {});
    recibo(kInsc, "P", 202405, 0, {});
    recibo(kInsc, "A", 2023, 1, {});
    recibo(kInsc, "A", 2022, 0, {});
    // Results follow this order, not sorted; the key with sequence 99 has no receipt and is
    // dropped without error, so seven keys give six rows.
    const std::vector<ChaveRecibo> chaves{{kInsc, "A", 2023, 1},    {kInsc, "M", 202407, 0},
                                          {kInsc, "M", 202407, 20}, {kInsc, "M", 202407, 99},
                                          {kInsc, "M", 202407, 21}, {kInsc, "P", 202405, 0},
                                          {kInsc, "A", 2022, 0}};
    const auto dados = LoadDadosRecibos(db(), chaves);
    QStringList shown;
    for (const DadosRecibo& d : dados)
        shown << QStringList{QString::number(d.rcbCompet),
                             QString::number(d.rcbDclSeq),
                             d.TipoRecibo,
                             d.Competencia,
                             d.Complementar,
                             d.ValRecBruta,
                             d.ValImposto}
                     .join('|');
    // 1234567.891 prints as "R$ 1.234.567,89", rounded to two decimals with dot thousands and
    // comma decimals; unset amounts print "R$ 0,00"; monthly sequence 20 reads COMPLEMENTAR and 21
    // RETIFICADORA; the 2022 annual with no finalidade prints no extra line.
    EXPECT_EQ(shown,
              QStringList({"2023|1|DECLARAÇÃO ANUAL|2023|FINALIDADE: RETIFICADORA|R$ 0,00|R$ 0,00",
                           "202407|0|DECLARAÇÃO MENSAL|Jul/2024||R$ 1.234.567,89|R$ 0,50",
                           "202407|20|DECLARAÇÃO MENSAL|Jul/2024|COMPLEMENTAR|R$ 0,00|R$ 0,00",
                           "202407|21|DECLARAÇÃO MENSAL|Jul/2024|RETIFICADORA|R$ 0,00|R$ 0,00",
                           "202405|0|PEDIDO DE ESTIMATIVA|Mai/2024||R$ 0,00|R$ 0,00",
                           "2022|0|DECLARAÇÃO ANUAL|2022||R$ 0,00|R$ 0,00"}));
    ASSERT_EQ(dados.size(), 6u);
    const DadosRecibo& m = dados[1];
    EXPECT_EQ(m.ctrInscMun, kInsc);
    EXPECT_EQ(m.rcbAut.toStdString(), "AUT-1");
    EXPECT_EQ(m.rcbNome.toStdString(), "Oficina Rio Claro");
    EXPECT_EQ(m.rcbEndRua.toStdString(), "Rua das Flores 120");
    EXPECT_EQ(m.rcbEndComplem.toStdString(), "sala 3 Centro");
    // The due date is kept as a date only, without the midnight time it was stored with.
    EXPECT_EQ(m.rcbDtVenc, QDate(2024, 8, 10));
    EXPECT_EQ(m.rcbDtHrRec, QDateTime(QDate(2024, 8, 5), QTime(14, 7, 9)));
    // A receipt without a due date gives an invalid date, not a default one.
    EXPECT_FALSE(dados[2].rcbDtVenc.isValid());
    // No keys give no rows.
    EXPECT_TRUE(LoadDadosRecibos(db(), {}).empty());
}

// A complete snapshot gives every calculated field from the lists; a
// declaration with nothing chosen and no snapshot gives the fallbacks.
TEST_P(PrintData, AnnualDeclarationData) {
    // The complete 2023 declaration has finalidade 2, enquadramento 4 and base 1; the 2024 one has
    // nothing chosen and no CadContribAnual snapshot.
    anual(kInsc, 2023, 0, "F", 2, {{"dcaEnquadContr", 4}, {"dcaBaseCalc", 1}});
    anual(kInsc, 2024, 0, "A", QVariant());
    anual(kOutro, 2023, 0, "F", 1);
    Insert(db(), "CadContribAnual",
           {{"ctrInscMun", kInsc},
            {"dcaAnoBase", 2023},
            {"dcaSeq", 0},
            {"ctrCNPJCPF", "11222333000181"},
            {"ctrEndCEP", "90010150"},
            {"ctrAtivServ", 2},
            {"ctrAtivEco2", "0702"},
            {"ctrDescAtiv2", "Obras"},
            {"ctrAtivEco4", "4520-0/01"},
            {"ctrDescAtiv4", "Manutenção de veículos"},
            {"ctrCarImvOcup", 2},
            {"ctrAreaFis", 120.5},
            {"ctrNatJur", 1},
            {"ctrOrgReg", 1},
            {"ctrSitEstab", 1}});
    // Months go in as 3 then 1 so the check can show that infEcoFin comes back ordered by month,
    // with iefValServ 30 and 10.
    for (int mes : {3, 1})
        Insert(db(), "InfEcoFin",
               {{"ctrInscMun", kInsc},
                {"dcaAnoBase", 2023},
                {"dcaSeq", 0},
                {"iefMes", mes},
                {"iefValServ", 10.0 * mes}});
    // kOutro's month 2 shares year and sequence with kInsc's rows but must not appear.
    Insert(db(), "InfEcoFin",
           {{"ctrInscMun", kOutro}, {"dcaAnoBase", 2023}, {"dcaSeq", 0}, {"iefMes", 2}});
    Insert(db(), "QuadSocAnual",
           {{"ctrInscMun", kInsc},
            {"dcaAnoBase", 2023},
            {"dcaSeq", 0},
            {"qscCNPJCPF", "12345678909"},
            {"qscNome", "Sócia"}});
    Insert(db(), "RepresOrgFazAnual",
           {{"ctrInscMun", kInsc}, {"dcaAnoBase", 2023}, {"dcaSeq", 0}, {"repCPF", "98765432100"}});
    Insert(db(), "ContRespAnual",
           {{"ctrInscMun", kInsc},
            {"dcaAnoBase", 2023},
            {"dcaSeq", 0},
            {"ctdCNPJCPF", "11222333000181"},
            {"ctdNome", "Contabilidade"}});
    // The 2024 declaration still gets its own accountant row, though it has no snapshot.
    Insert(db(), "ContRespAnual",
           {{"ctrInscMun", kInsc},
            {"dcaAnoBase", 2024},
            {"dcaSeq", 0},
            {"ctdCNPJCPF", "98765432100"}});

    // Results follow the key order; 2021 has no annual declaration and is dropped, so three keys
    // give two entries.
    const auto dados = LoadDadosDeclaracoesAnuais(
        db(), session->lists(), {{kInsc, 2024, 0}, {kInsc, 2021, 0}, {kInsc, 2023, 0}});
    ASSERT_EQ(dados.size(), 2u);
    const DadosDeclaracaoAnual& vazia = dados[0];
    const DadosDeclaracaoAnual& completa = dados[1];
    EXPECT_EQ(vazia.chave.anoBase, 2024);
    EXPECT_EQ(completa.chave.anoBase, 2023);

    struct Campo {
        const char* nome;
        QString completa, vazia;
    };
    const Campo campos[] = {
        {"Finalidade", completa.Finalidade, vazia.Finalidade},
        {"Enquadramento", completa.Enquadramento, vazia.Enquadramento},
        {"BaseCalculo", completa.BaseCalculo, vazia.BaseCalculo},
        {"AtivServ", completa.AtivServ, vazia.AtivServ},
        {"PrincAtiv", completa.PrincAtiv, vazia.PrincAtiv},
        {"CarImvOcup", completa.CarImvOcup, vazia.CarImvOcup},
        {"NatJuridica", completa.NatJuridica, vazia.NatJuridica},
        {"OrgaoRegistro", completa.OrgaoRegistro, vazia.OrgaoRegistro},
        {"SitEstab", completa.SitEstab, vazia.SitEstab},
        {"CNPJCPFFormatado", completa.CNPJCPFFormatado, vazia.CNPJCPFFormatado},
        {"CEPFormatado", completa.CEPFormatado, vazia.CEPFormatado},
    };
    // Each field pairs the complete text with the fallback of the empty declaration; fallbacks
    // differ per field, some "Nao informada" without accent, some "Não informado" or "Não
    // informada", and some empty. AtivServ 2 picks ctrAtivEco2 with its description, CNPJ
    // "11222333000181" becomes "11222333/0001-81" and CEP "90010150" becomes "90010-150".
    const std::map<std::string, std::pair<const char*, const char*>> esperado{
        {"Finalidade", {"Baixa", "Nao informada"}},
        {"Enquadramento", {"Microempresa", "Não informado"}},
        {"BaseCalculo", {"Receita bruta", "Não informada"}},
        {"AtivServ", {"0702 - Obras", "Não informada"}},
        {"PrincAtiv", {"4520-0/01 - Manutenção de veículos", "Não informada"}},
        {"CarImvOcup", {"Alugado", ""}},
        {"NatJuridica", {"Sociedade por Quotas de Responsabilidade Limitada", ""}},
        {"OrgaoRegistro", {"Junta Comercial", "Nao informado"}},
        {"SitEstab", {"Único", ""}},
        {"CNPJCPFFormatado", {"11222333/0001-81", ""}},
        {"CEPFormatado", {"90010-150", ""}},
    };
    for (const Campo& c : campos) {
        const auto& e = esperado.at(c.nome);
        EXPECT_EQ(c.completa.toStdString(), e.first) << c.nome;
        EXPECT_EQ(c.vazia.toStdString(), e.second) << c.nome;
    }
    EXPECT_DOUBLE_EQ(completa.AreaFisica.toDouble(), 120.5);
    // No snapshot leaves the area null instead of zero.
    EXPECT_TRUE(vazia.AreaFisica.isNull());
    EXPECT_TRUE(vazia.cadContrib.isEmpty());
    // The raw declaration row is also kept, with its stored codes.
    EXPECT_EQ(completa.dclAnual.value("dcaEnquadContr").toInt(), 4);

    QStringList meses;
    for (const MesInfEcoFin& m : completa.infEcoFin)
        meses << m.NomeMes + "=" + QString::number(m.valores.value("iefValServ").toDouble());
    // Month 1 and month 3 come out as "Janeiro" and "Março", in month order.
    EXPECT_EQ(meses, QStringList({"Janeiro=10", "Março=30"}));
    EXPECT_TRUE(vazia.infEcoFin.empty());
    ASSERT_EQ(completa.quadSoc.size(), 1u);
    EXPECT_EQ(completa.quadSoc[0].valores.value("qscNome").toString().toStdString(), "Sócia");
    // An 11-digit CPF "12345678909" is formatted as "123456789/09".
    EXPECT_EQ(completa.quadSoc[0].CPFFormatado.toStdString(), "123456789/09");
    ASSERT_EQ(completa.represOrgFaz.size(), 1u);
    EXPECT_EQ(completa.represOrgFaz[0].CPFFormatado.toStdString(), "987654321/00");
    ASSERT_EQ(completa.contResp.size(), 1u);
    EXPECT_EQ(completa.contResp[0].valores.value("ctdNome").toString().toStdString(),
              "Contabilidade");
    // The 2024 declaration gets its own accountant row from its own key, with its CPF formatted
    // the same way.
    ASSERT_EQ(vazia.contResp.size(), 1u);
    EXPECT_EQ(vazia.contResp[0].CPFFormatado.toStdString(), "987654321/00");
}

}  // namespace

#include "CalcFixture.h"

#include "Clock.h"
#include "db/Dataset.h"
#include "entry/EntryFrame.h"
#include "entry/RulesRegistry.h"
#include "model/Bookkeeping.h"
#include "rules/DocumentosFiscais.h"
#include "rules/ServTomRules.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::OnEachEngine;
using vardo::test::RefusalMessage;
using vardo::test::Row;

namespace {

using Fields = std::vector<std::pair<QString, QString>>;

constexpr const char* kOwnCnpj = "11222333000181";
constexpr const char* kSupplier = "27182818000129";
constexpr const char* kOtherSupplier = "11444777000161";
constexpr const char* kCpf = "52998224725";  // a valid CPF: no supplier's CNPJ

const QString kRepetido = QStringLiteral(
    "Já foi especificado um documento do mesmo tipo, com a mesma série e número, na declaração "
    "atual ou em outra declaração");
const QString kAnterior = QStringLiteral(
    "Documento de competência anterior não pode ser lançado nesta declaração. Para lançá-lo, abra "
    "uma declaração retificadora para a competência correspondente à data do documento.");
const QString kNaoAutorizado = QStringLiteral(
    "Documento não autorizado. Tecle ESC para verificar \"Documentos Fiscais\" no cadastro do "
    "declarante");
const QString kLimite =
    QStringLiteral("Não é permitido lançar datas superiores a um ano da data de competência.");

QString Deducoes(const char* amount) {
    return QStringLiteral(
               "O valor total das deduções originada desta nota (R$ %1) é maior do que o valor "
               "da nota fiscal.")
        .arg(QLatin1String(amount));
}

// The fields typed into a new row, some of them typed again afterwards.
Fields With(Fields base, const Fields& changes) {
    base.insert(base.end(), changes.begin(), changes.end());
    return base;
}

// A material invoice every check accepts (dated before the competence, as
// materials bought earlier may be).
Fields Material(const QString& number = QStringLiteral("123")) {
    return {{"svtPrestCNPJCPF", kSupplier},
            {"svtDtDoc", "10/12/2023"},
            {"svtEspDoc", "1"},
            {"svtSerDoc", "a"},
            {"svtNumDoc", number},
            {"svtValTot", "1.000,00"}};
}

// A subcontractor's invoice every check accepts, at the construction rate
// a new row starts with.
Fields Subempreitada(const QString& number = QStringLiteral("77")) {
    return {{"svtDtDoc", "15/01/2024"},
            {"svtEspDoc", "1"},
            {"svtNumDoc", number},
            {"svtValTot", "1.000,00"},
            {"svtPrestCNPJCPF", kSupplier}};
}

// A service of the work taxed elsewhere, of a kind and number the declarant
// is authorised to issue.
Fields ServicoFora(const QString& number = QStringLiteral("10")) {
    return {{"svpDtDoc", "15/01/2024"},
            {"svpEspDoc", "1"},
            {"svpSerDoc", "1"},
            {"svpNumDoc", number},
            {"svpDocCanc", "N"},
            {"svpValServ", "500,00"},
            {"svpCNPJCPFTom", kOtherSupplier},
            {"svpMun", "Canoas"},
            {"svpUF", "rs"}};
}

// Work 1 of a construction declarant's January 2024, entered on the work's
// three document tabs as a person types into them.
class CCivDed : public CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        if (stopped()) return;
        Clock::setFixed(QDateTime(QDate(2024, 2, 10), QTime(12, 0)));
        UltimoDocumentoTomado() = {};
        UltimoDocumentoPrestado().clear();
        db().exec(QStringLiteral("update CadContrib set ctrCNPJCPF = '%1'").arg(kOwnCnpj));
        Insert(db(), "DocFisc",
               {{"ctrInscMun", kInsc},
                {"dcfEspDoc", 1},
                {"dcfSerie", "01"},
                {"dcfInicial", 1},
                {"dcfFinal", 999},
                {"dcfAut", "123420"}});
    }
    void TearDown() override {
        Clock::setFixed({});
        UltimoDocumentoTomado() = {};
        UltimoDocumentoPrestado().clear();
        CalcFixture::TearDown();
    }

    // One tab of a work: its dataset with the rules its frame names.
    struct Tab {
        std::unique_ptr<Dataset> ds;
        std::unique_ptr<DatasetRules> rules;
    };
    Tab open(int tela, const BookkeepingKey& k) {
        Tab t{std::make_unique<Dataset>(db(), QLatin1String(EntryFrameByCode(tela)->table)),
              nullptr};
        t.rules = AttachFrameRules(tela, *t.ds, ui, k);
        t.ds->open();
        return t;
    }
    // The fields typed into a new row, or into the row still being typed
    // after a refusal, and the row posted; the refusal, if any.
    static QString post(Dataset& ds, const Fields& fields) {
        return RefusalMessage([&] {
            if (!ds.isEditing()) ds.append();
            for (const auto& [column, text] : fields) ds.setText(column, text);
            ds.post();
        });
    }
    // The same for a stored row typed over.
    static QString change(Dataset& ds, int row, const Fields& fields) {
        ds.setCurrent(row);
        ds.edit();
        return post(ds, fields);
    }
    int stored(const char* table = "ServTom") {
        return db()
            .scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))
            .toInt();
    }

    RecordingInteraction ui;
};

class CCivDedSql : public OnEachEngine<CCivDed> {};
VARDO_ON_EACH_ENGINE(CCivDedSql);

// ---- materials ----

// One invoice may be deducted in several works, but together no more than
// it is worth: the second row is refused with the sum and keeps what was
// typed.
TEST_P(CCivDedSql, MaterialRowsOfOneInvoiceDeductNoMoreThanItIsWorth) {
    const auto obra1 = bookkeeping(TipoEsc::CCiv, 1);
    const auto obra2 = bookkeeping(TipoEsc::CCiv, 2);
    Tab a = open(Tela::CCivDedMat, obra1);
    ASSERT_EQ(post(*a.ds, With(Material(), {{"svtValDed", "600,00"}})), "");
    Tab b = open(Tela::CCivDedMat, obra2);
    EXPECT_EQ(post(*b.ds, With(Material(), {{"svtValDed", "500,00"}})), Deducoes("1.100,00"));
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(b.ds->state(), Dataset::State::Insert);
    EXPECT_EQ(b.ds->value("svtValDed").toDouble(), 500);
    EXPECT_EQ(post(*b.ds, {{"svtValDed", "400,00"}}), "");
    // Another supplier's invoice of the same number is another invoice.
    EXPECT_EQ(post(*b.ds, With(Material(), {{"svtPrestCNPJCPF", kOtherSupplier}})), "");
    // Changing a stored row counts the others, not itself.
    EXPECT_EQ(change(*a.ds, 0, {{"svtValDed", "601,00"}}), Deducoes("1.001,00"));
    a.ds->cancel();
}

// A rectifying declaration carries the rows of the one it replaces: those
// no longer count, its own do.
TEST_P(CCivDedSql, ARectifyingDeclarationCountsOnlyItsOwnRowsOfTheInvoice) {
    const auto original = bookkeeping(TipoEsc::CCiv, 1, kCompet, 0, "R");
    const auto retif = bookkeeping(TipoEsc::CCiv, 1, kCompet, 21);
    const QVariantMap row{{"svtTipoReg", "M"},
                          {"svtPrestCNPJCPF", kSupplier},
                          {"svtDtDoc", QDate(2023, 12, 10)},
                          {"svtEspDoc", 1},
                          {"svtSerDoc", "A"},
                          {"svtNumDoc", "123"},
                          {"svtValTot", 1000.0},
                          {"svtValDed", 600.0}};
    taken(original, row);
    taken(retif, row);
    Tab t = open(Tela::CCivDedMat, retif);
    EXPECT_EQ(change(*t.ds, 0, {{"svtValDed", "700,00"}}), "");
    EXPECT_EQ(post(*t.ds, With(Material(), {{"svtValDed", "301,00"}})), Deducoes("1.001,00"));
    EXPECT_EQ(post(*t.ds, {{"svtValDed", "300,00"}}), "");
}

// What one material row needs before it is stored, in the order it is asked.
TEST_F(CCivDed, AMaterialRowIsRefusedWithTheMessageOfItsFirstFault) {
    const auto obra = bookkeeping(TipoEsc::CCiv, 1);
    const struct {
        Fields typed;
        QString message;
    } cases[] = {
        {{{"svtValTot", "0"}}, "Valor do documento inválido"},
        {{{"svtValDed", ""}}, "Campo \"Valor Dedutível\" não foi informado"},
        {{{"svtPrestCNPJCPF", kCpf}}, "CNPJ inválido"},
        {{{"svtPrestCNPJCPF", "27182818000128"}}, "CNPJ inválido"},
        {{{"svtDtDoc", ""}}, "Data do documento não foi informado"},
        {{{"svtDtDoc", "01/02/2025"}}, kLimite},
        {{{"svtEspDoc", ""}}, "Espécie de documento não foi informado"},
        {{{"svtNumDoc", ""}}, "Número do documento não foi informado"},
        {{{"svtNumDoc", "1234567"}}, kNaoAutorizado},
        // Seven years before the current year.
        {{{"svtDtDoc", "15/12/2017"}}, "Data do documento inválida. Verifique."},
        {{{"svtValTot", "800,00"}, {"svtValDed", "900,00"}}, Deducoes("900,00")},
    };
    for (const auto& c : cases) {
        Tab t = open(Tela::CCivDedMat, obra);
        EXPECT_EQ(post(*t.ds, With(Material(), c.typed)), c.message) << c.message.toStdString();
        EXPECT_EQ(stored(), 0) << c.message.toStdString();
    }
    // Kind 99 needs no number, and a supplier without CNPJ may be left unnamed.
    Tab t = open(Tela::CCivDedMat, obra);
    EXPECT_EQ(post(*t.ds, With(Material(),
                               {{"svtEspDoc", "99"}, {"svtNumDoc", ""}, {"svtPrestCNPJCPF", ""}})),
              "");
    EXPECT_EQ(Row(db(), "select svtTipoReg, svtSerDoc, svtValTot, svtValDed from ServTom"),
              "M/A/1000/1000");
}

// The whole value is taken as deductible as it is typed; a part is typed over it.
TEST_F(CCivDed, ValorDedutivelFollowsValorTotal) {
    Tab t = open(Tela::CCivDedMat, bookkeeping(TipoEsc::CCiv, 1));
    t.ds->append();
    t.ds->setText("svtValTot", "800,00");
    EXPECT_EQ(t.ds->value("svtValDed").toDouble(), 800);
    t.ds->setText("svtValDed", "300,00");
    t.ds->setText("svtValTot", "0");
    EXPECT_EQ(t.ds->value("svtValDed").toDouble(), 300);
    t.ds->setText("svtValTot", "1.000,00");
    EXPECT_EQ(t.ds->value("svtValDed").toDouble(), 1000);
}

// ---- subcontracting ----

TEST_F(CCivDed, ASubcontractingRowIsRefusedWithTheMessageOfItsFirstFault) {
    const auto obra = bookkeeping(TipoEsc::CCiv, 1);
    const QString soma = QStringLiteral(
        "A soma dos valores de materiais utilizados e o valor terceirizado pelo subempreiteiro "
        "não pode ser maior que o valor pago pela subempreitada.");
    const struct {
        Fields typed;
        QString message;
    } cases[] = {
        {{{"svtAliqST", ""}}, "Alíquota não permitida para Subempreitadas"},
        {{{"svtAliqST", "6"}}, "Alíquota não permitida para Subempreitadas"},
        {{{"svtPrestCNPJCPF", ""}}, "Inscrição municipal não foi informado"},
        {{{"svtMaterial", "1.000,01"}},
         "O valor utilizado em materiais pelo subempreiteiro, não pode ser maior que o valor "
         "pago pela subempreitada."},
        {{{"svtSubEmpreitado", "1.000,01"}},
         "O valor terceirizado pelo subempreiteiro, não pode ser maior que o valor pago pela "
         "subempreitada."},
        {{{"svtMaterial", "600,00"}, {"svtSubEmpreitado", "500,00"}}, soma},
        {{{"svtImpostoPagoSubEmp", "10,00"}},
         "Este imposto somente deve ser informado se o subempreiteiro tiver terceirizado a "
         "prestação do serviço. Informar o valor na coluna Terceirizada para poder informar o "
         "valor do imposto pago referente a estas terceirizações."},
        {{{"svtValTot", "0"}}, "Valor do documento inválido"},
        {{{"svtPrestInscMun", "00123420"}},
         "A inscrição municipal do prestador do serviço deve ser diferente da inscrição "
         "municipal do declarante."},
        {{{"svtPrestCNPJCPF", kCpf}}, "CNPJ inválido"},
        {{{"svtPrestCNPJCPF", kOwnCnpj}},
         "O CNPJ/CPF do prestador do serviço deve ser diferente do CNPJ/CPF do declarante."},
        {{{"svtDtDoc", "01/02/2025"}}, kLimite},
        {{{"svtNumDoc", "1234567"}}, kNaoAutorizado},
        {{{"svtDtDoc", "31/12/2023"}}, kAnterior},
    };
    for (const auto& c : cases) {
        Tab t = open(Tela::CCivDedServ, obra);
        EXPECT_EQ(post(*t.ds, With(Subempreitada(), c.typed)), c.message)
            << c.message.toStdString();
        EXPECT_EQ(stored(), 0) << c.message.toStdString();
    }
    EXPECT_TRUE(ui.texts("confirm").isEmpty());
    // Outsourced work with the tax paid on it, within the value.
    Tab t = open(Tela::CCivDedServ, obra);
    EXPECT_EQ(post(*t.ds, With(Subempreitada(), {{"svtMaterial", "500,00"},
                                                 {"svtSubEmpreitado", "500,00"},
                                                 {"svtImpostoPagoSubEmp", "10,00"}})),
              "");
}

// A rate only providers under the simplified regime may have retained is
// asked about; No leaves the row as typed, without a further message. The
// retained tax is worked out at the row's rate.
TEST_F(CCivDed, ASimplesRateIsConfirmedAndTheRetainedTaxFollowsTheRate) {
    Tab t = open(Tela::CCivDedServ, bookkeeping(TipoEsc::CCiv, 1));
    ui.answerConfirm(false);
    EXPECT_EQ(post(*t.ds, With(Subempreitada(), {{"svtAliqST", "3,5"}})), "");
    EXPECT_EQ(ui.texts("confirm"),
              QStringList({"A alíquota selecionada é exclusiva para retenção tributária de "
                           "empresa optante pelo SIMPLES NACIONAL.\nConfirma esta alíquota?"}));
    EXPECT_TRUE(ui.texts("error").isEmpty());
    EXPECT_EQ(t.ds->state(), Dataset::State::Insert);
    EXPECT_EQ(stored(), 0);
    ui.answerConfirm(true);
    EXPECT_EQ(post(*t.ds, {}), "");
    EXPECT_EQ(Row(db(), "select svtAliqST, svtValST, svtValRS, svtValCPOM from ServTom"),
              "3.5/35/0/0");
    // The construction rate of a new row asks nothing.
    EXPECT_EQ(post(*t.ds, Subempreitada("78")), "");
    EXPECT_EQ(ui.texts("confirm").size(), 2);  // the No and the Yes
    EXPECT_EQ(Row(db(), "select svtAliqST, svtValST from ServTom where svtNumDoc = '78'"), "4/40");
}

// The earlier-month refusal of a development work sends the person to the
// tax office instead of to a rectifying declaration.
TEST_F(CCivDed, AnEarlierSubcontractingDocumentOfADevelopmentWork) {
    const auto obra = bookkeeping(TipoEsc::CCiv, 1);
    Insert(db(), "CCivObra",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", kCompet},
            {"dcmSeq", 0},
            {"escTipoEsc", TipoEsc::CCiv},
            {"escNumSubDecl", 1},
            {"obrQualif", 4}});
    Tab t = open(Tela::CCivDedServ, obra);
    EXPECT_EQ(post(*t.ds, With(Subempreitada(), {{"svtDtDoc", "31/12/2023"}})),
              "Documento de competência anterior não pode ser lançado nesta declaração. Qualquer "
              "duvida contate a Fiscalização");
}

// A registration number of another municipality is no registration here:
// the column is emptied and the subcontractor is named by its CNPJ.
TEST_F(CCivDed, ARegistrationOfAnotherMunicipalityIsClearedAsItIsTyped) {
    Tab t = open(Tela::CCivDedServ, bookkeeping(TipoEsc::CCiv, 1));
    t.ds->append();
    EXPECT_EQ(RefusalMessage([&] { t.ds->setText("svtPrestInscMun", "00123439"); }),
              "A inscrição informada não é válida ou é de outro município.\nSe não for inscrição "
              "de Quelmar, informe o CNPJ.");
    EXPECT_TRUE(t.ds->value("svtPrestInscMun").isNull());
    EXPECT_EQ(post(*t.ds, Subempreitada()), "");
}

// A subcontractor's numbers are its own: the same number of another
// provider is another document; the same provider's, declared in another
// month (or in any other kind of services taken), is refused, equal as
// numbers. A row changed without touching its number is not held against
// itself.
TEST_P(CCivDedSql, ASubcontractorsDocumentIsDeclaredOnce) {
    const auto antes = bookkeeping(TipoEsc::CCiv, 1, 202312, 0, "E");
    taken(antes, {{"svtTipoReg", "N"},
                  {"svtPrestCNPJCPF", kSupplier},
                  {"svtDtDoc", QDate(2023, 12, 5)},
                  {"svtEspDoc", 1},
                  {"svtNumDoc", "77"},
                  {"svtValTot", 300.0}});
    Tab t = open(Tela::CCivDedServ, bookkeeping(TipoEsc::CCiv, 1));
    EXPECT_EQ(post(*t.ds, Subempreitada("0077")), kRepetido);
    t.ds->cancel();
    EXPECT_EQ(post(*t.ds, With(Subempreitada(), {{"svtPrestCNPJCPF", kOtherSupplier}})), "");
    EXPECT_EQ(change(*t.ds, 0, {{"svtValTot", "900,00"}}), "");
    EXPECT_EQ(change(*t.ds, 0, {{"svtNumDoc", "077"}, {"svtPrestCNPJCPF", kSupplier}}), kRepetido);
}

// ---- services taxed in another municipality ----

TEST_F(CCivDed, AServiceElsewhereIsRefusedWithTheMessageOfItsFirstFault) {
    const auto obra = bookkeeping(TipoEsc::CCiv, 1);
    const struct {
        Fields typed;
        QString message;
    } cases[] = {
        {{{"svpValServ", "0"}}, "Valor do documento inválido"},
        {{{"svpCNPJCPFTom", "11111111111"}}, "CNPJ/CPF inválido"},
        {{{"svpCNPJCPFTom", kOwnCnpj}},
         "O CNPJ/CPF do tomador do serviço deve ser diferente do CNPJ/CPF do declarante."},
        {{{"svpMun", ""}}, "Município não foi informado"},
        {{{"svpUF", ""}}, "UF não foi informado"},
        {{{"svpCNPJCPFTom", ""}}, "CNPJ/CPF não foi informado"},
        // Taxed elsewhere within the country.
        {{{"svpUF", "EXTERIOR"}},
         "\"EXTERIOR\" não é uma UF válida: informe a sigla de uma das 27 unidades da federação "
         "(AC a TO)."},
        {{{"svpDtDoc", ""}}, "Data do documento não foi informado"},
        {{{"svpDtDoc", "01/02/2025"}}, kLimite},
        {{{"svpEspDoc", ""}}, "Espécie de documento não foi informado"},
        {{{"svpSerDoc", ""}}, "Série do documento não foi informado"},
        {{{"svpNumDoc", ""}}, "Número do documento não foi informado"},
        {{{"svpDtDoc", "31/12/2023"}}, kAnterior},
        {{{"svpNumDoc", "1000"}}, kNaoAutorizado},
        {{{"svpSerDoc", "2"}}, kNaoAutorizado},
    };
    for (const auto& c : cases) {
        Tab t = open(Tela::CCivSrvOutMun, obra);
        EXPECT_EQ(post(*t.ds, With(ServicoFora(), c.typed)), c.message) << c.message.toStdString();
        EXPECT_EQ(stored("ServPrest"), 0) << c.message.toStdString();
    }
    Tab t = open(Tela::CCivSrvOutMun, obra);
    EXPECT_EQ(post(*t.ds, ServicoFora()), "");
    EXPECT_EQ(Row(db(),
                  "select svpTipoReg, svpSerDoc, svpDocCanc, svpValServ, svpImpAliq, svpImpValor, "
                  "svpUF from ServPrest"),
              "M/01/N/500//0/RS");
}

// A cancelled document keeps its number and loses its amounts and taker,
// whatever was typed after "Sim"; a document of kind 99 needs no number and
// a one-character series is stored with a leading zero.
TEST_F(CCivDed, CancelledAndOtherKindsOfServicesElsewhere) {
    Tab t = open(Tela::CCivSrvOutMun, bookkeeping(TipoEsc::CCiv, 1));
    Fields cancelado = {{"svpDocCanc", "S"}};
    for (const auto& f : ServicoFora())
        if (f.first != "svpDocCanc") cancelado.push_back(f);
    EXPECT_EQ(post(*t.ds, cancelado), "");
    EXPECT_EQ(Row(db(),
                  "select svpDocCanc, svpValServ, svpImpAliq, svpImpValor, svpSTValor, "
                  "svpCNPJCPFTom, svpMun, svpUF from ServPrest"),
              "S/0/0/0/0///");
    // Leaving "Canc." with "Sim" empties the row at once.
    t.ds->append();
    for (const auto& [column, text] : ServicoFora("11")) t.ds->setText(column, text);
    t.ds->setText("svpDocCanc", "S");
    EXPECT_EQ(t.ds->value("svpValServ").toDouble(), 0);
    EXPECT_TRUE(t.ds->value("svpCNPJCPFTom").isNull());
    t.ds->cancel();

    EXPECT_EQ(post(*t.ds, With(ServicoFora(), {{"svpEspDoc", "99"}, {"svpNumDoc", ""}})), "");
    EXPECT_EQ(Row(db(), "select svpSerDoc, svpNumDoc from ServPrest where svpEspDoc = 99"), "01/");
}

// The declarant's own numbers, looked for among the documents of the same
// taker, in the current declaration of every competence.
TEST_P(CCivDedSql, AServiceElsewhereIsDeclaredOnceForItsTaker) {
    const auto antes = bookkeeping(TipoEsc::CCiv, 1, 202312, 0, "E");
    service(antes, {{"svpTipoReg", "M"},
                    {"svpDtDoc", QDate(2023, 12, 5)},
                    {"svpEspDoc", 1},
                    {"svpSerDoc", "01"},
                    {"svpNumDoc", "10"},
                    {"svpValServ", 100.0},
                    {"svpCNPJCPFTom", kOtherSupplier}});
    Tab t = open(Tela::CCivSrvOutMun, bookkeeping(TipoEsc::CCiv, 1));
    EXPECT_EQ(post(*t.ds, ServicoFora()), kRepetido);
    EXPECT_EQ(post(*t.ds, {{"svpCNPJCPFTom", kSupplier}}), "");
    EXPECT_EQ(change(*t.ds, 0, {{"svpValServ", "600,00"}}), "");
    EXPECT_EQ(change(*t.ds, 0, {{"svpNumDoc", "010"}, {"svpCNPJCPFTom", kOtherSupplier}}),
              kRepetido);
}

// ---- what the three tabs share ----

// A new row starts from the work's counter and the last document, and
// storing or deleting one sends a prepared declaration back to open.
TEST_F(CCivDed, NewRowsAndAPreparedDeclaration) {
    const auto obra = bookkeeping(TipoEsc::CCiv, 1, kCompet, 0, "P");
    taken(obra, {{"svtTipoReg", "N"}, {"svtSeqDoc", 7}});
    db().exec("update ServTom set svtSeqDoc = 7");
    const struct {
        int tela;
        Fields valid;
        const char* defaults;  // the new row's columns below, as Row shows them
        const char* columns;
    } tabs[] = {
        {Tela::CCivDedMat, Material(), "M/8/0/0/0/0/0/0///",
         "svtTipoReg, svtSeqDoc, svtValTot,"
         " svtValDed, svtValST, svtValRS, svtValCPOM, svtAliqST, svtMaterial, svtSubEmpreitado, "
         "svtImpostoPagoSubEmp"},
        {Tela::CCivDedServ, Subempreitada(), "S/8/0/0/0/0/0/4/0/0/0",
         "svtTipoReg, svtSeqDoc, "
         "svtValTot, svtValDed, svtValST, svtValRS, svtValCPOM, svtAliqST, svtMaterial, "
         "svtSubEmpreitado, svtImpostoPagoSubEmp"},
        {Tela::CCivSrvOutMun, ServicoFora(), "M/1/N/0/0/0",
         "svpTipoReg, svpSeqDoc, svpDocCanc, "
         "svpValServ, svpImpValor, svpSTValor"},
    };
    auto states = [&] {
        return Column(db(),
                      "select dcmSituacao from DclMensal union all select escSituacao from "
                      "Escrit");
    };
    for (const auto& tab : tabs) {
        db().exec("update DclMensal set dcmSituacao = 'P'");
        db().exec("update Escrit set escSituacao = 'P'");
        Tab t = open(tab.tela, obra);
        t.ds->append();
        QStringList shown;
        for (const QString& c : QString::fromLatin1(tab.columns).split(", ")) {
            const QVariant v = t.ds->value(c.trimmed());
            shown << (v.isNull() ? QString() : v.toString().trimmed());
        }
        EXPECT_EQ(shown.join('/'), tab.defaults) << tab.tela;
        t.ds->cancel();
        EXPECT_EQ(post(*t.ds, tab.valid), "") << tab.tela;
        EXPECT_EQ(states(), QStringList({"A", "A"})) << tab.tela;

        db().exec("update DclMensal set dcmSituacao = 'P'");
        db().exec("update Escrit set escSituacao = 'P'");
        t.ds->setCurrent(0);
        t.ds->remove();
        EXPECT_EQ(states(), QStringList({"A", "A"})) << tab.tela;
    }
    // The date and kind of the last document taken start the next one.
    Tab t = open(Tela::CCivDedServ, obra);
    t.ds->append();
    EXPECT_EQ(t.ds->value("svtDtDoc").toDate(), QDate(2024, 1, 15));
    EXPECT_EQ(t.ds->value("svtEspDoc").toInt(), 1);
}

}  // namespace

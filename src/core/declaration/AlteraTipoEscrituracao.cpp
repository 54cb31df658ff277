/*
 * Converts one bookkeeping of an open or prepared monthly declaration into a bookkeeping of
 * another type. AlteraTipoEscrituracao first checks the request with ExigeAlteravel and
 * DestinosAlteracao, turning any Rejection or DbError into a message. It then builds the loss
 * warnings with AvisoAlteracao and asks for a confirmation before it writes anything. Conversao
 * then runs its steps inside one Transaction. Each step moves to the destination type the rows the
 * new type can hold, or deletes them. restoDaOrigem runs last and deletes whatever still carries
 * the old type, so every earlier step must have renamed the rows it keeps before that.
 */
#include "AlteraTipoEscrituracao.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Rejection.h"
#include "db/Database.h"
#include "db/ListCache.h"
#include "db/TableCatalogue.h"
#include "declaration/DeclarationList.h"
#include "model/Bookkeeping.h"
#include "model/Reopen.h"
#include "rules/ServPrestRules.h"

#include <QSqlQuery>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

namespace vardo {

// Shown when DestinosAlteracao returns nothing, that is, when every type EhDestino accepts for the
// competence already has a bookkeeping in the declaration.
const char* const kNadaAOferecerMessage =
    "Não é possível alterar a escrituração. Os outros tipos de escriturações já foram criados "
    "para esta competência. Utilize as escriturações já criadas, ou exclua as escriturações que "
    "não deseja apresentar.";
const char* const kSelecioneDestinoMessage = "Selecione a escrituração para a qual deseja alterar.";
// The dialog's own hint, for a type the register does not enable.
const char* const kDestinoNaoHabilitadoMessage =
    "Se o tipo de escrituração necessário não estiver disponível, vá em Declarante / Editar "
    "Cadastro e marque o tipo de escrituração desejado.";
// Raised in two cases: TipoRegDaOrigem meets a type in none of its lists, or ChangeTypeAllowed
// refuses the origin in ExigeAlteravel.
const char* const kOrigemNaoPrevistaMessage = "Escrituração de origem não prevista";
// Raised when the chosen destination is not among the offered ones, and by servicosPrestados for a
// destination outside its four groups.
const char* const kDestinoNaoPrevistoMessage = "Conversão para escrituração não prevista";
// A prefix: the Rejection message or the database text is appended right after its trailing space.
const char* const kErroAlteracaoMessage = "Erro na alteração do tipo da escrituração. ";
const char* const kAlteracaoConcluidaMessage =
    "Alteração do tipo da escrituração concluída com sucesso. ";

namespace {

using namespace TipoEsc;

// The literals hold accented UTF-8 text, so they are decoded as UTF-8 and not as Latin-1.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// A linear membership test over a short list of type codes; an empty list gives false.
bool In(int tipo, std::initializer_list<int> tipos) {
    for (int t : tipos)
        if (t == tipo) return true;
    return false;
}

// The types a bookkeeping may become, in the dialog's order. Simples
// Nacional and the accounting offices under it exist from July 2007 on.
constexpr int kPrimeiraCompetSimples = 200707;
// Only membership in this list is tested. DestinosAlteracao walks the codes from 1 upwards, so the
// offered types come out in numeric code order.
const std::initializer_list<int> kDestinos{RecBruta, PublProp,   Turismo, STNaoPrest, AdmMun,
                                           SocProf,  Taxi,       RegEsp,  Cupom,      CCiv,
                                           Isento,   Estimativa, RBRedBC, PlanoSau,   SalBel};
// Offered only when the competence is at least kPrimeiraCompetSimples (see EhDestino).
const std::initializer_list<int> kDestinosSimples{SuperSimples, EscrContSN};

// The kind (svpTipoReg) of a type's own services provided; empty for the
// types that keep no such rows.
QString TipoRegDaOrigem(int tipo) {
    // A type in none of the four lists, such as MicEmp or HigSeg, falls through to the Rejection.
    // Because this runs inside the transaction, the whole conversion is undone.
    if (In(tipo, {RecBruta, PublProp, Turismo, CCiv, RBRedBC, PlanoSau, SalBel}))
        return TipoRegPrest::Ordinario;
    if (In(tipo, {SocProf, Taxi, Isento, SuperSimples, EscrContSN}))
        return TipoRegPrest::SemImposto;
    if (tipo == Cupom) return TipoRegPrest::Cupom;
    if (In(tipo, {STNaoPrest, AdmMun, RegEsp, Estimativa})) return {};
    throw Rejection(U(kOrigemNaoPrevistaMessage));
}

// The competence is a yyyymm number, e.g. SuperSimples at 200706 gives false, and at 200707 gives
// true. Every code in kDestinos is accepted whatever the competence.
bool EhDestino(int tipo, int compet) {
    return In(tipo, kDestinos) || (In(tipo, kDestinosSimples) && compet >= kPrimeiraCompetSimples);
}

// What a converted document stops carrying whatever it becomes.
const char* const kLimpaPrestado =
    "svpRedBaseCalc = null, svpImpReduzido = 0, svpComplImposto = 0, svpPassAer = 0, "
    "svpDiarias = 0, svpNuTiq = 0";

// The conversion itself, inside the caller's transaction. Throws DbError, or
// Rejection for a pair of types it has no rule for.
class Conversao {
public:
    // m_decl is the declaration's SQL condition, built once and spliced into every statement. m_t
    // is the origin type and m_d the destination type.
    Conversao(Database& db, const OrigemAlteracao& origem, int destino)
        : m_db(db),
          m_key(origem.declaracao),
          m_decl(origem.declaracao.condition()),
          m_t(origem.tipoEsc),
          m_d(destino) {}

    // The order matters. declaracaoAberta renames the origin's Escrit row first.
    // servicosForaDoMunicipio moves or drops the out-of-municipality rows before
    // servicosPrestados, whose delete branch filters only on the old type. restoDaOrigem then
    // removes what no step moved.
    void run() {
        declaracaoAberta();
        compensacoes();
        profissionais();
        if (m_d == CCiv) obraGeral();
        servicosForaDoMunicipio();
        servicosPrestados();
        servicosTomados();
        restoDaOrigem();
        // The payment vouchers of the whole declaration go, not only those of this bookkeeping, so
        // the declaration must be prepared again.
        m_db.exec(QStringLiteral("delete from GuiaPag where ") + m_decl);
        // The key values are formatted into the SQL text. Only the receipt kind is bound, and only
        // receipts of the Mensal kind are deleted.
        m_db.exec(QStringLiteral("delete from Recibo where ctrInscMun = %1 and rcbCompet = %2 and "
                                 "rcbDclSeq = %3 and rcbTipo = ?")
                      .arg(m_key.inscMun)
                      .arg(m_key.compet)
                      .arg(m_key.seq),
                  {QString(TipoDeclaracao::Mensal)});
    }

private:
    // "... where <declaration> and escTipoEsc = T and escNumSubDecl = 0".
    QString daOrigem() const {
        // Limited to sub-declaration 0, so for construction only the general part is renamed.
        // Works with a higher number keep the old type and are not carried over by the steps that
        // use this.
        return QStringLiteral("%1 and escTipoEsc = %2 and escNumSubDecl = 0").arg(m_decl).arg(m_t);
    }

    // The declaration and the converted bookkeeping are open again; so are
    // its other bookkeepings that were prepared, as a declaration is open or
    // prepared as a whole.
    void declaracaoAberta() {
        const QString aberta(Situacao::Aberta);
        // The declaration row goes back to open whatever its state was.
        m_db.exec(QStringLiteral("update DclMensal set dcmSituacao = ? where ") + m_decl, {aberta});
        // The origin's general Escrit row takes the destination type and the open state in a
        // single update.
        m_db.exec(QStringLiteral("update Escrit set escTipoEsc = %1, escSituacao = ? where %2")
                      .arg(m_d)
                      .arg(daOrigem()),
                  {aberta});
        // After that, every other bookkeeping of the declaration still in the Preparada state is
        // opened too. Bookkeepings in any other state are left as they are.
        m_db.exec(QStringLiteral("update Escrit set escSituacao = ? where %1 and escSituacao = ?")
                      .arg(m_decl),
                  {aberta, QString(Situacao::Preparada)});
    }

    // The types without a compensation screen lose the compensations.
    void compensacoes() {
        // These destinations have no compensation screen, so the compensations of the old type are
        // deleted in every sub-declaration. Otherwise only those of sub-declaration 0 are renamed.
        if (In(m_d, {STNaoPrest, AdmMun, Isento, Estimativa, SuperSimples}))
            m_db.exec(QStringLiteral("delete from CompImp where %1 and escTipoEsc = %2")
                          .arg(m_decl)
                          .arg(m_t));
        else
            m_db.exec(QStringLiteral("update CompImp set escTipoEsc = %1 where %2")
                          .arg(m_d)
                          .arg(daOrigem()));
    }

    // A professionals' type starts from the partners of the register and the
    // other professionals of its latest earlier declaration, as a new month
    // of that type would; any other type keeps none.
    void profissionais() {
        // For any non-professional destination, the origin's professionals are deleted. For a
        // professional destination, the origin's rows are not carried over here: the list is
        // rebuilt from the partners register and the earlier month.
        if (!In(m_d, {SocProf, EscrContSN})) {
            m_db.exec(QStringLiteral("delete from IdProf where %1 and escTipoEsc = %2")
                          .arg(m_decl)
                          .arg(m_t));
            return;
        }
        // The literal key of the new rows (declaration, destination type, sub-declaration 0),
        // spliced at the head of each insert's select list.
        const QString novo = QStringLiteral("%1, %2, %3, %4, 0")
                                 .arg(m_key.inscMun)
                                 .arg(m_key.compet)
                                 .arg(m_key.seq)
                                 .arg(m_d);
        // Every partner in QuadSoc for the declarant becomes a professional flagged 'V'.
        m_db.exec(QStringLiteral("insert into IdProf (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                                 "escNumSubDecl, prfCNPJCPF, prfNome, prfNumReg, prfOrgao, "
                                 "prfForm, prfSocio) select %1, qscCNPJCPF, qscNome, qscNumReg, "
                                 "qscOrgao, qscForm, 'V' from QuadSoc where ctrInscMun = %2")
                      .arg(novo)
                      .arg(m_key.inscMun));
        // One row per earlier competence that has a bookkeeping of the destination type, newest
        // first, with its highest sequence. For example, with 202401 (sequences 0 and 1) and
        // 202402 (sequence 0) before 202403, the first row is 202402 with 0.
        QSqlQuery q = m_db.exec(QStringLiteral("select dcmCompet, max(dcmSeq) from Escrit where "
                                               "ctrInscMun = %1 and dcmCompet < %2 and escTipoEsc "
                                               "= %3 group by dcmCompet order by dcmCompet desc")
                                    .arg(m_key.inscMun)
                                    .arg(m_key.compet)
                                    .arg(m_d));
        // With no earlier bookkeeping of the type, only the partners are listed.
        if (!q.next()) return;
        // The rectifying declaration of that month when there is one, else its first.
        const DeclarationKey anterior{m_key.inscMun, q.value(0).toInt(),
                                      IsRectifying(q.value(1).toInt()) ? q.value(1).toInt() : 0};
        // Copies that month's non-partners flagged 'F'. It skips anyone who is now in QuadSoc,
        // since they were already inserted as partners. The "p." prefix keeps the key columns
        // apart from those of the QuadSoc subquery.
        m_db.exec(
            QStringLiteral(
                "insert into IdProf (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
                "prfCNPJCPF, prfNome, prfNumReg, prfOrgao, prfForm, prfSocio) select %1, "
                "prfCNPJCPF, prfNome, prfNumReg, prfOrgao, prfForm, 'F' from IdProf p where %2 and "
                "p.escTipoEsc = %3 and coalesce(prfSocio, 'F') <> 'V' and not exists (select 1 "
                "from QuadSoc q where q.ctrInscMun = p.ctrInscMun and q.qscCNPJCPF = "
                "p.prfCNPJCPF)")
                .arg(novo, anterior.condition(QStringLiteral("p.")))
                .arg(m_d));
    }

    // The general part of the construction bookkeeping, nothing filled in.
    void obraGeral() {
        // Called only for a construction destination. It adds the general row (sub-declaration 0).
        // The nine bound values fill, in order: obrEnd, the five flags, obrTipoDed, obrMatricula
        // and obrIdentMatricula. Every amount is 0.
        m_db.exec(
            QStringLiteral(
                "insert into CCivObra (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
                "obrEnd, obrPrimDecl, obrConc, obrSemServPrest, obrSemTomRet, obrSemOutTom, "
                "obrQualif, obrTipoDed, obrMatricula, obrIdentMatricula, obrPercEstim, "
                "obrValCUBMes, obrAreaConst, obrNumUnid, obrQuotaTerr, obrValCUBPond, "
                "obrValOrcObra, obrSalAdic, obrEncSoc, obrLocEqp, obrOutDesp, obrValTotMes, "
                "obrValImpMes, obrValMatServ, obrSaldoComp, obrCredMesAnt, obrCredMesAtu) values "
                "(%1, %2, %3, %4, 0, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
                "0, 0, 0, 0, 0, 0, 0)")
                .arg(m_key.inscMun)
                .arg(m_key.compet)
                .arg(m_key.seq)
                .arg(CCiv),
            {QStringLiteral(" "), QStringLiteral("F"), QStringLiteral("F"), QStringLiteral("F"),
             QStringLiteral("F"), QStringLiteral("F"), QStringLiteral("0"), QStringLiteral(" "),
             QStringLiteral(" ")});
    }

    // Services taxed in another municipality: kept without rate or tax by the
    // types that have their screen.
    void servicosForaDoMunicipio() {
        // The destination list and the alternative delete decide whether out-of-municipality rows
        // survive. Surviving rows lose their rate, tax and substitution value.
        const QString fora(TipoRegPrest::ForaMunicipio);
        if (In(m_d, {RecBruta, PublProp, SocProf, CCiv, RBRedBC, SuperSimples, PlanoSau, SalBel,
                     EscrContSN}))
            m_db.exec(QStringLiteral("update ServPrest set escTipoEsc = %1, svpImpAliq = null, "
                                     "svpImpValor = 0, svpSTValor = 0 where %2 and svpTipoReg = ?")
                          .arg(m_d)
                          .arg(daOrigem()),
                      {fora});
        else
            m_db.exec(QStringLiteral("delete from ServPrest where %1 and escTipoEsc = %2 and "
                                     "svpTipoReg = ?")
                          .arg(m_decl)
                          .arg(m_t),
                      {fora});
    }

    void servicosPrestados() {
        // An empty kind means the old type keeps no own services of a distinct kind, so there is
        // nothing to relabel.
        const QString tipoReg = TipoRegDaOrigem(m_t);
        if (tipoReg.isEmpty()) return;  // the type keeps none
        const QString where = daOrigem() + QStringLiteral(" and svpTipoReg = ?");
        // Relabelled as Ordinario, keeping rate and tax but clearing the columns in
        // kLimpaPrestado.
        if (In(m_d, {RecBruta, RBRedBC})) {
            m_db.exec(QStringLiteral("update ServPrest set escTipoEsc = %1, svpTipoReg = ?, %2 "
                                     "where %3")
                          .arg(m_d)
                          .arg(QLatin1String(kLimpaPrestado), where),
                      {QString(TipoRegPrest::Ordinario), tipoReg});
        } else if (In(m_d, {PublProp, Turismo, PlanoSau, SalBel})) {
            // Destinations with their own rate get the rate and the tax recomputed per document.
            taxados(where, tipoReg);
        } else if (In(m_d, {SocProf, Taxi, Cupom, Isento, SuperSimples, EscrContSN})) {
            // Cupom keeps the coupon kind; every other destination in this group takes SemImposto.
            // Rate, tax, substitution and taker data are cleared.
            const QString novo(m_d == Cupom ? TipoRegPrest::Cupom : TipoRegPrest::SemImposto);
            m_db.exec(QStringLiteral("update ServPrest set escTipoEsc = %1, svpTipoReg = ?, "
                                     "svpImpAliq = null, svpImpValor = 0, svpSTValor = 0, "
                                     "svpSTInscMun = null, svpCNPJCPFTom = null, %2 where %3")
                          .arg(m_d)
                          .arg(QLatin1String(kLimpaPrestado), where),
                      {novo, tipoReg});
        } else if (In(m_d, {STNaoPrest, AdmMun, RegEsp, CCiv, Estimativa})) {
            // Construction declares its services per work: nothing to put them in.
            m_db.exec(QStringLiteral("delete from ServPrest where %1 and escTipoEsc = %2")
                          .arg(m_decl)
                          .arg(m_t));
        } else {
            // This branch is reached only for a destination in none of the four groups above.
            throw Rejection(U(kDestinoNaoPrevistoMessage));
        }
    }

    // The documents of a type with its own rate get the rate in force for it
    // in the competence, and their tax from it as the screen computes it. A
    // cancelled document carries neither, as on the screen.
    void taxados(const QString& where, const QString& tipoReg) {
        // The destination's rate for the competence is read once, before any row is moved.
        const double aliquota = RateInForce(m_db, m_d, m_key.compet);
        m_db.exec(
            QStringLiteral("update ServPrest set escTipoEsc = %1, svpTipoReg = ?, %2 where %3")
                .arg(m_d)
                .arg(QLatin1String(kLimpaPrestado), where),
            {QString(TipoRegPrest::Ordinario), tipoReg});
        // The rows are now found by the destination type, because the update above has already
        // renamed them. The svpTipoReg placeholder is bound to Ordinario in each use.
        const QString movidos = QStringLiteral(
                                    "%1 and escTipoEsc = %2 and escNumSubDecl = 0 and "
                                    "svpTipoReg = ?")
                                    .arg(m_decl)
                                    .arg(m_d);
        const QString ordinario(TipoRegPrest::Ordinario);
        // Cancelled documents get a zero rate and zero tax rather than the new rate.
        m_db.exec(QStringLiteral("update ServPrest set svpImpAliq = 0, svpImpValor = 0 where %1 "
                                 "and svpDocCanc = 'S'")
                      .arg(movidos),
                  {ordinario});
        // Read whole before writing: a server connection streams a result
        // row by row, and the next statement would cut it short.
        std::vector<std::pair<QVariant, double>> docs;
        {
            // A null service value counts as 0.0, so its document gets whatever ImpostoDocumento
            // returns for 0.
            QSqlQuery q = m_db.exec(QStringLiteral("select svpSeqDoc, svpValServ from ServPrest "
                                                   "where %1 and coalesce(svpDocCanc, 'N') <> 'S'")
                                        .arg(movidos),
                                    {ordinario});
            while (q.next())
                docs.emplace_back(q.value(0), q.value(1).isNull() ? 0.0 : q.value(1).toDouble());
        }
        // Prepared once and run per document. The bound order follows the placeholders: rate, tax,
        // then the svpTipoReg inside movidos, then the document number.
        QSqlQuery grava = m_db.prepare(QStringLiteral("update ServPrest set svpImpAliq = ?, "
                                                      "svpImpValor = ? where %1 and svpSeqDoc = ?")
                                           .arg(movidos));
        for (const auto& [seqDoc, valor] : docs)
            Database::run(grava, {aliquota, ImpostoDocumento(valor, aliquota), ordinario, seqDoc});
    }

    // Services taken: a public-administration entity keeps the withheld ones
    // as its own kind, paid on the document's date; every other type keeps
    // the withheld ones.
    void servicosTomados() {
        // With AdmMun as the destination, NaoDedutivel rows become the AdmMun kind with payment
        // date equal to the document date. Otherwise the origin's rows of that kind (AdmMun when
        // the origin is AdmMun) become NaoDedutivel, and their payment date and work material are
        // cleared.
        const QString naoDed(TipoRegTom::NaoDedutivel);
        if (m_d == AdmMun)
            m_db.exec(QStringLiteral("update ServTom set escTipoEsc = %1, svtTipoReg = ?, "
                                     "svtDtPag = svtDtDoc where %2 and svtTipoReg = ?")
                          .arg(m_d)
                          .arg(daOrigem()),
                      {QString(TipoRegTom::AdmMun), naoDed});
        else
            m_db.exec(QStringLiteral("update ServTom set escTipoEsc = %1, svtTipoReg = ?, "
                                     "svtDtPag = null, svtMatObra = null where %2 and svtTipoReg "
                                     "= ?")
                          .arg(m_d)
                          .arg(daOrigem()),
                      {naoDed, m_t == AdmMun ? QString(TipoRegTom::AdmMun) : naoDed});
    }

    // Whatever of the old type was not carried over goes: its other services,
    // the construction works with their bookkeepings and sold units, the
    // accounts, the coupon machines' days, the vehicles. Nothing of the old
    // type may stay behind without its bookkeeping.
    void restoDaOrigem() {
        // Every monthly table of TableCatalogue loses its rows still of the old type, across all
        // sub-declarations. DclMensal is skipped because it is the declaration itself, which
        // stays.
        for (const TRegDefTab& t : TableCatalogue()) {
            if (!t.monthly || qstrcmp(t.name, "DclMensal") == 0) continue;
            m_db.exec(QStringLiteral("delete from %1 where %2 and escTipoEsc = %3")
                          .arg(QLatin1String(t.name), m_decl)
                          .arg(m_t));
        }
    }

    Database& m_db;
    DeclarationKey m_key;
    // The SQL text of the declaration's condition, from DeclarationKey::condition.
    QString m_decl;
    int m_t;
    int m_d;
};

}  // namespace

// Indexed by type code: slot 0 is blank, and codes 1 to 19 have a label.
QString RotuloTipoAlteracao(int tipoEsc) {
    static const char* const rotulos[] = {
        "",
        "Demais Empresas",
        "Agência de Publicidade e Propaganda",
        "Agência e Operadora de Turismo",
        "Empresa seguradora, companhia de aviação e outras",
        "Órgão da Adm. Pública (não prestador de serviços)",
        "Serv. de Limpeza, Higiene, Vigilância e Segurança de Pessoas e Bens",
        "Sociedades de Profissionais",
        "Táxi e Transporte Escolar",
        "Regime especial de Emissão - Banco/Financeira/Corretora e outros",
        "Equipamento Emissor de Cupom Fiscal",
        "Construção Civil / Incorporação Imobiliária",
        "Entidade imune / isenta",
        "Microempresa",
        "Regime de Estimativa",
        "Receita Bruta com Redução de Base de Cálculo",
        "Simples Nacional",
        "Planos de saúde",
        "Salões de beleza, barbearias e congêneres",
        "Escritório Contabilidade - SN",
    };
    // Codes below 1 or past the table, e.g. 0 or 20, give an empty label. AvisoAlteracao would
    // then quote an empty name.
    if (tipoEsc < 1 || tipoEsc >= int(std::size(rotulos))) return {};
    return U(rotulos[tipoEsc]);
}

std::vector<DestinoAlteracao> DestinosAlteracao(Database& db, const OrigemAlteracao& origem) {
    const DeclarationKey& k = origem.declaracao;
    // Types already in the declaration, in any sub-declaration, are never offered.
    QSqlQuery existentes =
        db.exec(QStringLiteral("select distinct escTipoEsc from Escrit where ") + k.condition());
    std::vector<int> presentes;
    while (existentes.next()) presentes.push_back(existentes.value(0).toInt());
    // The register row is read once. Without one, temCadastro is false and every offered type
    // comes out disabled.
    QSqlQuery cad =
        db.exec(QStringLiteral("select * from CadContrib where ctrInscMun = %1").arg(k.inscMun));
    const bool temCadastro = cad.next();
    std::vector<DestinoAlteracao> out;
    // Walks every code from 1 to NFSE. EhDestino and the presence check decide what is offered.
    for (int t = 1; t <= NFSE; ++t) {
        if (!EhDestino(t, k.compet)) continue;
        if (std::find(presentes.begin(), presentes.end(), t) != presentes.end()) continue;
        // Enabled when the register column named by Escrit(t).flagColumn holds "V" after trimming.
        const bool habilitado =
            temCadastro && cad.value(QLatin1String(Escrit(t).flagColumn)).toString().trimmed() ==
                               QLatin1String("V");
        out.push_back({t, habilitado});
    }
    return out;
}

// Each paragraph is tested on its own, so several may add up. For example, PublProp to SocProf
// yields only the first paragraph plus "Confirma?". RecBruta to RBRedBC matches none, so the
// result is empty.
QString AvisoAlteracao(int t, int d) {
    const QString q = QStringLiteral("\"");
    const QString x = q + RotuloTipoAlteracao(d) + q;
    const QString fim = QStringLiteral("\n\n");
    QString aviso;
    if (In(d, {SocProf, Taxi, Cupom, Isento, SuperSimples, EscrContSN}) &&
        In(t, {RecBruta, PublProp, Turismo, RBRedBC, PlanoSau, SalBel}))
        aviso += QStringLiteral("Na conversão para ") + x +
                 QStringLiteral(
                     ", os serviços prestados em Quelmar perderão informações tais "
                     "como: alíquota, valor de imposto, substituição tributária.") +
                 fim;
    if (In(d, {STNaoPrest, AdmMun, RegEsp, CCiv, Estimativa}) &&
        In(t, {RecBruta, PublProp, Turismo, SocProf, Taxi, Cupom, CCiv, Isento, RBRedBC,
               SuperSimples, PlanoSau, SalBel, EscrContSN}))
        aviso += QStringLiteral("Na conversão para ") + x +
                 QStringLiteral(
                     ", serão perdidos os serviços prestados em Quelmar declarados na "
                     "competência.") +
                 fim;
    // This test relies on the numeric order of the type codes: every origin from RecBruta to
    // EscrContSN counts, except HigSeg and MicEmp.
    if (In(d, {Turismo, STNaoPrest, AdmMun, Taxi, RegEsp, Cupom, Estimativa}) && t >= RecBruta &&
        t <= EscrContSN && t != HigSeg && t != MicEmp)
        aviso += QStringLiteral("Na conversão para ") + x +
                 QStringLiteral(
                     ", serão perdidos os serviços tributados fora de Quelmar "
                     "declarados na competência.") +
                 fim;
    // Set only for origins with type-specific data. Its text completes the sentence ending in
    // "como por exemplo".
    const char* especificos = nullptr;
    switch (t) {
        case Turismo:
            especificos = " deduções legais.";
            break;
        case AdmMun:
            especificos = " data de pagamento diferenciada.";
            break;
        case SocProf:
        case EscrContSN:
            especificos = " profissionais.";
            break;
        case Taxi:
            especificos = " veículos.";
            break;
        case RegEsp:
            especificos = " plano de contas.";
            break;
        case Cupom:
            especificos = " dados de cupons fiscais.";
            break;
        case CCiv:
            especificos =
                " dados específicos de obras, deduções de materiais e deduções de subempreitadas.";
            break;
        case Estimativa:
            especificos = " valor estimado e alíquota.";
            break;
        case RBRedBC:
            especificos = " redução de base de cálculo e alíquota.";
            break;
        case PlanoSau:
            especificos = " serviços tomados dedutíveis e ato cooperativo principal.";
            break;
        case SalBel:
            especificos = " dedução de materiais e repasse para profissionais.";
            break;
        default:
            break;
    }
    if (especificos)
        aviso += QStringLiteral("Ao converter declarações de ") + q + RotuloTipoAlteracao(t) + q +
                 QStringLiteral(
                     ", serão perdidos valores específicos desta escrituração, como "
                     "por exemplo") +
                 U(especificos) + fim;
    if (t == CCiv)
        aviso += QStringLiteral("Na conversão de ") + q + RotuloTipoAlteracao(CCiv) + q +
                 QStringLiteral(
                     ", serão perdidos os serviços prestados e tomados declarados nas "
                     "diversas obras.") +
                 fim;
    if (In(d, {STNaoPrest, AdmMun, Isento, Estimativa, SuperSimples}) &&
        In(t, {RecBruta, PublProp, Turismo, SocProf, Taxi, RegEsp, Cupom, CCiv, RBRedBC, PlanoSau,
               SalBel, EscrContSN}))
        aviso += QStringLiteral("Ao converter declarações para ") + x +
                 QStringLiteral(", as informações relativas a compensação serão perdidas.") + fim;
    // The question is added only after some paragraph. An empty result lets AlteraTipoEscrituracao
    // skip the confirmation.
    if (!aviso.isEmpty()) aviso += QStringLiteral("Confirma?");
    return aviso;
}

// Both checks use the general part (sub-declaration 0). The line passed to ChangeTypeAllowed
// carries the bookkeeping's current state from BookkeepingState.
void ExigeAlteravel(Database& db, const OrigemAlteracao& origem) {
    const DeclarationKey& k = origem.declaracao;
    ExigeEditavel(db, {k.inscMun, k.compet, k.seq, origem.tipoEsc, 0});
    DeclarationLine linha;
    linha.inscMun = k.inscMun;
    linha.compet = k.compet;
    linha.seq = k.seq;
    linha.tipoEsc = origem.tipoEsc;
    linha.sit = BookkeepingState(db, {k.inscMun, k.compet, k.seq, origem.tipoEsc, 0});
    if (!ChangeTypeAllowed(linha, true)) throw Rejection(U(kOrigemNaoPrevistaMessage));
}

ResultadoAlteracao AlteraTipoEscrituracao(Database& db, Interaction& ui,
                                          const OrigemAlteracao& origem, int destino) {
    // Every check runs before the warning and the transaction. A refusal here leaves the database
    // untouched and returns Recusada.
    try {
        ExigeAlteravel(db, origem);
        const std::vector<DestinoAlteracao> destinos = DestinosAlteracao(db, origem);
        // Nothing to offer: every accepted type already has a bookkeeping in the declaration.
        if (destinos.empty()) throw Rejection(U(kNadaAOferecerMessage));
        const auto escolhido =
            std::find_if(destinos.begin(), destinos.end(),
                         [destino](const DestinoAlteracao& d) { return d.tipoEsc == destino; });
        if (escolhido == destinos.end()) throw Rejection(U(kDestinoNaoPrevistoMessage));
        // The type is offered but not enabled in the register, so the hint about the register is
        // shown instead.
        if (!escolhido->habilitado) throw Rejection(U(kDestinoNaoHabilitadoMessage));
    } catch (const Rejection& r) {
        ui.error(r.message());
        return ResultadoAlteracao::Recusada;
    } catch (const DbError& e) {
        ui.error(DatabaseErrorText(e, db.params().databaseName));
        return ResultadoAlteracao::Recusada;
    }
    const QString aviso = AvisoAlteracao(origem.tipoEsc, destino);
    // Answering No returns Cancelada before any write.
    if (!aviso.isEmpty() && !ui.confirm(aviso)) return ResultadoAlteracao::Cancelada;

    // One transaction whatever the number of documents: every engine we run
    // on holds a conversion of any size, and a half-converted bookkeeping
    // would be worse than none. (The 254-row limit of older versions was
    // their engine's.)
    ui.busy(true);
    try {
        // commit is reached only after every step of run has succeeded. An exception skips it and
        // returns Falhou.
        Transaction tx(db);
        Conversao(db, origem, destino).run();
        tx.commit();
    } catch (const Rejection& r) {
        // The busy state is cleared on each exit path before the message is shown.
        ui.busy(false);
        ui.error(U(kErroAlteracaoMessage) + r.message());
        return ResultadoAlteracao::Falhou;
    } catch (const DbError& e) {
        ui.busy(false);
        ui.error(U(kErroAlteracaoMessage) +
                 DatabaseMessage(e, db.params().databaseName, e.engineText()));
        return ResultadoAlteracao::Falhou;
    }
    ui.busy(false);
    ui.inform(U(kAlteracaoConcluidaMessage));
    return ResultadoAlteracao::Alterada;
}

}  // namespace vardo
